// SPDX-License-Identifier: GPL-3.0-or-later

// Where the program's files are: the folder of configthis.mdb (beside the executable for a portable copy, the
// operator's data folder for an installed one), the order in which areaserver.ini is looked for, which of those files
// the program trusts (real folders and files with real owners and modes), the modes of what it makes, and the private
// freetds.conf.

#include "common/Texts.h"
#include "import/AreaServerSettings.h"
#include "import/FreeTdsConf.h"
#include "store/DataFolder.h"
#include "store/FileTrust.h"
#include "store/LocalStore.h"
#include "support/FileChecks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using Verdict = FileTrust::Verdict;

namespace {
// The account that files of "someone else" belong to: nobody, or daemon when the tests run as nobody.
uid_t otherAccount() {
    return geteuid() == 65534 ? 1 : 65534;
}

int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool setMode(const QString& path, int mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

bool giveToOtherAccount(const QString& path) {
    return ::lchown(QFile::encodeName(path).constData(), otherAccount(), otherAccount()) == 0;
}

// Sets an environment variable for the length of a scope (tests run on one thread).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_before(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_before);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_before;
};
} // namespace

class TestFilePlaces : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void choice_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<Verdict>("database");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<Verdict>("folder");
        QTest::addColumn<bool>("besideExecutable");
        const auto T = Verdict::Trusted;
        const auto M = Verdict::Missing;
        const auto open = Verdict::FolderOpenToOthers;
        QTest::newRow("portable, writable folder") << false << M << true << T << true;
        QTest::newRow("portable, database already there") << false << T << true << T << true;
        QTest::newRow("read-only folder holding the database") << false << T << false << T << true;
        QTest::newRow("read-only folder without a database") << false << M << false << T << false;
        // Root can write /usr/bin and might even find a database left there: neither makes it the place.
        QTest::newRow("installed, writable (root)") << true << M << true << T << false;
        QTest::newRow("installed, database left beside it") << true << T << true << T << false;
        QTest::newRow("installed, read-only") << true << M << false << T << false;
        // A file made in a folder others can write could be swapped, or its name taken first.
        QTest::newRow("writable by others, no database") << false << M << true << open << false;
        QTest::newRow("database in a folder others can write") << false << open << true << open << false;
        QTest::newRow("another account's database") << false << Verdict::NotOurs << true << T << false;
        QTest::newRow("database others can write") << false << Verdict::OpenToOthers << true << T << false;
        QTest::newRow("a folder named like the database") << false << Verdict::NotAFile << true << T << false;
    }
    void choice() {
        QFETCH(bool, installed);
        QFETCH(Verdict, database);
        QFETCH(bool, writable);
        QFETCH(Verdict, folder);
        QFETCH(bool, besideExecutable);
        DataFolder::Facts facts;
        facts.executableFolder = QStringLiteral("/opt/tool");
        facts.installed = installed;
        facts.database = {database, QStringLiteral("/opt/tool")};
        facts.writable = writable;
        facts.folder = {folder, QStringLiteral("/opt/tool")};
        facts.userFolder = QStringLiteral("/home/op/.local/share/marvolen");
        QCOMPARE(DataFolder::choose(facts), besideExecutable ? facts.executableFolder : facts.userFolder);
        // Whatever was there and not taken is explained, except for an installed program, where the rule itself says
        // why.
        const DataFolder::PassedOver passed = DataFolder::passedOver(facts);
        const bool explained = !besideExecutable && !installed && (database != Verdict::Missing || writable);
        QCOMPARE(passed.reason.isEmpty(), !explained);
        if (explained)
            QCOMPARE(passed.path, database != Verdict::Missing ? QStringLiteral("/opt/tool/configthis.mdb")
                                                               : facts.executableFolder);
    }

    // An installed program's folder: /usr on Linux; the Program Files folders on Windows, whose names are compared
    // without case.
    void installed_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("expected");
        const QStringList usr{QStringLiteral("/usr")};
        const QStringList programFiles{QStringLiteral("C:/Program Files"), QStringLiteral("C:/Program Files (x86)")};
        QTest::newRow("/usr/bin") << QStringLiteral("/usr/bin") << usr << false << true;
        QTest::newRow("/usr/local/bin") << QStringLiteral("/usr/local/bin") << usr << false << true;
        QTest::newRow("/usr itself") << QStringLiteral("/usr") << usr << false << true;
        QTest::newRow("a sibling named like it") << QStringLiteral("/usr2/bin") << usr << false << false;
        QTest::newRow("usr further down") << QStringLiteral("/home/op/usr/bin") << usr << false << false;
        QTest::newRow("/opt") << QStringLiteral("/opt/marvolen") << usr << false << false;
        QTest::newRow("/USR is another folder") << QStringLiteral("/USR/bin") << usr << false << false;
        QTest::newRow("Program Files") << QStringLiteral("C:/Program Files/marvolen") << programFiles << true << true;
        QTest::newRow("other case") << QStringLiteral("c:/PROGRAM FILES/marvolen") << programFiles << true << true;
        QTest::newRow("32-bit") << QStringLiteral("C:/Program Files (x86)/marvolen") << programFiles << true << true;
        QTest::newRow("a sibling starting alike")
            << QStringLiteral("C:/Program Filesx/marvolen") << programFiles << true << false;
        QTest::newRow("per-user programs")
            << QStringLiteral("C:/Users/op/AppData/Local/Programs/marvolen") << programFiles << true << false;
        QTest::newRow("another drive") << QStringLiteral("D:/Program Files/marvolen") << programFiles << true << false;
        QTest::newRow("a root with a slash") << QStringLiteral("C:/Program Files/marvolen")
                                             << QStringList{QStringLiteral("C:/Program Files/")} << true << true;
        QTest::newRow("no folders") << QStringLiteral("C:/marvolen") << QStringList{QString()} << true << false;
    }
    void installed() {
        QFETCH(QString, folder);
        QFETCH(QStringList, roots);
        QFETCH(bool, windows);
        QFETCH(bool, expected);
        QCOMPARE(DataFolder::isInside(folder, roots, windows ? Qt::CaseInsensitive : Qt::CaseSensitive), expected);
        if (!windows)
            QCOMPARE(DataFolder::isInstalled(folder), expected);
    }

    // The facts read from real folders: a database file present or not, and a link that leads into /usr (as
    // Debian's /bin does) counting as /usr.
    void examineRealFolders() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString user = dir.filePath(QStringLiteral("data"));
        auto facts = DataFolder::examine(dir.path(), user);
        QVERIFY(!facts.installed);
        QCOMPARE(facts.database.verdict, Verdict::Missing);
        QCOMPARE(facts.folder.verdict, Verdict::Trusted);
        QVERIFY(facts.writable);
        QCOMPARE(facts.userFolder, user);
        QCOMPARE(DataFolder::choose(facts), dir.path());

        FileChecks::writeFile(dir.filePath(LocalStore::fileName()), QByteArray());
        QCOMPARE(DataFolder::examine(dir.path(), user).database.verdict, Verdict::Trusted);

        const QString link = dir.filePath(QStringLiteral("bin"));
        QVERIFY(QFile::link(QStringLiteral("/usr/bin"), link));
        facts = DataFolder::examine(link, user);
        QVERIFY(facts.installed);
        QCOMPARE(DataFolder::choose(facts), user);
    }

    void userFolderFollowsXdgDataHome() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
        const QString folder = DataFolder::userFolder();
        qputenv("XDG_DATA_HOME", saved);
        QCOMPARE(folder, dir.filePath(QStringLiteral("marvolen")));
    }

    // areaserver.ini beside the database wins; the system-wide one serves every database that has none; with
    // neither, the message names both places.
    void settingsLookupOrder() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("db")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("xdg/marvolen")));
        const QByteArray saved = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("xdg"))));
        const QString database = dir.filePath(QStringLiteral("db/configthis.mdb"));
        const QString beside = dir.filePath(QStringLiteral("db/areaserver.ini"));
        const QString system = dir.filePath(QStringLiteral("xdg/marvolen/areaserver.ini"));

        const QStringList paths = AreaServerSettings::searchPaths(database);
        QString error;
        const auto none = AreaServerSettings::find(database, &error);
        const QString nowhere = error;

        FileChecks::writeFile(system, "[server]\naddress=10.0.0.9\nport=1444\n");
        const QString systemFound = AreaServerSettings::locate(database);
        const auto fromSystem = AreaServerSettings::find(database, &error);

        FileChecks::writeFile(beside, "[server]\naddress=10.0.0.5\n");
        const QString besideFound = AreaServerSettings::locate(database);
        const auto fromBeside = AreaServerSettings::find(database, &error);
        qputenv("XDG_CONFIG_DIRS", saved);

        QCOMPARE(paths, (QStringList{beside, system}));
        QVERIFY(!none);
        QCOMPARE(nowhere, Texts::areaSettingsNowhere({beside, system}));
        QCOMPARE(systemFound, system);
        QVERIFY(fromSystem);
        QCOMPARE(fromSystem->address, QStringLiteral("10.0.0.9"));
        QCOMPARE(fromSystem->port, 1444);
        QCOMPARE(besideFound, beside);
        QVERIFY(fromBeside);
        QCOMPARE(fromBeside->address, QStringLiteral("10.0.0.5"));
        QCOMPARE(fromBeside->port, 1433);
    }
    // Real folders and files: base/<above>/<folder>/<file>, with the modes and owners of each row. `where` says
    // which the verdict names: "file", "folder" or "above".
    void trust_data() {
        QTest::addColumn<int>("aboveMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("folderOthers"); // the folder belongs to another account
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<bool>("fileOthers"); // the file belongs to another account
        QTest::addColumn<bool>("database");   // examined as the database (else as the settings)
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QString>("where");
        const auto T = Verdict::Trusted;
        const auto open = Verdict::FolderOpenToOthers;
        const QString none;
        const QString file = QStringLiteral("file");
        const QString folder = QStringLiteral("folder");
        const QString above = QStringLiteral("above");
        // clang-format off
        QTest::newRow("settings in the operator's folder")          << 0755 << 0755  << false << 0644 << false << false << T << none;
        QTest::newRow("database in the operator's folder")          << 0755 << 0700  << false << 0600 << false << true  << T << none;
        QTest::newRow("settings, world-writable folder")            << 0755 << 0777  << false << 0644 << false << false << open << folder;
        QTest::newRow("database, world-writable folder")            << 0755 << 0777  << false << 0600 << false << true  << open << folder;
        QTest::newRow("settings, group-writable folder")            << 0755 << 0775  << false << 0644 << false << false << open << folder;
        QTest::newRow("settings, sticky world-writable folder")     << 0755 << 01777 << false << 0644 << false << false << T << none;
        // SQLite makes its journal and log beside the database: in a shared folder others could make them first.
        QTest::newRow("database, sticky world-writable folder")     << 0755 << 01777 << false << 0600 << false << true  << open << folder;
        QTest::newRow("settings writable by others")                << 0755 << 0755  << false << 0666 << false << false << Verdict::OpenToOthers << file;
        QTest::newRow("settings writable by the group")             << 0755 << 0755  << false << 0664 << false << false << Verdict::OpenToOthers << file;
        QTest::newRow("database writable by others")                << 0755 << 0755  << false << 0666 << false << true  << Verdict::OpenToOthers << file;
        QTest::newRow("another account's settings")                 << 0755 << 0755  << false << 0644 << true  << false << Verdict::NotOurs << file;
        QTest::newRow("another account's database")                 << 0755 << 0755  << false << 0600 << true  << true  << Verdict::NotOurs << file;
        QTest::newRow("another account's settings, sticky folder")  << 0755 << 01777 << false << 0644 << true  << false << Verdict::NotOurs << file;
        QTest::newRow("another account's folder")                   << 0755 << 0755  << true  << 0644 << false << false << open << folder;
        // The folder itself could be renamed away and replaced by one of someone else's.
        QTest::newRow("folder above writable by others")            << 0777 << 0755  << false << 0644 << false << false << open << above;
        QTest::newRow("sticky folder above, operator's folder")     << 01777 << 0755 << false << 0644 << false << false << T << none;
        QTest::newRow("sticky folder above, another's folder")      << 01777 << 0755 << true  << 0644 << false << false << open << folder;
        // clang-format on
    }
    void trust() {
        QFETCH(int, aboveMode);
        QFETCH(int, folderMode);
        QFETCH(bool, folderOthers);
        QFETCH(int, fileMode);
        QFETCH(bool, fileOthers);
        QFETCH(bool, database);
        QFETCH(Verdict, verdict);
        QFETCH(QString, where);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString above = base.filePath(QStringLiteral("above"));
        const QString folder = above + QStringLiteral("/folder");
        const QString file =
            folder + (database ? QStringLiteral("/configthis.mdb") : QStringLiteral("/areaserver.ini"));
        QVERIFY(QDir().mkpath(folder));
        FileChecks::writeFile(file, "[server]\naddress=10.0.0.5\n");
        if ((fileOthers && !giveToOtherAccount(file)) || (folderOthers && !giveToOtherAccount(folder)))
            QSKIP("this account can't give files to another (tests run as root in CI)");
        QVERIFY(setMode(file, fileMode) && setMode(folder, folderMode) && setMode(above, aboveMode));

        const FileTrust::Finding finding =
            FileTrust::examine(file, database ? FileTrust::Kind::Database : FileTrust::Kind::Settings);
        QCOMPARE(finding.verdict, verdict);
        const QString expectedWhere = where == QStringLiteral("file")     ? file
                                      : where == QStringLiteral("folder") ? folder
                                      : where == QStringLiteral("above")  ? above
                                                                          : QString();
        QCOMPARE(finding.where, expectedWhere);
        if (!database) {
            // The settings lookup passes over what isn't trusted, as if it were not there.
            const QString databasePath = folder + QStringLiteral("/configthis.mdb");
            const ScopedEnv system("XDG_CONFIG_DIRS", base.filePath(QStringLiteral("nowhere")));
            QCOMPARE(AreaServerSettings::locate(databasePath), verdict == Verdict::Trusted ? file : QString());
        }
        setMode(above, 0700); // QTemporaryDir removes what it can enter
        setMode(folder, 0700);
    }

    // A link is only as safe as the folders of both the link and the file it leads to: either could be swapped.
    void links() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString safe = dir.filePath(QStringLiteral("safe"));
        const QString open = dir.filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkdir(safe) && QDir().mkdir(open) && setMode(open, 0777));
        FileChecks::writeFile(safe + QStringLiteral("/real.ini"), "[server]\naddress=10.0.0.5\n");
        FileChecks::writeFile(open + QStringLiteral("/real.ini"), "[server]\naddress=10.6.6.6\n");
        QVERIFY(QFile::link(safe + QStringLiteral("/real.ini"), safe + QStringLiteral("/areaserver.ini")));
        QVERIFY(QFile::link(open + QStringLiteral("/real.ini"), safe + QStringLiteral("/outward.ini")));
        QVERIFY(QFile::link(safe + QStringLiteral("/real.ini"), open + QStringLiteral("/inward.ini")));
        const auto examine = [](const QString& path) { return FileTrust::examine(path, FileTrust::Kind::Settings); };

        QCOMPARE(examine(safe + QStringLiteral("/areaserver.ini")).verdict, Verdict::Trusted);
        const FileTrust::Finding outward = examine(safe + QStringLiteral("/outward.ini"));
        QCOMPARE(outward.verdict, Verdict::FolderOpenToOthers);
        QCOMPARE(outward.where, open);
        const FileTrust::Finding inward = examine(open + QStringLiteral("/inward.ini"));
        QCOMPARE(inward.verdict, Verdict::FolderOpenToOthers);
        QCOMPARE(inward.where, open);
        QCOMPARE(examine(safe + QStringLiteral("/nothing.ini")).verdict, Verdict::Missing);
        QVERIFY(QFile::link(safe + QStringLiteral("/gone.ini"), safe + QStringLiteral("/dangling.ini")));
        QCOMPARE(examine(safe + QStringLiteral("/dangling.ini")).verdict, Verdict::Missing);
    }

    // A portable copy in a folder that every account can write, holding a database and a settings file: the
    // operator's data folder is used instead, the system-wide settings serve, and --help and the import say why
    // the files beside the program were passed over.
    void sharedFolderPassedOver() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString shared = dir.filePath(QStringLiteral("shared"));
        const QString system = dir.filePath(QStringLiteral("xdg"));
        const QString user = dir.filePath(QStringLiteral("home/.local/share/marvolen"));
        QVERIFY(QDir().mkpath(shared) && QDir().mkpath(system + QStringLiteral("/marvolen")));
        QVERIFY(setMode(shared, 0777));
        const QString database = shared + QStringLiteral("/configthis.mdb");
        const QString beside = shared + QStringLiteral("/areaserver.ini");
        FileChecks::writeFile(database, QByteArray());
        FileChecks::writeFile(beside, "[server]\naddress=10.6.6.6\n");
        const QString reason = Texts::untrustedFolderOpenToOthers(shared);

        const DataFolder::Facts facts = DataFolder::examine(shared, user);
        QCOMPARE(DataFolder::choose(facts), user);
        const DataFolder::PassedOver passed = DataFolder::passedOver(facts);
        QCOMPARE(passed.path, database);
        QCOMPARE(passed.reason, reason);

        const ScopedEnv xdg("XDG_CONFIG_DIRS", system);
        QString error;
        QVERIFY(!AreaServerSettings::find(database, &error));
        QCOMPARE(error, Texts::areaSettingsPassedOver(beside, reason));
        const QString systemIni = system + QStringLiteral("/marvolen/areaserver.ini");
        FileChecks::writeFile(systemIni, "[server]\naddress=10.0.0.9\n");
        QCOMPARE(AreaServerSettings::locate(database), systemIni);
        const auto settings = AreaServerSettings::find(database, &error);
        QVERIFY2(settings, qPrintable(error));
        QCOMPARE(settings->address, QStringLiteral("10.0.0.9"));

        // Without a database the shared folder is not chosen either: a file made there could be swapped.
        QVERIFY(QFile::remove(database));
        const DataFolder::Facts empty = DataFolder::examine(shared, user);
        QCOMPARE(DataFolder::choose(empty), user);
        QCOMPARE(DataFolder::passedOver(empty).path, shared);
        QCOMPARE(DataFolder::passedOver(empty).reason, reason);
    }

    // The data folder, and each level of it the program makes, is the operator's alone whatever the umask.
    void madeFoldersArePrivate() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        DataFolder::Facts facts;
        facts.executableFolder = QStringLiteral("/usr/bin");
        facts.installed = true;
        facts.userFolder = dir.filePath(QStringLiteral("home/.local/share/marvolen"));
        const mode_t umaskBefore = ::umask(0);
        const QString chosen = DataFolder::prepare(facts);
        ::umask(umaskBefore);
        QCOMPARE(chosen, facts.userFolder);
        const QStringList made{dir.filePath(QStringLiteral("home")), dir.filePath(QStringLiteral("home/.local")),
                               dir.filePath(QStringLiteral("home/.local/share")), facts.userFolder};
        for (const QString& folder : made)
            QVERIFY2(modeOf(folder) == 0700, qPrintable(folder + QStringLiteral(" %1").arg(modeOf(folder), 0, 8)));
        LocalStore store(QDir(chosen).filePath(LocalStore::fileName()));
        QVERIFY(store.isOpen());
        QCOMPARE(modeOf(QDir(chosen).filePath(LocalStore::fileName())), 0600);
    }

    // The folder of the private freetds.conf: $XDG_RUNTIME_DIR/marvolen when that is the operator's alone (made, or
    // narrowed, to 0700), a private temporary folder otherwise; the file goes with the process.
    void freetdsConfPlace_data() {
        QTest::addColumn<QString>("existing"); // what $XDG_RUNTIME_DIR/marvolen is beforehand
        QTest::addColumn<bool>("runtime");     // whether it is used
        QTest::newRow("runtime folder, made") << QString() << true;
        QTest::newRow("runtime folder, ours but open") << QStringLiteral("open") << true;
        QTest::newRow("runtime folder, another account's") << QStringLiteral("others") << false;
        QTest::newRow("runtime folder, a link") << QStringLiteral("link") << false;
        QTest::newRow("no runtime folder") << QStringLiteral("unset") << false;
    }
    void freetdsConfPlace() {
        QFETCH(QString, existing);
        QFETCH(bool, runtime);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString mine = dir.filePath(QStringLiteral("marvolen"));
        if (existing == QStringLiteral("open")) {
            QVERIFY(QDir().mkdir(mine));
            QVERIFY(setMode(mine, 0755));
        } else if (existing == QStringLiteral("others")) {
            QVERIFY(QDir().mkdir(mine));
            if (!giveToOtherAccount(mine))
                QSKIP("this account can't give files to another (tests run as root in CI)");
        } else if (existing == QStringLiteral("link")) {
            QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("elsewhere"))));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), mine));
        }
        const ScopedEnv xdg("XDG_RUNTIME_DIR", existing == QStringLiteral("unset") ? QString() : dir.path());
        QString path;
        {
            const FreeTdsConf::Place place;
            path = place.path();
            QVERIFY(!path.isEmpty());
            const QString folder = QFileInfo(path).absolutePath();
            QCOMPARE(folder == mine, runtime);
            QVERIFY(!folder.startsWith(dir.path()) || runtime);
            QCOMPARE(modeOf(folder), 0700);
            QCOMPARE(QFileInfo(path).fileName(),
                     QStringLiteral("freetds-%1.conf").arg(QCoreApplication::applicationPid()));

            // Written only where FREETDSCONF points, as the library was told; the file is the operator's alone.
            FreeTdsConf::use(path);
            const QByteArray text = "[marvolen]\n\thost = 10.0.0.5\n";
            {
                const ScopedEnv other("FREETDSCONF", dir.filePath(QStringLiteral("freetds.conf")));
                QVERIFY(!FreeTdsConf::write(QString::fromLatin1(text)));
            }
            {
                const ScopedEnv ours("FREETDSCONF", path);
                QVERIFY(FreeTdsConf::write(QString::fromLatin1(text)));
                QVERIFY(FreeTdsConf::write(QString::fromLatin1(text))); // over the one before
            }
            FreeTdsConf::use(QString());
            QCOMPARE(FileChecks::readFile(path), text);
            QCOMPARE(modeOf(path), 0600);
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
        }
        QVERIFY(!QFileInfo::exists(path));
        if (!runtime) // the temporary folder went too
            QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
    }
};

QTEST_GUILESS_MAIN(TestFilePlaces)
#include "tst_fileplaces.moc"
