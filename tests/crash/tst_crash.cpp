// SPDX-License-Identifier: GPL-3.0-or-later

// An import killed with SIGKILL early, midway and near its end: the file passes SQLite's integrity check, holds
// every line that had been committed before the kill, in order and intact, and the program starts on it as usual.

#include "CrashReport.h"
#include "app/MainWindow.h"
#include "store/LocalStore.h"
#include "support/ScriptedDialogs.h"
#include "support/TdsServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>
#include <optional>
#include <sqlite3.h>

namespace {

// Opens the file as another program would, read-only, so that watching it never changes it.
class Reader {
public:
    // Read-only while the import runs; read-write afterwards, as the next program to open the file, which rolls back
    // the journal the killed import left.
    explicit Reader(const QString& path, int flags = SQLITE_OPEN_READONLY) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        sqlite3_busy_timeout(m_db, 1000);
    }
    ~Reader() { sqlite3_close(m_db); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    std::optional<qint64> count() { return scalar("SELECT count(*) FROM allusers"); }

    QString integrity() {
        sqlite3_stmt* statement = nullptr;
        QString result;
        if (m_db && sqlite3_prepare_v2(m_db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return result;
    }

    // The stored users in id order, each as the report's six fields; nullopt when the file can't be read.
    std::optional<QList<QStringList>> users() {
        sqlite3_stmt* statement = nullptr;
        if (!m_db ||
            sqlite3_prepare_v2(m_db, "SELECT userid, username, bnumber, gongb, jing, wei FROM allusers ORDER BY id", -1,
                               &statement, nullptr) != SQLITE_OK)
            return std::nullopt;
        QList<QStringList> rows;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < 6; ++c)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
            rows << row;
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            return std::nullopt;
        return rows;
    }

private:
    std::optional<qint64> scalar(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        std::optional<qint64> value;
        if (m_db && sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return value;
    }

    sqlite3* m_db = nullptr;
};

constexpr int rows = 20000;

// Watches the file from outside until at least killAt users are committed, then kills the import. Returns the
// count seen just before the kill, or -1 when the import got away (the test has then failed already).
qint64 killOnceStored(QProcess& import, const QString& path, qint64 killAt) {
    qint64 seen = 0;
    {
        QElapsedTimer clock;
        clock.start();
        Reader reader(path);
        while (seen < killAt && import.state() == QProcess::Running && clock.elapsed() < 60000) {
            seen = reader.count().value_or(seen);
            if (seen < killAt)
                QThread::msleep(2);
        }
    }
    [&] {
        QVERIFY2(import.state() == QProcess::Running, "the import ended before it could be killed");
        QVERIFY2(seen >= killAt, "the import never got that far");
        import.kill(); // SIGKILL
        QVERIFY(import.waitForFinished(5000));
        QCOMPARE(import.exitStatus(), QProcess::CrashExit);
    }();
    return QTest::currentTestFailed() ? -1 : seen;
}

// What the file must hold after the kill: a sound file, every user committed before it, each the import's own.
void checkAfterKill(const QString& path, qint64 seen, const std::function<QStringList(int)>& expected) {
    {
        Reader reader(path, SQLITE_OPEN_READWRITE);
        QCOMPARE(reader.integrity(), QStringLiteral("ok"));
        const auto users = reader.users();
        QVERIFY(users);
        QVERIFY2(users->size() >= seen, "users committed before the kill are gone");
        QVERIFY(users->size() < rows);
        for (int i = 0; i < users->size(); ++i)
            QCOMPARE(users->at(i), expected(i));
    }

    // The next start: the window opens on the file as on any other.
    ScriptedDialogs dialogs;
    MainWindow window(&dialogs, path);
    QVERIFY(window.load());
    QVERIFY(dialogs.shown.isEmpty());
    LocalStore store(path);
    QVERIFY(store.isOpen());
    QVERIFY(store.userCount().value_or(0) >= seen);
}

QString createdStore(const QTemporaryDir& dir) {
    const QString path = dir.filePath(LocalStore::fileName());
    LocalStore store(path); // created here, so the driver's import finds the file ready
    return store.isOpen() ? path : QString();
}

void killPoints() {
    QTest::addColumn<int>("killAt"); // committed users seen from outside before the kill
    QTest::newRow("early") << 1;
    QTest::newRow("midway") << rows / 2;
    QTest::newRow("near the end") << rows * 9 / 10;
}

QString driver() {
    return qEnvironmentVariable("MARVOLEN_CRASH_DRIVER");
}

} // namespace

class TestCrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(QFileInfo::exists(driver()), "MARVOLEN_CRASH_DRIVER must name the crash driver"); }
    void killedReportImportLosesNothingCommitted_data() { killPoints(); }
    void killedReportImportLosesNothingCommitted();
    void killedAreaImportLosesNothingCommitted_data() { killPoints(); }
    void killedAreaImportLosesNothingCommitted();
};

void TestCrash::killedReportImportLosesNothingCommitted() {
    QFETCH(int, killAt);
    QTemporaryDir dir;
    const QString path = createdStore(dir);
    QVERIFY(!path.isEmpty());

    QProcess import;
    import.start(driver(), {QStringLiteral("report"), path, QString::number(rows), QStringLiteral("100")});
    QVERIFY(import.waitForStarted(5000));
    const qint64 seen = killOnceStored(import, path, killAt);
    QVERIFY(seen >= 0);
    checkAfterKill(path, seen, &CrashReport::fields);
}

void TestCrash::killedAreaImportLosesNothingCommitted() {
    QFETCH(int, killAt);
    QTemporaryDir dir;
    const QString path = createdStore(dir);
    QVERIFY(!path.isEmpty());

    const QString area = QStringLiteral("城北台区");
    const auto userid = [](int i) { return QStringLiteral("06%1").arg(i, 8, 10, QLatin1Char('0')); };
    QVector<ServerUser> users(rows);
    for (int i = 0; i < rows; ++i) {
        users[i].userid = userid(i);
        users[i].username = QStringLiteral("户%1").arg(i);
        users[i].bnumber = QStringLiteral("ZC%1").arg(i);
        users[i].adress = QStringLiteral("北路%1号").arg(i);
        users[i].gongb = area;
        users[i].wz2 = QStringLiteral("110.4,21.2");
        users[i].box = QStringLiteral("B1");
        users[i].getid = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
    }
    TdsServer server(QFINDTESTDATA("../tds/tds_server.py"), dir.path());
    QVERIFY(server.setUsers(users));
    QVERIFY2(server.start(), qPrintable(server.error()));
    QVERIFY(server.writeSettingsBeside(path));

    QProcess import;
    import.start(driver(), {QStringLiteral("area"), path, area, TdsServer::Options().password, QStringLiteral("1000")});
    QVERIFY(import.waitForStarted(5000));
    const qint64 seen = killOnceStored(import, path, killAt);
    QVERIFY(seen >= 0);
    // Stored in the server's order, with the report's six fields of the view.
    checkAfterKill(path, seen, [&](int i) {
        return QStringList{userid(i),
                           QStringLiteral("户%1").arg(i),
                           QStringLiteral("ZC%1").arg(i),
                           QStringLiteral("北路%1号").arg(i),
                           QStringLiteral("110.395691"),
                           QStringLiteral("21.202554")};
    });
}

QTEST_MAIN(TestCrash)
#include "tst_crash.moc"
