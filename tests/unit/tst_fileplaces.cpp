// Where the program's files are: the folder of configthis.mdb (beside the executable for a portable copy, the
// operator's data folder for an installed one) and the order in which areaserver.ini is looked for.

#include "common/Texts.h"
#include "import/AreaServerSettings.h"
#include "store/DataFolder.h"
#include "store/LocalStore.h"
#include "support/FileChecks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFilePlaces : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void choice_data() {
        QTest::addColumn<bool>("underUsr");
        QTest::addColumn<bool>("holdsDatabase");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("besideExecutable");
        QTest::newRow("portable, writable folder") << false << false << true << true;
        QTest::newRow("portable, database already there") << false << true << true << true;
        QTest::newRow("read-only folder holding the database") << false << true << false << true;
        QTest::newRow("read-only folder without a database") << false << false << false << false;
        // Root can write /usr/bin and might even find a database left there: neither makes it the place.
        QTest::newRow("installed, writable (root)") << true << false << true << false;
        QTest::newRow("installed, database left beside it") << true << true << true << false;
        QTest::newRow("installed, read-only") << true << false << false << false;
    }
    void choice() {
        QFETCH(bool, underUsr);
        QFETCH(bool, holdsDatabase);
        QFETCH(bool, writable);
        QFETCH(bool, besideExecutable);
        const DataFolder::Facts facts{QStringLiteral("/opt/tool"), underUsr, holdsDatabase, writable,
                                      QStringLiteral("/home/op/.local/share/marvolen")};
        QCOMPARE(DataFolder::choose(facts), besideExecutable ? facts.executableFolder : facts.userFolder);
    }

    void underUsr_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("expected");
        QTest::newRow("/usr/bin") << QStringLiteral("/usr/bin") << true;
        QTest::newRow("/usr/local/bin") << QStringLiteral("/usr/local/bin") << true;
        QTest::newRow("/usr itself") << QStringLiteral("/usr") << true;
        QTest::newRow("a sibling named like it") << QStringLiteral("/usr2/bin") << false;
        QTest::newRow("usr further down") << QStringLiteral("/home/op/usr/bin") << false;
        QTest::newRow("/opt") << QStringLiteral("/opt/marvolen") << false;
    }
    void underUsr() {
        QFETCH(QString, folder);
        QFETCH(bool, expected);
        QCOMPARE(DataFolder::isUnderUsr(folder), expected);
    }

    // The facts read from real folders: a database file present or not, and a link that leads into /usr (as
    // Debian's /bin does) counting as /usr.
    void examineRealFolders() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString user = dir.filePath(QStringLiteral("data"));
        auto facts = DataFolder::examine(dir.path(), user);
        QVERIFY(!facts.underUsr);
        QVERIFY(!facts.holdsDatabase);
        QVERIFY(facts.writable);
        QCOMPARE(facts.userFolder, user);
        QCOMPARE(DataFolder::choose(facts), dir.path());

        FileChecks::writeFile(dir.filePath(LocalStore::fileName()), QByteArray());
        QVERIFY(DataFolder::examine(dir.path(), user).holdsDatabase);

        const QString link = dir.filePath(QStringLiteral("bin"));
        QVERIFY(QFile::link(QStringLiteral("/usr/bin"), link));
        facts = DataFolder::examine(link, user);
        QVERIFY(facts.underUsr);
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
};

QTEST_GUILESS_MAIN(TestFilePlaces)
#include "tst_fileplaces.moc"
