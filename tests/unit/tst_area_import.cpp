// SPDX-License-Identifier: GPL-3.0-or-later

// The area import against the loopback TDS server through the real unixODBC + FreeTDS client, into a real database.
#include "common/Texts.h"
#include "import/AreaImport.h"
#include "import/AreaPassword.h"
#include "import/AreaServer.h"
#include "import/FreeTdsConf.h"
#include "import/KeychainSecretStore.h"
#include "store/LocalStore.h"
#include "support/FileChecks.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFile.h"
#include "support/TdsServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

class RecordingWindow final : public ImportWindow {
public:
    QStringList titles;
    QStringList pages;
    void setTitle(const QString& title) override { titles << title; }
    void showPage(const QString& page) override { pages << page; }
};

// A local record as one line, for whole-table comparisons: userid|username|bnumber|jing|wei|gongb|wz|adress,
// NULL shown as ∅.
QStringList localUsers(const QString& path) {
    return StoreFile::rowsOf(path,
                             "SELECT userid, username, bnumber, jing, wei, gongb, wz, adress FROM allusers ORDER BY id",
                             QStringLiteral("∅"));
}

ServerUser user(const QString& userid, const QString& area, const QString& wz2, const QString& getid,
                const QString& box = QStringLiteral("B1")) {
    ServerUser u;
    u.userid = userid;
    u.username = QStringLiteral("名") + userid;
    u.bnumber = QStringLiteral("资") + userid;
    u.adress = QStringLiteral("址") + userid;
    u.gongb = area;
    u.wz2 = wz2;
    u.box = box;
    u.getid = getid;
    return u;
}

const QString area = QStringLiteral("城东1号台区");

// Texts of exactly n UTF-16 characters that change along their length, so that a piece lost, doubled or moved shows.
// Chinese from GBK's range, digits between; `pairs` adds a character outside the BMP (two UTF-16 units) now and then.
QString varied(qsizetype n, bool chinese, bool latin, bool pairs) {
    QString text;
    for (int i = 0; text.size() < n; ++i) {
        if (pairs && i % 97 == 0)
            text += QStringLiteral("😀");
        if (chinese)
            text += QChar(char16_t(0x4E00 + (i * 7) % 20000));
        if (latin)
            text += QString::number(i);
    }
    text.truncate(n);
    if (text.back().isHighSurrogate())
        text.back() = QLatin1Char('x');
    return text;
}

// Everything logged in the area server's category while a test runs.
QStringList serverLog;
void captureServerLog(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArray(context.category) == "marvolen.areaserver")
        serverLog << message;
}

} // namespace

class TestAreaImport final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The private freetds.conf that main() would have set up, for the imports that check a certificate.
    std::unique_ptr<FreeTdsConf::Place> m_freetdsConf;
    std::unique_ptr<TdsServer> m_server;
    QString m_storePath;
    TdsServer::Options m_options;

    // The users' adress values in `rawAdresses` go out as these bytes, unconverted.
    void startServer(const QVector<ServerUser>& users, const TdsServer::Options& options = TdsServer::Options(),
                     const QHash<QString, QByteArray>& rawAdresses = {}) {
        QVERIFY(m_server->setUsers(users));
        for (auto it = rawAdresses.cbegin(); it != rawAdresses.cend(); ++it)
            QVERIFY(m_server->setBytes(it.key(), "adress", it.value()));
        QVERIFY2(m_server->start(options), qPrintable(m_server->error()));
        QVERIFY(m_server->writeSettingsBeside(m_storePath));
    }

    struct Run {
        ScriptedDialogs dialogs;
        RecordingWindow window;
    };
    // One import: the area typed, the password typed, the delete question answered.
    void import(Run& run, const QStringList& inputs, QList<bool> answers, AreaPassword* password = nullptr) {
        MemorySecretStore secrets;
        AreaPassword own(secrets);
        run.dialogs.inputs = inputs;
        run.dialogs.answers = answers;
        AreaImport(run.dialogs, run.window, password ? *password : own, m_storePath).run();
    }

    // Local users stored before an import; each has coordinates 1/2 and an address of its own.
    void storeLocal(const QStringList& userids) {
        StoreFile::Connection db(m_storePath);
        for (const QString& id : userids)
            QVERIFY(db.exec("INSERT INTO allusers (userid, username, jing, wei, adress) "
                            "VALUES (?, ?, '1.000000', '2.000000', ?)",
                            {id, QString(QStringLiteral("旧") + id), QString(QStringLiteral("旧址") + id)}));
    }

    QStringList inputsFor(const QString& name) { return {name, m_server ? TdsServer::Options().password : QString()}; }

private Q_SLOTS:
    void initTestCase() {
        m_freetdsConf = std::make_unique<FreeTdsConf::Place>();
        QVERIFY(!m_freetdsConf->path().isEmpty());
        qputenv("FREETDSCONF", QFile::encodeName(m_freetdsConf->path()));
        FreeTdsConf::use(m_freetdsConf->path());
    }
    void init() {
        QVERIFY(m_dir.isValid());
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) +
                                              QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        m_storePath = folder + QStringLiteral("/configthis.mdb");
        LocalStore store(m_storePath); // a fresh, empty database
        QVERIFY(store.isOpen());
        m_server = std::make_unique<TdsServer>(QFINDTESTDATA("tds/tds_server.py"), folder);
    }
    void cleanup() { m_server.reset(); }

    void twentyFiveRows() {
        QVector<ServerUser> users;
        for (int i = 25; i >= 1; --i) // stored out of order: the statement orders them
            users << user(QStringLiteral("U%1").arg(i, 2, 10, QLatin1Char('0')), area,
                          QStringLiteral("110.%1,21.5").arg(i), QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
        users << user(QStringLiteral("X1"), QStringLiteral("城西台区"), QStringLiteral("110,21"),
                      QStringLiteral("001"));
        startServer(users);
        Run run;
        // The rows are committed without waiting for the disk: by the time the final message says they are stored,
        // the log that holds them must have been folded into the file (which syncs both) and taken away.
        std::optional<bool> logAtMessage;
        run.dialogs.onShow = [&](const ScriptedDialogs::Shown& shown) {
            if (shown.kind == ScriptedDialogs::Shown::Tell)
                logAtMessage = QFileInfo::exists(m_storePath + QStringLiteral("-wal"));
        };
        import(run, inputsFor(area), {true});
        QCOMPARE(run.dialogs.told(), QStringList{Texts::areaDone(area, 25)});
        QCOMPARE(logAtMessage, std::optional<bool>(false));
        QCOMPARE(run.window.titles, (QStringList{QStringLiteral("10)名U10 B1 ") + area + QStringLiteral(" 资U10"),
                                                 QStringLiteral("20)名U20 B1 ") + area + QStringLiteral(" 资U20"),
                                                 Texts::areaDoneTitle(25)}));
        QCOMPARE(run.window.pages, (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
        const QStringList stored = localUsers(m_storePath);
        QCOMPARE(stored.size(), 25);
        QCOMPARE(stored.first(), QStringLiteral("U01|名U01|资U01|110.095691|21.502554|址U01|110.1,21.5|∅"));
        QCOMPARE(stored.last(), QStringLiteral("U25|名U25|资U25|110.245691|21.502554|址U25|110.25,21.5|∅"));
    }

    // Which user numbers a name fetches, in the order they were stored.
    void areaNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("userids");
        QTest::newRow("exact Chinese name") << area << QStringList{QStringLiteral("E1"), QStringLiteral("E2")};
        QTest::newRow("trailing blank is part of the pattern")
            << (area + QLatin1Char(' ')) << QStringList{QStringLiteral("T1")};
        QTest::newRow("percent alone fetches every area with a position")
            << QStringLiteral("%")
            << QStringList{QStringLiteral("A1"), QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("T1"),
                           QStringLiteral("W1"), QStringLiteral("Q1"), QStringLiteral("C1")};
        QTest::newRow("underscore is one character")
            << QStringLiteral("城东_号台区")
            << QStringList{QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("W1")};
        QTest::newRow("brackets are a set")
            << QStringLiteral("城东[1]号台区") << QStringList{QStringLiteral("E1"), QStringLiteral("E2")};
        QTest::newRow("apostrophe in the name") << QStringLiteral("O'Neil台区") << QStringList{QStringLiteral("Q1")};
        QTest::newRow("case does not matter") << QStringLiteral("area-c") << QStringList{QStringLiteral("C1")};
        QTest::newRow("percent inside the name")
            << QStringLiteral("城%")
            << QStringList{QStringLiteral("A1"), QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("T1"),
                           QStringLiteral("W1")};
    }
    void areaNames() {
        QFETCH(QString, name);
        QFETCH(QStringList, userids);
        const QString west = QStringLiteral("城东2号台区");
        startServer({
            user(QStringLiteral("E2"), area, QStringLiteral("110.2,21.2"), QStringLiteral("002")),
            user(QStringLiteral("E1"), area, QStringLiteral("110.1,21.1"), QStringLiteral("001")),
            user(QStringLiteral("EX"), area, QString(), QStringLiteral("003")), // no position: left out
            user(QStringLiteral("T1"), area + QLatin1Char(' '), QStringLiteral("110,21"), QStringLiteral("004")),
            user(QStringLiteral("W1"), west, QStringLiteral("110,21"), QStringLiteral("005")),
            user(QStringLiteral("A1"), QStringLiteral("城北台区"), QStringLiteral("110,21"), QStringLiteral("009"),
                 QStringLiteral("A0")), // first box
            user(QStringLiteral("Q1"), QStringLiteral("O'Neil台区"), QStringLiteral("110,21"), QStringLiteral("001"),
                 QStringLiteral("B2")),
            user(QStringLiteral("C1"), QStringLiteral("AREA-C"), QStringLiteral("110,21"), QStringLiteral("002"),
                 QStringLiteral("B2")),
        });
        Run run;
        import(run, inputsFor(name), {false});
        QCOMPARE(run.dialogs.told(), QStringList{Texts::areaDone(name, userids.size())});
        QStringList stored;
        for (const QString& line : localUsers(m_storePath))
            stored << line.section(QLatin1Char('|'), 0, 0);
        QCOMPARE(stored, userids);
    }

    // The same import with the C locale: the client's character set comes from the connection string alone.
    void chineseUnderCLocale() {
        if (qEnvironmentVariable("LC_ALL") == QStringLiteral("C"))
            QSKIP("already running under LC_ALL=C");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("twentyFiveRows"), QStringLiteral("areaNames"), QStringLiteral("nullEverywhere")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
        QVERIFY2(out.contains("Totals: ") && !out.contains("FAIL!"), out.constData());
    }

    void unknownArea_data() {
        QTest::addColumn<bool>("deleteFirst");
        QTest::newRow("yes deletes all the same") << true;
        QTest::newRow("no keeps the list") << false;
    }
    void unknownArea() {
        QFETCH(bool, deleteFirst);
        storeLocal({QStringLiteral("L1"), QStringLiteral("L2")});
        startServer({user(QStringLiteral("E1"), area, QStringLiteral("110,21"), QStringLiteral("1")),
                     user(QStringLiteral("E2"), QStringLiteral("无定位台区"), QString(), QStringLiteral("2"))});
        for (const QString& name : {QStringLiteral("不存在的台区"), QStringLiteral("无定位台区")}) {
            Run run;
            import(run, inputsFor(name), {deleteFirst});
            QCOMPARE(run.dialogs.asked(), QStringList{Texts::areaDeleteQuestion});
            QCOMPARE(run.dialogs.told(), QStringList{Texts::areaNotFound(name)});
            QVERIFY(run.window.titles.isEmpty());
            // The view follows the file when the users were deleted, and is left alone otherwise.
            QCOMPARE(run.window.pages,
                     deleteFirst ? (QStringList{QStringLiteral("0"), QStringLiteral("1")}) : QStringList());
            QCOMPARE(localUsers(m_storePath).size(), deleteFirst ? 0 : 2);
            // The file was readied for rows that never came: it is back in its ordinary journal, without a log.
            QCOMPARE(StoreFile::rowsOf(m_storePath, "PRAGMA journal_mode"), QStringList{QStringLiteral("delete")});
            QVERIFY(!QFileInfo::exists(m_storePath + QStringLiteral("-wal")));
        }
    }

    // Two rows of one user: one record, the later row's values; its coordinates only where its position qualifies.
    // A stored user is overwritten field by field: adress and id stay, coordinates only from a qualifying position.
    void overwriting() {
        storeLocal({QStringLiteral("D1"), QStringLiteral("S1"), QStringLiteral("S2")});
        ServerUser late = user(QStringLiteral("D1"), area, QStringLiteral("110.3, 21.2"), QStringLiteral("002"));
        late.username = QStringLiteral("后来的");
        startServer({
            user(QStringLiteral("D1"), area, QStringLiteral("110.4G,21.2G"), QStringLiteral("001")),
            late,
            user(QStringLiteral("S1"), area, QStringLiteral("110.3,19.8"), QStringLiteral("003")),
            user(QStringLiteral("S2"), area, QStringLiteral("1g10.4,21.2"), QStringLiteral("004")),
            user(QStringLiteral("N1"), area, QStringLiteral("110.4,2x"), QStringLiteral("005")),
            user(QStringLiteral("N2"), area, QStringLiteral("110.4,21.2,5"), QStringLiteral("006")),
        });
        Run run;
        import(run, inputsFor(area), {false});
        // D1 keeps the good coordinates of its first row, S1 its old ones; N1 got no latitude.
        QCOMPARE(run.dialogs.told(),
                 QStringList{Texts::areaDone(area, 6) + Texts::crlf +
                             Texts::coordinatesLine(Texts::coordinatesEmpty, 1, {QStringLiteral("N1")}, false) +
                             Texts::crlf +
                             Texts::coordinatesLine(Texts::coordinatesOutside, 1, {QStringLiteral("S1")}, false)});
        QCOMPARE(localUsers(m_storePath),
                 (QStringList{
                     QStringLiteral("D1|后来的|资D1|110.395691|21.202554|址D1|110.3, 21.2|旧址D1"),
                     QStringLiteral("S1|名S1|资S1|1.000000|2.000000|址S1|110.3,19.8|旧址S1"),
                     QStringLiteral("S2|名S2|资S2|110.395691|21.202554|址S2|1g10.4,21.2|旧址S2"),
                     QStringLiteral("N1|名N1|资N1|110.395691|∅|址N1|110.4,2x|∅"),
                     QStringLiteral("N2|名N2|资N2|110.395691|21.202554|址N2|110.4,21.2,5|∅"),
                 }));
    }

    // The stored coordinates that can't be right are named, each kind on a line of its own: those the rows gave, and
    // those a row without a usable position left as they were.
    void coordinatesThatCannotBeRight() {
        storeLocal({QStringLiteral("K1"), QStringLiteral("K2")});
        StoreFile::Connection db(m_storePath);
        QVERIFY(db.exec("UPDATE allusers SET jing = 'NULL', wei = 'x' WHERE userid = 'K1'"));
        QVERIFY(db.exec("UPDATE allusers SET jing = '113.000000', wei = '23.000000' WHERE userid = 'K2'"));
        startServer({
            user(QStringLiteral("G1"), area, QStringLiteral("110.4,21.2"), QStringLiteral("001")),
            user(QStringLiteral("E1"), area, QStringLiteral("110.3, 21.2"), QStringLiteral("002")),
            user(QStringLiteral("K1"), area, QStringLiteral("110.3, 21.2"), QStringLiteral("003")),
            user(QStringLiteral("K2"), area, QStringLiteral("110.3, 21.2"), QStringLiteral("004")),
            user(QStringLiteral("W1"), area, QStringLiteral("21.2,110.4,2"), QStringLiteral("005")),
            user(QStringLiteral("O1"), area, QStringLiteral("10.4,21.2"), QStringLiteral("006")),
            user(QStringLiteral("O2"), area, QStringLiteral("110.4,-21.2,2"), QStringLiteral("007")),
        });
        Run run;
        import(run, inputsFor(area), {false});
        const auto line = [](const QString& what, const QStringList& users) -> QString {
            return Texts::crlf + Texts::coordinatesLine(what, users.size(), users, false);
        };
        QCOMPARE(run.dialogs.told(),
                 QStringList{Texts::areaDone(area, 7) + line(Texts::coordinatesEmpty, {QStringLiteral("E1")}) +
                             line(Texts::coordinatesNotNumber, {QStringLiteral("K1")}) +
                             line(Texts::coordinatesSwapped, {QStringLiteral("W1")}) +
                             line(Texts::coordinatesOutside, {QStringLiteral("O1"), QStringLiteral("O2")})});
        // Stored as they came: nothing refused or changed.
        QCOMPARE(localUsers(m_storePath),
                 (QStringList{
                     QStringLiteral("K1|名K1|资K1|NULL|x|址K1|110.3, 21.2|旧址K1"),
                     QStringLiteral("K2|名K2|资K2|113.000000|23.000000|址K2|110.3, 21.2|旧址K2"),
                     QStringLiteral("G1|名G1|资G1|110.395691|21.202554|址G1|110.4,21.2|∅"),
                     QStringLiteral("E1|名E1|资E1|∅|∅|址E1|110.3, 21.2|∅"),
                     QStringLiteral("W1|名W1|资W1|21.195691|110.402554|址W1|21.2,110.4,2|∅"),
                     QStringLiteral("O1|名O1|资O1|10.395691|21.202554|址O1|10.4,21.2|∅"),
                     QStringLiteral("O2|名O2|资O2|110.395691|-21.197447|址O2|110.4,-21.2,2|∅"),
                 }));
    }

    // A user number with an apostrophe is found like any other: a second import overwrites, never adds.
    void apostropheInUserNumber() {
        startServer({user(QStringLiteral("O'1"), area, QStringLiteral("110,21"), QStringLiteral("1"))});
        for (int round = 0; round < 2; ++round) {
            Run run;
            import(run, inputsFor(area), {false});
            QCOMPARE(run.dialogs.told(), QStringList{Texts::areaDone(area, 1)});
        }
        QCOMPARE(localUsers(m_storePath),
                 QStringList{QStringLiteral("O'1|名O'1|资O'1|109.995691|21.002554|址O'1|110,21|∅")});
    }

    void nullEverywhere() {
        ServerUser empty;
        empty.gongb = area;
        empty.wz2 = QStringLiteral("110,21");
        QVector<ServerUser> users(10, empty); // the tenth row's progress title is made of empty values
        ServerUser noArea = user(QStringLiteral("X1"), area, QStringLiteral("110,21"), QStringLiteral("1"));
        noArea.gongb.reset();
        ServerUser noPosition = user(QStringLiteral("X2"), area, QString(), QStringLiteral("2"));
        noPosition.wz2.reset();
        users << noArea << noPosition;
        startServer(users);
        Run run;
        import(run, inputsFor(area), {true});
        QCOMPARE(run.dialogs.told(), QStringList{Texts::areaDone(area, 10)});
        QCOMPARE(run.window.titles.first(), QStringLiteral("10) ") + QStringLiteral(" ") + area + QStringLiteral(" "));
        const QStringList stored = localUsers(m_storePath);
        QCOMPARE(stored.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^(∅|)\\|(∅|)\\|(∅|)\\|109.995691\\|21.002554\\|(∅|)\\|110,21\\|∅$"))
                     .match(stored.first())
                     .hasMatch(),
                 qPrintable(stored.first()));
    }

    // A value longer than the buffer a column is bound to, or in a column without a declared length, is stored
    // whole: never cut, never empty. It sits between short rows, which come through as well.
    void longValuesArriveWhole_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("adress");
        QTest::newRow("nvarchar(max), 10,000 characters") << u"nvarchar(max)"_s << varied(10000, true, true, true);
        QTest::newRow("nvarchar(max), 4,001 characters") << u"nvarchar(max)"_s << varied(4001, true, true, true);
        QTest::newRow("nvarchar(max), 4,000 characters") << u"nvarchar(max)"_s << varied(4000, true, true, true);
        QTest::newRow("nvarchar(4000), 4,000 characters") << u"nvarchar"_s << varied(4000, true, true, true);
        QTest::newRow("varchar(8000), 8,000 Latin characters")
            << u"varchar(8000)"_s << varied(8000, false, true, false);
        QTest::newRow("varchar(8000), 4,001 Latin characters")
            << u"varchar(8000)"_s << varied(4001, false, true, false);
        QTest::newRow("varchar(8000), 4,000 Chinese characters in 8,000 bytes")
            << u"varchar(8000)"_s << varied(4000, true, false, false);
        QTest::newRow("varchar(max), 10,000 mixed characters, chunks that split a character")
            << u"varchar(max)"_s << varied(10000, true, true, false);
    }
    void longValuesArriveWhole() {
        QFETCH(QString, type);
        QFETCH(QString, adress);
        QVector<ServerUser> users{user(u"L1"_s, area, u"110,21"_s, u"1"_s), user(u"L2"_s, area, u"110,21"_s, u"2"_s),
                                  user(u"L3"_s, area, u"110,21"_s, u"3"_s)};
        users[1].adress = adress;
        TdsServer::Options options;
        options.columnTypes = {u"adress="_s + type};
        startServer(users, options);
        Run run;
        import(run, inputsFor(area), {false});
        QCOMPARE(run.dialogs.told(), QStringList{Texts::areaDone(area, 3)});
        // The server's adress is the local gongb.
        const QList<QStringList> stored =
            StoreFile::Connection(m_storePath).rows("SELECT userid, gongb FROM allusers ORDER BY id");
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[1].value(1).size(), adress.size());
        QVERIFY(stored[1].value(1) == adress);
        QCOMPARE(stored[0], (QStringList{u"L1"_s, u"址L1"_s}));
        QCOMPARE(stored[2], (QStringList{u"L3"_s, u"址L3"_s}));
    }

    // A row with a value the driver can't convert (text cut inside its last character) is no customer: it is
    // counted with the rows, not stored, and named in the final message. The rows after it, in the same block of
    // the fetch or not, are stored.
    void unreadableRow_data() {
        QTest::addColumn<QString>("type");
        QTest::newRow("varchar(8000): rows fetched in blocks") << u"varchar(8000)"_s;
        QTest::newRow("varchar(max): values read piece by piece") << u"varchar(max)"_s;
    }
    void unreadableRow() {
        QFETCH(QString, type);
        QVector<ServerUser> users;
        for (int i = 1; i <= 5; ++i)
            users << user(u"U%1"_s.arg(i), area, u"110,21"_s, QString::number(i));
        TdsServer::Options options;
        options.columnTypes = {u"adress="_s + type};
        startServer(users, options, {{u"U3"_s, QByteArray("abc\x81")}});
        Run run;
        import(run, inputsFor(area), {true});
        QCOMPARE(run.dialogs.told(),
                 QStringList{Texts::areaDone(area, 5) + Texts::crlf + Texts::areaRowsUnreadable(1, {3})});
        QCOMPARE(run.window.titles.last(), Texts::areaDoneTitle(5));
        QStringList stored;
        for (const QString& line : localUsers(m_storePath))
            stored << line.section(QLatin1Char('|'), 0, 0);
        QCOMPARE(stored, (QStringList{u"U1"_s, u"U2"_s, u"U4"_s, u"U5"_s}));
    }

    // Every row unreadable: no words of success, only which rows (the first ten by number) and why; the title
    // still counts them, and the view follows the emptied file.
    void everyRowUnreadable() {
        storeLocal({u"L1"_s});
        QVector<ServerUser> users;
        for (int i = 1; i <= 12; ++i)
            users << user(u"U%1"_s.arg(i, 2, 10, QLatin1Char('0')), area, u"110,21"_s, QString::number(i));
        QHash<QString, QByteArray> unreadable;
        for (const ServerUser& u : users)
            unreadable.insert(*u.userid, QByteArray("\xb3\xa4\x81")); // 长 and half a character
        TdsServer::Options options;
        options.columnTypes = {u"adress=varchar(8000)"_s};
        startServer(users, options, unreadable);
        Run run;
        import(run, inputsFor(area), {true});
        QCOMPARE(run.dialogs.told(), QStringList{Texts::areaRowsUnreadable(12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})});
        QCOMPARE(run.window.titles, QStringList{Texts::areaDoneTitle(12)});
        QCOMPARE(run.window.pages, (QStringList{u"0"_s, u"1"_s}));
        QVERIFY(localUsers(m_storePath).isEmpty());
    }

    // Nothing is asked, changed or connected to when the operator enters nothing.
    void noAreaName_data() {
        QTest::addColumn<QStringList>("inputs");
        QTest::newRow("cancelled") << QStringList{};
        QTest::newRow("empty") << QStringList{QString()};
    }
    void noAreaName() {
        QFETCH(QStringList, inputs);
        storeLocal({QStringLiteral("L1")});
        startServer({user(QStringLiteral("E1"), area, QStringLiteral("110,21"), QStringLiteral("1"))});
        Run run;
        import(run, inputs, {true});
        QCOMPARE(run.dialogs.shown.size(), 1);
        QVERIFY(m_server->log().isEmpty());
        QCOMPARE(localUsers(m_storePath).size(), 1);
    }

    // A server that can't be reached or refuses the login: a clear message before anything is asked or changed,
    // within the login timeout.
    void serverFailures_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("wrong password") << QStringLiteral("password");
        QTest::newRow("closed port") << QStringLiteral("closed");
        QTest::newRow("listener that never answers") << QStringLiteral("silent");
        QTest::newRow("no settings file") << QStringLiteral("noini");
        QTest::newRow("no address") << QStringLiteral("noaddress");
        QTest::newRow("unquoted comma in the CA file's name") << QStringLiteral("commaca");
        QTest::newRow("require in other letters with TDS 7.0") << QStringLiteral("oldtds");
        QTest::newRow("wrong database name") << QStringLiteral("database");
        QTest::newRow("password holding };") << QStringLiteral("bracepassword");
        QTest::newRow("no ODBC driver registered") << QStringLiteral("nodriver");
        QTest::newRow("encryption required, server without TLS") << QStringLiteral("notls");
        QTest::newRow("CA file that did not sign the server's certificate") << QStringLiteral("otherca");
        QTest::newRow("CA file, server without TLS") << QStringLiteral("canotls");
    }
    void serverFailures() {
        QFETCH(QString, kind);
        storeLocal({QStringLiteral("L1")});
        TdsServer::Options options;
        options.neverAnswer = kind == QStringLiteral("silent");
        options.database = QStringLiteral("Tollamy");
        options.tls = kind == QStringLiteral("otherca");
        if (kind == QStringLiteral("canotls")) // a certificate exists, but the server offers no TLS
            QVERIFY(TdsServer::makeCertificate(QFileInfo(m_storePath).absolutePath(), QStringLiteral("server")));
        startServer({user(QStringLiteral("E1"), area, QStringLiteral("110,21"), QStringLiteral("1"))}, options);
        QString expected = Texts::areaUnreachable(QStringLiteral("127.0.0.1"), m_server->port());
        QStringList inputs = inputsFor(area);
        std::optional<ClosedPort> closed; // kept closed until the import has tried it
        const QString ini = AreaServerSettings::pathBeside(m_storePath);
        const QString folder = QFileInfo(m_storePath).absolutePath();
        if (kind == QStringLiteral("nodriver")) {
            // Microsoft's driver is not installed here: a machine set up for it but lacking it.
            const QString driver = QStringLiteral("ODBC Driver 18 for SQL Server");
            QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("server/driver"), driver);
            expected = Texts::areaNoDriver(driver);
        } else if (kind == QStringLiteral("notls")) {
            QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("server/encrypt"), QStringLiteral("require"));
            expected = Texts::areaNoEncryption(QStringLiteral("127.0.0.1"), m_server->port());
        } else if (kind == QStringLiteral("canotls")) {
            // With encrypt at its default (request): a certificate to check means TLS or no login.
            QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("server/caFile"), m_server->certificate());
            expected = Texts::areaNoEncryption(QStringLiteral("127.0.0.1"), m_server->port());
        } else if (kind == QStringLiteral("otherca")) {
            QVERIFY(TdsServer::makeCertificate(folder, QStringLiteral("other")));
            QSettings(ini, QSettings::IniFormat)
                .setValue(QStringLiteral("server/caFile"), TdsServer::certificatePath(folder, QStringLiteral("other")));
            expected = Texts::areaCertificateRefused(QStringLiteral("127.0.0.1"), m_server->port());
        } else if (kind == QStringLiteral("password")) {
            inputs[1] = QStringLiteral("wrong");
            expected = Texts::areaLoginRefused;
        } else if (kind == QStringLiteral("closed")) {
            m_server->stop();
            closed.emplace();
            QVERIFY(closed->port() > 0);
            QVERIFY(TdsServer::writeSettings(m_storePath, closed->port()));
            expected = Texts::areaUnreachable(QStringLiteral("127.0.0.1"), closed->port());
        } else if (kind == QStringLiteral("noini")) {
            QVERIFY(QFile::remove(ini));
            expected = Texts::areaSettingsNowhere(AreaServerSettings::searchPaths(m_storePath));
        } else if (kind == QStringLiteral("noaddress")) {
            QSettings(ini, QSettings::IniFormat).remove(QStringLiteral("server/address"));
            expected = Texts::areaSettingsNoAddress(ini);
        } else if (kind == QStringLiteral("commaca") || kind == QStringLiteral("oldtds")) {
            // As an administrator types it, below what QSettings wrote.
            QFile file(ini);
            QVERIFY(file.open(QIODevice::Append));
            file.write(kind == QStringLiteral("commaca") ? "caFile=/etc/ssl/bureau,ca.pem\r\n"
                                                         : "ENCRYPT=require\r\ntdsversion=7.0\r\n");
            expected = kind == QStringLiteral("commaca")
                           ? Texts::areaSettingsNotPlainText(ini, QStringLiteral("caFile"), Texts::iniValueList)
                           : Texts::areaSettingsTlsNeedsPrelogin(ini, QStringLiteral("encrypt=require"),
                                                                 QStringLiteral("7.0"));
        } else if (kind == QStringLiteral("database")) {
            // The server answers 4060 and then 18456: the name is wrong, not the password.
            QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("server/database"), QStringLiteral("Tolamy"));
            expected = Texts::areaNoDatabase(QStringLiteral("Tolamy"), AreaServerSettings::fileName());
        } else if (kind == QStringLiteral("bracepassword")) {
            inputs[1] = QStringLiteral("ab};c");
            expected = Texts::areaPasswordUnusable;
        }
        Run run;
        QElapsedTimer clock;
        clock.start();
        serverLog.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureServerLog);
        import(run, inputs, {true});
        qInstallMessageHandler(previous);
        QVERIFY2(clock.elapsed() < 10000, "the login timeout did not end the wait");
        QCOMPARE(run.dialogs.told(), QStringList{expected});
        QVERIFY(run.dialogs.asked().isEmpty());
        QVERIFY(run.window.titles.isEmpty());
        QCOMPARE(localUsers(m_storePath).size(), 1);
        QVERIFY(!run.dialogs.told().first().contains(TdsServer::Options().password));
        // The password is asked once: a wrong database name is no reason to ask again.
        const auto masked = std::count_if(run.dialogs.shown.cbegin(), run.dialogs.shown.cend(),
                                          [](const ScriptedDialogs::Shown& shown) { return shown.masked; });
        const bool settingsFail = kind == QStringLiteral("noini") || kind == QStringLiteral("noaddress") ||
                                  kind == QStringLiteral("commaca") || kind == QStringLiteral("oldtds");
        QCOMPARE(int(masked), settingsFail ? 0 : 1);
        // Settings that can't be used: nothing reached the server, not even a PRELOGIN.
        if (settingsFail)
            QVERIFY2(m_server->log().isEmpty(), qPrintable(m_server->log()));
        // The driver's own words reach the log, the password never does.
        const QString logged = serverLog.join(QLatin1Char('\n'));
        for (const QString& password : {inputs.value(1), TdsServer::Options().password})
            QVERIFY2(password.isEmpty() || !logged.contains(password), qPrintable(logged));
        if (kind == QStringLiteral("password"))
            QVERIFY2(logged.contains(QStringLiteral("Login failed")), qPrintable(logged));
        if (kind == QStringLiteral("database"))
            QVERIFY2(logged.contains(QStringLiteral("Cannot open database \"Tolamy\"")), qPrintable(logged));
        // Refused before the login: the password never went to the server.
        if (kind == QStringLiteral("bracepassword") || kind == QStringLiteral("notls") ||
            kind == QStringLiteral("otherca") || kind == QStringLiteral("canotls") ||
            kind == QStringLiteral("nodriver"))
            QVERIFY2(!m_server->log().contains(QStringLiteral("LOGIN user=")), qPrintable(m_server->log()));
        if (kind == QStringLiteral("notls") || kind == QStringLiteral("otherca"))
            QVERIFY2(m_server->log().contains(QStringLiteral("PRELOGIN")), qPrintable(m_server->log()));
    }

    // The encryption settings against servers with and without TLS: the import works as it always has, and the
    // server saw the login inside TLS exactly when it offered TLS.
    void encryption_data() {
        QTest::addColumn<QString>("encrypt");
        QTest::addColumn<bool>("tlsServer");
        QTest::addColumn<bool>("ownCertificateAsCa");
        QTest::newRow("request, server without TLS: as before") << QStringLiteral("request") << false << false;
        QTest::newRow("default, server without TLS") << QString() << false << false;
        QTest::newRow("require, TLS server") << QStringLiteral("require") << true << false;
        QTest::newRow("request, TLS server") << QStringLiteral("request") << true << false;
        QTest::newRow("require, CA file that signed the certificate") << QStringLiteral("require") << true << true;
    }
    void encryption() {
        QFETCH(QString, encrypt);
        QFETCH(bool, tlsServer);
        QFETCH(bool, ownCertificateAsCa);
        TdsServer::Options options;
        options.tls = tlsServer;
        startServer({user(QStringLiteral("E1"), area, QStringLiteral("110.4G,21.2G"), QStringLiteral("1"))}, options);
        QSettings ini(AreaServerSettings::pathBeside(m_storePath), QSettings::IniFormat);
        if (!encrypt.isEmpty())
            ini.setValue(QStringLiteral("server/encrypt"), encrypt);
        if (ownCertificateAsCa) // a self-signed certificate is its own CA
            ini.setValue(QStringLiteral("server/caFile"), m_server->certificate());
        ini.sync();
        Run run;
        import(run, inputsFor(area), {true});
        QCOMPARE(run.dialogs.told(), QStringList{Texts::areaDone(area, 1)});
        QCOMPARE(localUsers(m_storePath),
                 QStringList{QStringLiteral("E1|名E1|资E1|110.395691|21.202554|址E1|110.4G,21.2G|∅")});
        const QString log = m_server->log();
        const qsizetype tls = log.indexOf(QStringLiteral("TLS TLSv1.2"));
        const qsizetype login = log.indexOf(QStringLiteral("LOGIN user="));
        QVERIFY2(login >= 0, qPrintable(log));
        QVERIFY2(tlsServer ? (tls >= 0 && tls < login) : tls < 0, qPrintable(log));
    }

    // The certificate settings reach FreeTDS through the file FREETDSCONF named from the start (the environment is
    // never changed while the program runs): the file holds them, it is the operator's alone, and without it no
    // connection that should check a certificate is made at all.
    void privateFreetdsConf() {
        TdsServer::Options options;
        options.tls = true;
        startServer({user(QStringLiteral("E1"), area, QStringLiteral("110,21"), QStringLiteral("1"))}, options);
        QSettings ini(AreaServerSettings::pathBeside(m_storePath), QSettings::IniFormat);
        ini.setValue(QStringLiteral("server/caFile"), m_server->certificate());
        ini.sync();
        const QString conf = m_freetdsConf->path();
        {
            Run run;
            import(run, inputsFor(area), {true});
            QCOMPARE(run.dialogs.told(), QStringList{Texts::areaDone(area, 1)});
        }
        QCOMPARE(qgetenv("FREETDSCONF"), QFile::encodeName(conf));
        const QString written = QString::fromUtf8(FileChecks::readFile(conf));
        QVERIFY2(written.contains(QStringLiteral("ca file = ") + m_server->certificate()), qPrintable(written));
        QCOMPARE(QFile::permissions(conf),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

        const QString serverLogBefore = m_server->log();
        FreeTdsConf::use(QString()); // as if main() had found no private folder
        Run run;
        import(run, inputsFor(area), {true});
        FreeTdsConf::use(conf);
        QCOMPARE(run.dialogs.told(), QStringList{Texts::areaNoPrivateConf(QString())});
        const QString serverLog = m_server->log().mid(serverLogBefore.size());
        QVERIFY2(!serverLog.contains(QStringLiteral("PRELOGIN")) && !serverLog.contains(QStringLiteral("LOGIN user=")),
                 qPrintable(serverLog));
        QCOMPARE(localUsers(m_storePath).size(), 1);
    }

    // A driver that won't take the query timeout ends the import before anything is asked or changed: without it
    // a server that stops answering would hang the program.
    void queryTimeoutRefused() {
        storeLocal({QStringLiteral("L1")});
        startServer({user(QStringLiteral("E1"), area, QStringLiteral("110,21"), QStringLiteral("1"))});
        QString error;
        const auto settings = AreaServerSettings::load(AreaServerSettings::pathBeside(m_storePath), &error);
        QVERIFY2(settings, qPrintable(error));
        {
            AreaServer real(*settings);
            QCOMPARE(real.open(TdsServer::Options().password), AreaServer::Failure::None);
        }
        int askedFor = 0;
        AreaServer refusing(*settings, [&askedFor](void*, int seconds) {
            askedFor = seconds;
            return false;
        });
        serverLog.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureServerLog);
        QCOMPARE(refusing.open(TdsServer::Options().password), AreaServer::Failure::NoQueryTimeout);
        qInstallMessageHandler(previous);
        QCOMPARE(askedFor, 2);
        QVERIFY2(serverLog.join(QLatin1Char(' ')).contains(QStringLiteral("query timeout of 2 s refused")),
                 qPrintable(serverLog.join(QLatin1Char(' '))));
        QVERIFY(!refusing.selectArea(area));
    }

    // A connection that breaks or stops answering in the middle of the rows ends the import; the rows before it
    // stay stored and the message says it stopped early.
    void brokenMidRows_data() {
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QStringList>("columnTypes");
        QTest::newRow("dropped after 12 rows") << false << QStringList();
        QTest::newRow("stalled after 12 rows") << true << QStringList();
        // Rows then come one per fetch, their values read whole.
        QTest::newRow("dropped after 12 rows, adress NVARCHAR(MAX)") << false << QStringList{u"adress=nvarchar(max)"_s};
        QTest::newRow("stalled after 12 rows, adress NVARCHAR(MAX)") << true << QStringList{u"adress=nvarchar(max)"_s};
    }
    void brokenMidRows() {
        QFETCH(bool, stall);
        QFETCH(QStringList, columnTypes);
        QVector<ServerUser> users;
        for (int i = 1; i <= 30; ++i)
            users << user(QStringLiteral("U%1").arg(i, 2, 10, QLatin1Char('0')), area, QStringLiteral("110,21"),
                          QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
        TdsServer::Options options;
        (stall ? options.stallAfter : options.dropAfter) = 12;
        options.idleSeconds = 8;
        options.columnTypes = columnTypes;
        startServer(users, options);
        Run run;
        QElapsedTimer clock;
        clock.start();
        import(run, inputsFor(area), {true});
        QVERIFY2(clock.elapsed() < 15000, "the query timeout did not end the wait");
        QCOMPARE(run.dialogs.told(), QStringList{Texts::areaStoppedEarly(area, 12)});
        QCOMPARE(run.window.titles.last(), Texts::areaDoneTitle(12));
        QCOMPARE(run.window.pages, (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
        QCOMPARE(localUsers(m_storePath).size(), 12);
    }

    // A server that stalls in the middle of the rows: what arrived before the stall reaches the file within the
    // group time, not when the next row (or the timeout) comes. The file is read from another connection meanwhile.
    // Also when the last rows in hand before the stall are unreadable ones, which are never stored.
    void stalledServerRowsReachTheFile_data() {
        QTest::addColumn<int>("unreadable");
        QTest::newRow("every row readable") << 0;
        QTest::newRow("the last 11 rows of the block before the stall unreadable") << 11;
    }
    void stalledServerRowsReachTheFile() {
        QFETCH(int, unreadable);
        constexpr int beforeStall = 1000;
        constexpr int blockEnd = beforeStall / 64 * 64; // the last row of the last whole block of the fetch
        QVector<ServerUser> users;
        for (int i = 1; i <= 2 * beforeStall; ++i)
            users << user(QStringLiteral("U%1").arg(i, 5, 10, QLatin1Char('0')), area, QStringLiteral("110,21"),
                          QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')));
        QHash<QString, QByteArray> unreadableRows;
        QList<qint64> unreadableNumbers;
        for (int i = blockEnd - unreadable + 1; i <= blockEnd; ++i) {
            unreadableRows.insert(*users[i - 1].userid, QByteArray("abc\x81"));
            if (unreadableNumbers.size() < 10)
                unreadableNumbers << i;
        }
        TdsServer::Options options;
        options.stallAfter = beforeStall;
        options.idleSeconds = 15;
        if (unreadable > 0)
            options.columnTypes = {u"adress=varchar(8000)"_s};
        QVERIFY(m_server->setUsers(users));
        for (auto it = unreadableRows.cbegin(); it != unreadableRows.cend(); ++it)
            QVERIFY(m_server->setBytes(it.key(), "adress", it.value()));
        QVERIFY2(m_server->start(options), qPrintable(m_server->error()));
        QVERIFY(m_server->writeSettingsBeside(m_storePath, 2, 6));

        std::atomic<bool> finished = false;
        Run run;
        std::thread importer([&] {
            import(run, inputsFor(area), {false});
            finished = true;
        });
        // The rows come in blocks; the block that the stall cut short is not handed out before the timeout.
        const int handedOut = beforeStall - 64 - unreadable;
        qsizetype onDisk = 0;
        QElapsedTimer clock;
        clock.start();
        while (!finished && clock.elapsed() < 5000 && onDisk < handedOut) {
            QThread::msleep(50);
            onDisk = localUsers(m_storePath).size();
        }
        const bool stillStalled = !finished;
        importer.join();
        QVERIFY2(onDisk >= handedOut, qPrintable(QStringLiteral("%1 rows on disk").arg(onDisk)));
        QVERIFY(stillStalled);
        QString told = Texts::areaStoppedEarly(area, beforeStall - unreadable);
        if (unreadable > 0)
            told += Texts::crlf + Texts::areaRowsUnreadable(unreadable, unreadableNumbers);
        QCOMPARE(run.dialogs.told(), QStringList{told});
        QCOMPARE(localUsers(m_storePath).size(), beforeStall - unreadable);
    }

    // Rows the file refuses, every one of them: the import ends as an import (title, view) and says why, without
    // the words of success.
    void everyRowRefused() {
        storeLocal({QStringLiteral("L1")});
        QVERIFY(StoreFile::execOn(
            m_storePath, "CREATE TRIGGER refuse BEFORE INSERT ON allusers BEGIN SELECT RAISE(ABORT, 'no'); END"));
        startServer({user(QStringLiteral("E1"), area, QStringLiteral("110,21"), QStringLiteral("1")),
                     user(QStringLiteral("E2"), area, QStringLiteral("110,21"), QStringLiteral("2"))});
        Run run;
        import(run, inputsFor(area), {true});
        QCOMPARE(run.dialogs.told(), QStringList{Texts::storeWriteFailed});
        QCOMPARE(run.window.titles.last(), Texts::areaDoneTitle(2));
        QCOMPARE(run.window.pages, (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
        QVERIFY(localUsers(m_storePath).isEmpty());
    }

    // The password is asked once a run and kept; when the server no longer takes it, the operator is asked again.
    void passwordKeptAndAskedAgain() {
        startServer({user(QStringLiteral("E1"), area, QStringLiteral("110,21"), QStringLiteral("1"))});
        MemorySecretStore secrets;
        AreaPassword password(secrets);
        const auto passwordBoxes = [](const Run& run) {
            int n = 0;
            for (const auto& s : run.dialogs.shown)
                n += s.kind == ScriptedDialogs::Shown::Input && s.masked && s.title == Texts::areaPasswordTitle;
            return n;
        };
        Run first;
        import(first, inputsFor(area), {false}, &password);
        QCOMPARE(passwordBoxes(first), 1);
        Run second;
        import(second, {area}, {false}, &password);
        QCOMPARE(passwordBoxes(second), 0);
        QCOMPARE(second.dialogs.told(), QStringList{Texts::areaDone(area, 1)});

        TdsServer::Options changed;
        changed.password = QStringLiteral("新密码");
        QVERIFY(m_server->start(changed));
        QVERIFY(m_server->writeSettingsBeside(m_storePath));
        Run third;
        import(third, {area, changed.password}, {false}, &password);
        QCOMPARE(passwordBoxes(third), 1);
        QCOMPARE(third.dialogs.told(), QStringList{Texts::areaDone(area, 1)});
    }

    // Where no secret service runs the desktop's store isn't asked at all: the password box comes at once, and the
    // accepted password is kept for the run only.
    void withoutSecretService() {
        startServer({user(QStringLiteral("E1"), area, QStringLiteral("110,21"), QStringLiteral("1"))});
        int looked = 0;
        KeychainSecretStore store(QStringLiteral("Marvolen工具 test, never written"), [&looked] {
            ++looked;
            return false;
        });
        AreaPassword password(store);
        Run run;
        QElapsedTimer clock;
        run.dialogs.onShow = [&clock](const ScriptedDialogs::Shown& shown) {
            if (shown.masked)
                QVERIFY2(clock.elapsed() < 1000, "the password box waited for a secret store");
        };
        clock.start();
        import(run, inputsFor(area), {false}, &password);
        QCOMPARE(run.dialogs.told(), QStringList{Texts::areaDone(area, 1)});
        QCOMPARE(looked, 2); // read, then write after the server took it
        Run second;
        import(second, {area}, {false}, &password);
        QCOMPARE(second.dialogs.told(), QStringList{Texts::areaDone(area, 1)});
    }
};

QTEST_GUILESS_MAIN(TestAreaImport)
#include "tst_area_import.moc"
