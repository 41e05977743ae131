// SPDX-License-Identifier: GPL-3.0-or-later

// Every command that touches the file, with each of its reads, writes, syncs, truncations, size queries, locks and
// journal openings failed in turn (once, or from then on for a disk that stays full). Each run is then looked at
// with the fault gone: the file is whole, the customers are the old ones or a prefix of the new ones in order, the
// operator heard why and heard no success unless everything arrived, and the same window still pages, copies and
// imports. The table of runs is printed at the end.
//
// MARVOLEN_FAULT_RUNS sets how many values of N, spread from the first call to the last, a kind of call is failed at
// when it is called more often than that; below it, every N. The default keeps the suite within minutes under the
// sanitizers; MARVOLEN_FAULT_RUNS=200 gives the full table (a quarter of an hour on two cores).

#include "app/MainWindow.h"
#include "common/Texts.h"
#include "store/LocalStore.h"
#include "support/FaultyVfs.h"
#include "support/ScriptedDialogs.h"
#include "support/StoredUsers.h"
#include "support/TdsServer.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using FaultyVfs::Call;

namespace {

const QString area = QStringLiteral("城南台区");
constexpr int oldUsers = 1000;
constexpr int newUsers = 2000;
const QString header = QStringLiteral("用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度");

enum class Operation { ReportYes, ReportNo, Area, Clearing, Click, StartUp, FirstStart };

const char* operationName(Operation op) {
    static const char* const names[] = {"report import, delete first",
                                        "report import, keep the old",
                                        "area import",
                                        "clearing",
                                        "click (saves the slot)",
                                        "start-up (reads page and slot)",
                                        "first start (creates the file)"};
    return names[int(op)];
}

struct Variant {
    Call call;
    int error;
    bool lasting;
    const char* name;
};

const Variant variants[] = {
    {Call::Read, SQLITE_IOERR_READ, false, "xRead IOERR_READ"},
    {Call::Read, SQLITE_IOERR_SHORT_READ, false, "xRead short read"},
    {Call::Write, SQLITE_IOERR_WRITE, false, "xWrite IOERR_WRITE"},
    {Call::Write, SQLITE_FULL, true, "xWrite FULL, stays full"},
    {Call::Sync, SQLITE_IOERR_FSYNC, false, "xSync IOERR_FSYNC"},
    {Call::Truncate, SQLITE_IOERR_TRUNCATE, false, "xTruncate IOERR_TRUNCATE"},
    {Call::FileSize, SQLITE_IOERR_FSTAT, false, "xFileSize IOERR_FSTAT"},
    {Call::Lock, SQLITE_IOERR_LOCK, false, "xLock IOERR_LOCK"},
    {Call::OpenJournal, SQLITE_CANTOPEN, false, "xOpen journal/WAL CANTOPEN"},
};

const QStringList storeTexts = {
    Texts::storeDamaged,    Texts::storeDamagedAfterChange, Texts::storeCannotCreate, Texts::storeCannotOpen,
    Texts::storeBusy,       Texts::storeReadOnly,           Texts::storeDiskFull,     Texts::storeReadWriteFailed,
    Texts::storeWriteFailed};

bool namesAStoreFailure(const QStringList& told) {
    for (const QString& message : told)
        for (const QString& text : storeTexts)
            if (message.contains(text))
                return true;
    return false;
}

bool isPrefix(const QStringList& part, const QStringList& whole) {
    return part.size() <= whole.size() && part == whole.mid(0, part.size());
}

QString number(const char* prefix, int i) {
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
}

// The values of N at which a kind called `count` times is failed: every one, or `runs` spread from 1 to count.
QList<long long> spread(long long count, long long runs) {
    QList<long long> ns;
    if (count <= runs) {
        for (long long n = 1; n <= count; ++n)
            ns << n;
        return ns;
    }
    for (long long i = 0; i < runs; ++i) {
        const long long n = 1 + i * (count - 1) / (runs - 1);
        if (ns.isEmpty() || ns.last() != n)
            ns << n;
    }
    return ns;
}

} // namespace

class TestFaultTable : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_old;  // the store of 1,000 customers every run starts from
    QString m_path; // where the runs work
    QStringList m_oldIds, m_reportIds, m_areaIds;
    QString m_report;
    QTemporaryDir m_serverDir;
    long long m_runsPerKind = 16;

    struct Run {
        QStringList told;
        bool loaded = true;
    };

    QStringList storedIds(bool* whole = nullptr, std::optional<int>* goid = nullptr) const;
    void prepare(Operation op) const;
    Run run(Operation op, const FaultyVfs::Fault& fault, std::unique_ptr<MainWindow>& window, ScriptedDialogs& dialogs);
    QString judge(Operation op, const Run& run, const FaultyVfs::Fault& fault);
    QString stillWorks(Operation op, const Run& run, std::unique_ptr<MainWindow>& window, ScriptedDialogs& dialogs);
    void survive(Operation op);

private Q_SLOTS:
    void initTestCase();
    // One function each, so that each has the test library's time limit to itself.
    void reportImportDeletingFirst() { survive(Operation::ReportYes); }
    void reportImportKeepingTheOld() { survive(Operation::ReportNo); }
    void areaImport();
    void clearing() { survive(Operation::Clearing); }
    void clickSavingTheSlot() { survive(Operation::Click); }
    void startUpReadingPageAndSlot() { survive(Operation::StartUp); }
    void firstStartCreatingTheFile() { survive(Operation::FirstStart); }
    void cleanupTestCase();

private:
    QStringList m_table;
};

void TestFaultTable::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(FaultyVfs::install(true));
    if (const QByteArray runs = qgetenv("MARVOLEN_FAULT_RUNS"); !runs.isEmpty())
        m_runsPerKind = std::max(2LL, runs.toLongLong());

    m_old = m_dir.filePath(QStringLiteral("old.mdb"));
    QVERIFY(StoredUsers::add(m_old, oldUsers, StoredUsers::meter));
    for (int i = 0; i < oldUsers; ++i)
        m_oldIds << StoredUsers::meter(i).userNumber;
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("run"))));
    m_path = m_dir.filePath(QStringLiteral("run/") + LocalStore::fileName());

    QStringList lines{header};
    for (int i = 0; i < newUsers; ++i) {
        m_reportIds << number("05", i);
        lines << m_reportIds.last() + QStringLiteral("\t新用户%1\tZC%1\t地址%1\t110.%1\t21.%1").arg(i);
    }
    m_report = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");

    for (int i = 0; i < newUsers; ++i)
        m_areaIds << number("06", i);
}

void TestFaultTable::areaImport() {
    // One server for every run of the area import, started here so that it idles only as long as a run takes: a
    // test that dies leaves it behind for no longer than that. Its rows in the order they are stored.
    QVERIFY(m_serverDir.isValid());
    TdsServer server(QFINDTESTDATA("tds/tds_server.py"), m_serverDir.path());
    QVector<ServerUser> users(newUsers);
    for (int i = 0; i < newUsers; ++i) {
        users[i].userid = m_areaIds.at(i);
        users[i].username = QStringLiteral("台区用户%1").arg(i);
        users[i].gongb = area;
        users[i].wz2 = QStringLiteral("110.4,21.2");
    }
    QVERIFY(server.setUsers(users));
    TdsServer::Options options;
    options.idleSeconds = 60;
    QVERIFY2(server.start(options), qPrintable(server.error()));
    QVERIFY(server.writeSettingsBeside(m_path, 5, 30));
    survive(Operation::Area);
}

void TestFaultTable::cleanupTestCase() {
    FaultyVfs::disarm();
    qInfo().noquote() << QStringLiteral("\noperation | call kind | calls | runs | held\n") + m_table.join(u'\n');
}

QStringList TestFaultTable::storedIds(bool* whole, std::optional<int>* goid) const {
    // Through SQLite's own VFS, not the one under test: the check mustn't count nor fail.
    QStringList ids;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db, SQLITE_OPEN_READWRITE, FaultyVfs::realName()) !=
        SQLITE_OK) {
        sqlite3_close(db);
        if (whole)
            *whole = false;
        return ids;
    }
    // The window may still be reading the users for its find, and a journal left behind is rolled back only once
    // that read lets go: waited for, as any other program would.
    sqlite3_busy_timeout(db, 2000);
    const auto each = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* q = nullptr;
        bool ok = sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK;
        int rc = SQLITE_DONE;
        while (ok && (rc = sqlite3_step(q)) == SQLITE_ROW)
            row(q);
        sqlite3_finalize(q);
        return ok && rc == SQLITE_DONE;
    };
    bool integrity = false;
    bool ok = each("PRAGMA integrity_check", [&](sqlite3_stmt* q) {
        integrity = qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), "ok") == 0;
    });
    ok = ok && each("SELECT userid FROM allusers ORDER BY id", [&](sqlite3_stmt* q) {
             ids << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
         });
    if (goid)
        ok = ok && each("SELECT goid FROM myconfig ORDER BY rowid LIMIT 1",
                        [&](sqlite3_stmt* q) { *goid = sqlite3_column_int(q, 0); });
    sqlite3_close(db);
    if (whole)
        *whole = ok && integrity;
    return ids;
}

void TestFaultTable::prepare(Operation op) const {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(m_path + QLatin1String(suffix));
    if (op != Operation::FirstStart)
        QVERIFY(QFile::copy(m_old, m_path));
}

TestFaultTable::Run TestFaultTable::run(Operation op, const FaultyVfs::Fault& fault,
                                        std::unique_ptr<MainWindow>& window, ScriptedDialogs& dialogs) {
    Run result;
    prepare(op);
    window = std::make_unique<MainWindow>(&dialogs, m_path);
    if (op != Operation::StartUp && op != Operation::FirstStart && !window->load())
        return {{QStringLiteral("the window did not start before the fault")}, false};
    QGuiApplication::clipboard()->clear();
    switch (op) {
    case Operation::ReportYes:
    case Operation::ReportNo:
        dialogs.answers = {op == Operation::ReportYes};
        QGuiApplication::clipboard()->setText(m_report);
        break;
    case Operation::Area:
        dialogs.inputs = {area, TdsServer::Options().password};
        dialogs.answers = {true};
        break;
    case Operation::Clearing:
        dialogs.answers = {true};
        break;
    default:
        break;
    }

    FaultyVfs::arm(fault);
    switch (op) {
    case Operation::ReportYes:
    case Operation::ReportNo:
        window->importCopiedReport();
        break;
    case Operation::Area:
        window->importFromAreaServer();
        break;
    case Operation::Clearing:
        window->clearAllCustomers();
        break;
    case Operation::Click:
        window->copyUserNumber(3);
        break;
    case Operation::StartUp:
    case Operation::FirstStart:
        result.loaded = window->load();
        break;
    }
    FaultyVfs::disarm();
    result.told = dialogs.told();
    return result;
}

// What went wrong in a run, looked at with the fault gone; empty when everything held.
QString TestFaultTable::judge(Operation op, const Run& run, const FaultyVfs::Fault& fault) {
    bool whole = false;
    std::optional<int> goid;
    const bool exists = QFileInfo::exists(m_path) && QFileInfo(m_path).size() > 0;
    const QStringList ids = exists ? storedIds(&whole, &goid) : QStringList();
    if (exists && !whole)
        return QStringLiteral("integrity_check is not ok");

    bool consistent = false;
    bool arrived = false;
    QStringList success;
    switch (op) {
    case Operation::ReportYes:
    case Operation::Area: {
        const QStringList& fresh = op == Operation::Area ? m_areaIds : m_reportIds;
        consistent = ids == m_oldIds || isPrefix(ids, fresh);
        arrived = ids == fresh;
        success = {op == Operation::Area ? Texts::areaDone(area, newUsers) : Texts::reportDone(newUsers)};
        break;
    }
    case Operation::ReportNo:
        consistent = ids.mid(0, oldUsers) == m_oldIds && isPrefix(ids.mid(oldUsers), m_reportIds);
        arrived = ids.size() == oldUsers + newUsers;
        success = {Texts::reportDone(newUsers)};
        break;
    case Operation::Clearing:
        consistent = ids == m_oldIds || ids.isEmpty();
        arrived = ids.isEmpty() && goid == 0;
        success = {Texts::cleared};
        break;
    case Operation::Click:
        consistent = ids == m_oldIds;
        arrived = goid == 3;
        break;
    case Operation::StartUp:
        consistent = ids == m_oldIds;
        arrived = run.loaded;
        break;
    case Operation::FirstStart:
        consistent = ids.isEmpty();
        arrived = run.loaded && exists;
        break;
    }
    const QString told = run.told.join(QStringLiteral(" | "));
    if (!consistent)
        return QStringLiteral("the customers are a mixture (%1 of them); told: %2").arg(ids.size()).arg(told);
    const bool succeeded = run.told == success && run.loaded;
    if (succeeded && !arrived)
        return QStringLiteral("success told, but not everything arrived (%1 customers)").arg(ids.size());
    if (!arrived && !namesAStoreFailure(run.told))
        return QStringLiteral("not everything arrived and no failure was named; told: %1").arg(told);
    if (ids != m_oldIds && op != Operation::FirstStart && told.contains(QStringLiteral("未被改动")))
        return QStringLiteral("the file changed, and the operator was told it was not: %1").arg(told);
    Q_UNUSED(fault);
    return {};
}

// The same window, the fault gone: it pages, copies and imports. A window that could not start is started again.
QString TestFaultTable::stillWorks(Operation op, const Run& run, std::unique_ptr<MainWindow>& window,
                                   ScriptedDialogs& dialogs) {
    dialogs.shown.clear();
    if (!run.loaded) {
        window = std::make_unique<MainWindow>(&dialogs, m_path);
        if (!window->load())
            return QStringLiteral("the window does not start again: ") + dialogs.told().join(u'|');
    }
    const QStringList ids = storedIds();
    window->showPage(QStringLiteral("0"));
    window->showPage(QStringLiteral("1"));
    if (!ids.isEmpty()) {
        QGuiApplication::clipboard()->clear();
        window->copyUserNumber(0);
        if (QGuiApplication::clipboard()->text() != ids.first())
            return QStringLiteral("the first slot copies \"%1\", not %2")
                .arg(QGuiApplication::clipboard()->text(), ids.first());
    }
    dialogs.answers = {false};
    QGuiApplication::clipboard()->setText(header + QStringLiteral("\r\n0700000001\t后来一\tZ1\t址一\t110.1\t21.1\r\n"
                                                                  "0700000002\t后来二\tZ2\t址二\t110.2\t21.2\r\n"));
    window->importCopiedReport();
    const QStringList after = storedIds();
    if (dialogs.told() != QStringList{Texts::reportDone(2)} || after.mid(0, ids.size()) != ids ||
        after.mid(ids.size()) != QStringList{QStringLiteral("0700000001"), QStringLiteral("0700000002")})
        return QStringLiteral("a later import went wrong: ") + dialogs.told().join(u'|');
    Q_UNUSED(op);
    return {};
}

void TestFaultTable::survive(Operation op) {
    QElapsedTimer clock;
    clock.start();

    // Once without a fault, to count the calls of each kind; the run must itself succeed and hold.
    long long counts[FaultyVfs::kinds] = {};
    {
        ScriptedDialogs dialogs;
        std::unique_ptr<MainWindow> window;
        const Run plain = run(op, {}, window, dialogs);
        for (int k = 0; k < FaultyVfs::kinds; ++k)
            counts[k] = FaultyVfs::calls(Call(k));
        QCOMPARE(judge(op, plain, {}), QString());
        QCOMPARE(FaultyVfs::failed(), 0LL);
    }

    QStringList problems;
    for (const Variant& v : variants) {
        const long long count = counts[int(v.call)];
        int runs = 0;
        int held = 0;
        QElapsedTimer variantClock;
        variantClock.start();
        for (const long long n : spread(count, m_runsPerKind)) {
            const FaultyVfs::Fault fault{v.call, n, v.error, v.lasting};
            ScriptedDialogs dialogs;
            std::unique_ptr<MainWindow> window;
            const Run r = run(op, fault, window, dialogs);
            QString problem = judge(op, r, fault);
            if (problem.isEmpty())
                problem = stillWorks(op, r, window, dialogs);
            ++runs;
            if (problem.isEmpty())
                ++held;
            else if (problems.size() < 20)
                problems << QStringLiteral("%1, %2 #%3: %4")
                                .arg(QLatin1String(operationName(op)), QLatin1String(v.name))
                                .arg(n)
                                .arg(problem);
        }
        m_table << QStringLiteral("%1 | %2 | calls %3 | runs %4 | held %5 | %6 s")
                       .arg(QLatin1String(operationName(op)), QLatin1String(v.name))
                       .arg(count)
                       .arg(runs)
                       .arg(held)
                       .arg(variantClock.elapsed() / 1000.0);
    }
    m_table << QStringLiteral("%1: %2 s").arg(QLatin1String(operationName(op))).arg(clock.elapsed() / 1000.0);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

QTEST_MAIN(TestFaultTable)
#include "tst_faulttable.moc"
