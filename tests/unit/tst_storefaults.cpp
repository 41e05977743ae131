// SPDX-License-Identifier: GPL-3.0-or-later

// The store meeting a disk or a system that fails one call: the writer's groups survive a one-off fault, a disk that
// stays full leaves the first lines in order, a read that fails is not called damage, and every failure can be read
// in the log when the operator's report needs it.

#include "common/Clipboard.h"
#include "common/ImportWindow.h"
#include "common/Texts.h"
#include "import/ReportImport.h"
#include "store/LocalStore.h"
#include "store/Sqlite.h"
#include "store/UserWriter.h"
#include "support/FaultyVfs.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFile.h"
#include "support/StoredUsers.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using FaultyVfs::Call;

namespace {

constexpr int lines = 3000;

UserWrite line(int i) {
    return StoredUsers::numbered(i);
}

QStringList expectedIds(int count) {
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids << line(i).userNumber;
    return ids;
}

bool isPrefix(const QStringList& part, const QStringList& whole) {
    return part.size() <= whole.size() && part == whole.mid(0, part.size());
}

QStringList storedIds(const QString& path) {
    return StoreFile::rowsOf(path, "SELECT userid FROM allusers ORDER BY id");
}

// A report long enough that its log is folded beside it, its user numbers 08<i>.
constexpr int longReportLines = 12000;
QString longReport() {
    QStringList lines{QStringLiteral("用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度")};
    for (int i = 0; i < longReportLines; ++i)
        lines << QStringLiteral("08%1\t名%1\tZ%1\t址%1\t110.%1\t21.%1").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}

// Writes the lines through a connection on the faulty VFS with the fault armed, and says what the writer counted.
struct Written {
    qint64 written = 0;
    qint64 notStored = 0;
    bool stopped = false;
    StoreFailure failure = StoreFailure::None;
};

// How the lines reach the writer: one by one (as a report import writes them), or in batches (as the queued writer of
// an area import hands them on), where new users go into the table several to a statement. In batches the cache is
// kept small, so that pages are written while those statements run too, and a fault can strike there.
enum class Lines { OneByOne, Batched };

Written writeAll(const QString& path, const FaultyVfs::Fault& fault, Lines how = Lines::OneByOne) {
    Written result;
    Sqlite::Connection db(path, Sqlite::Connection::Open::Existing, LocalStore::busyTimeoutMs, FaultyVfs::name);
    if (how == Lines::Batched)
        db.exec("PRAGMA cache_size = 10");
    UserWriter writer(db);
    FaultyVfs::arm(fault);
    if (how == Lines::OneByOne) {
        for (int i = 0; i < lines; ++i)
            writer.write(line(i));
    } else {
        const auto view = [](const std::optional<QString>& text) {
            return text ? std::optional<QStringView>(*text) : std::nullopt;
        };
        std::vector<UserWrite> batch;
        std::vector<UserWriteView> views;
        for (int i = 0; i < lines; ++i) {
            batch.push_back(line(i));
            if (batch.size() < 256 && i + 1 < lines)
                continue;
            for (const UserWrite& u : batch)
                views.push_back({u.userNumber,
                                 {view(u.name), view(u.assetNumber), view(u.longitude), view(u.latitude),
                                  view(u.address), view(u.rawPosition)}});
            writer.writeAll(views);
            views.clear();
            batch.clear();
        }
    }
    writer.finish();
    FaultyVfs::disarm();
    return {writer.written(), writer.notStored(), writer.stopped(), writer.lastFailure()};
}

// The report on the clipboard, nothing shown.
class ImportOnly final : public ImportWindow, public Clipboard {
public:
    explicit ImportOnly(QString text)
        : m_text(std::move(text)) {}
    QString text() override { return m_text; }
    void setText(const QString& text) override { m_text = text; }
    void setTitle(const QString&) override {}
    void showPage(const QString&) override {}

private:
    QString m_text;
};

// A report of 2,000 new customers imported with Yes to "delete all first" over a file of 1,000, each run on a copy.
struct ReportRun {
    QString seeded;
    QTemporaryDir& dir;
    int& counter;
    QStringList old, fresh;
    QString text;

    ReportRun(QString seededPath, QTemporaryDir& folder, int& runs)
        : seeded(std::move(seededPath))
        , dir(folder)
        , counter(runs) {
        old = seeded.isEmpty() ? QStringList() : storedIds(seeded);
        QStringList lines{QStringLiteral("用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度")};
        for (int i = 0; i < 2000; ++i) {
            fresh << QStringLiteral("05%1").arg(i);
            lines << QStringLiteral("05%1\t新%1\tZ%1\t址%1\t110.%1\t21.%1").arg(i);
        }
        text = lines.join(QStringLiteral("\r\n"));
    }
    bool ok() const { return old.size() == 1000; }

    // What the operator was told; the customers afterwards in *ids.
    QStringList run(const FaultyVfs::Fault& fault, QStringList* ids) {
        const QString path = dir.filePath(QStringLiteral("s%1.mdb").arg(++counter));
        QFile::copy(seeded, path);
        ScriptedDialogs dialogs;
        dialogs.answers = {true};
        ImportOnly window(text);
        FaultyVfs::arm(fault);
        ReportImport(dialogs, window, window, path).run();
        FaultyVfs::disarm();
        *ids = storedIds(path);
        return dialogs.told();
    }
};

// Messages logged under a category while the object lives.
class LogCatcher {
public:
    LogCatcher() {
        s_caught.clear();
        m_previous = qInstallMessageHandler(&LogCatcher::handle);
    }
    ~LogCatcher() { qInstallMessageHandler(m_previous); }
    LogCatcher(const LogCatcher&) = delete;
    LogCatcher& operator=(const LogCatcher&) = delete;
    QStringList of(const char* category) const {
        QStringList texts;
        for (const auto& [c, text] : s_caught)
            if (c == category)
                texts << text;
        return texts;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        s_caught.append({QByteArray(context.category ? context.category : ""), text});
    }
    static inline QList<std::pair<QByteArray, QString>> s_caught;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class TestStoreFaults : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_run = 0;
    QString freshStore(int users = 0) {
        const QString path = m_dir.filePath(QStringLiteral("s%1.mdb").arg(++m_run));
        LocalStore store(path);
        if (!store.isOpen())
            return {};
        if (users > 0 && !StoredUsers::add(path, users, StoredUsers::meter))
            return {};
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // The default too: the report import opens the file the program's way.
        QVERIFY(FaultyVfs::install(true));
    }

    // One write or sync that fails while a group commits (or while a line is written) costs nothing: the group is
    // written again, and every line arrives in order.
    void oneOffFaultCostsNoGroup_data() {
        QTest::addColumn<Call>("call");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("where"); // per mille of the calls of that kind in a run without a fault
        QTest::addColumn<Lines>("how");
        for (const Lines how : {Lines::OneByOne, Lines::Batched}) {
            const char* const way = how == Lines::Batched ? "batched" : "one by one";
            QTest::addRow("write, early, %s", way) << Call::Write << SQLITE_IOERR_WRITE << 100 << how;
            QTest::addRow("write, middle, %s", way) << Call::Write << SQLITE_IOERR_WRITE << 500 << how;
            QTest::addRow("write, last, %s", way) << Call::Write << SQLITE_IOERR_WRITE << 1000 << how;
            QTest::addRow("full once, middle, %s", way) << Call::Write << SQLITE_FULL << 500 << how;
            QTest::addRow("sync, middle, %s", way) << Call::Sync << SQLITE_IOERR_FSYNC << 500 << how;
            QTest::addRow("sync, last, %s", way) << Call::Sync << SQLITE_IOERR_FSYNC << 1000 << how;
            QTest::addRow("journal open, middle, %s", way) << Call::OpenJournal << SQLITE_CANTOPEN << 500 << how;
            QTest::addRow("lock, middle, %s", way) << Call::Lock << SQLITE_IOERR_LOCK << 500 << how;
        }
    }
    void oneOffFaultCostsNoGroup() {
        QFETCH(Call, call);
        QFETCH(int, error);
        QFETCH(int, where);
        QFETCH(Lines, how);
        const QString counted = freshStore();
        QVERIFY(!counted.isEmpty());
        const Written plain = writeAll(counted, {}, how);
        QCOMPARE(plain.written, lines);
        const long long calls = FaultyVfs::calls(call);
        QVERIFY2(calls >= 3, qPrintable(QString::number(calls)));

        const QString path = freshStore();
        const long long nth = std::max(1LL, calls * where / 1000);
        const Written faulty = writeAll(path, {call, nth, error, false}, how);
        QCOMPARE(FaultyVfs::failed(), 1LL);
        QCOMPARE(storedIds(path), expectedIds(lines));
        QCOMPARE(faulty.written, lines);
        QCOMPARE(faulty.notStored, 0);
        QVERIFY(!faulty.stopped);
        QCOMPARE(StoreFile::rowsOf(path, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
    }

    // A disk that stays full from some write on: the file keeps the lines before, in order, and the writer says it
    // stopped, counting the rest as not stored.
    void diskThatStaysFullKeepsAPrefix_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<Lines>("how");
        for (const Lines how : {Lines::OneByOne, Lines::Batched})
            for (const int where : {1, 250, 500, 999})
                QTest::addRow("from %d per mille, %s", where, how == Lines::Batched ? "batched" : "one by one")
                    << where << how;
    }
    void diskThatStaysFullKeepsAPrefix() {
        QFETCH(int, where);
        QFETCH(Lines, how);
        const QString counted = freshStore();
        writeAll(counted, {}, how);
        const long long writes = FaultyVfs::calls(Call::Write);

        const QString path = freshStore();
        const Written full =
            writeAll(path, {Call::Write, std::max(1LL, writes * where / 1000), SQLITE_FULL, true}, how);
        const QStringList ids = storedIds(path);
        QVERIFY(ids.size() < lines);
        QCOMPARE(ids, expectedIds(int(ids.size())));
        QCOMPARE(full.written, ids.size());
        QCOMPARE(full.notStored, lines - ids.size());
        QVERIFY(full.stopped);
        QCOMPARE(full.failure, StoreFailure::DiskFull);
        QCOMPARE(StoreFile::rowsOf(path, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
    }

    // The same disk in a report import: the operator hears that it stopped, how many lines are in and why, and
    // nothing that reads as a finished import.
    void reportImportOnAFullDiskSaysWhereItStopped() {
        ReportRun report(freshStore(1000), m_dir, m_run);
        QVERIFY(report.ok());
        QStringList ids;
        QCOMPARE(report.run({}, &ids), QStringList{Texts::reportDone(2000)});
        const long long writes = FaultyVfs::calls(Call::Write);
        // Full from some write on, at points through the import: where part of the report is in, the message says
        // so; at least one of them is such a point.
        int partial = 0;
        for (long long nth = writes / 4; nth <= writes; nth += std::max(1LL, writes / 20)) {
            const QStringList told = report.run({Call::Write, nth, SQLITE_FULL, true}, &ids);
            if (ids == report.old)
                continue; // full before the deletion was in
            QCOMPARE(ids, report.fresh.mid(0, ids.size()));
            if (ids.isEmpty() || ids.size() == 2000)
                continue;
            ++partial;
            QCOMPARE(told, QStringList{Texts::reportStoppedByStore(2000, ids.size(), 2000 - ids.size()) +
                                       Texts::storeDiskFull});
        }
        QVERIFY(partial > 0);
    }

    // A disk that stops syncing, from any sync of an import on: the operator is never told a plain success. From the
    // fold at the end on, the lines are in the file but the message says they may not be on the disk.
    void diskThatStopsSyncingIsNeverASuccess() {
        ReportRun report(freshStore(1000), m_dir, m_run);
        QVERIFY(report.ok());
        QStringList ids;
        QCOMPARE(report.run({}, &ids), QStringList{Texts::reportDone(2000)});
        const long long syncs = FaultyVfs::calls(Call::Sync);
        QVERIFY(syncs > 2);
        int notSynced = 0;
        for (long long nth = 1; nth <= syncs; ++nth) {
            const QStringList told = report.run({Call::Sync, nth, SQLITE_IOERR_FSYNC, true}, &ids);
            const QString run =
                QStringLiteral("syncs failing from the %1th of %2 on: %3").arg(nth).arg(syncs).arg(told.join(u' '));
            QVERIFY2(told.size() == 1 && told.first() != Texts::reportDone(2000), qPrintable(run));
            if (ids == report.fresh && told.first().contains(Texts::storeNotSynced)) {
                QVERIFY2(told.first().startsWith(Texts::reportDone(2000)), qPrintable(run));
                ++notSynced;
            }
        }
        QVERIFY(notSynced > 0);
    }

    // A reader that keeps the file open while an import ends (the window reading for its find, another copy of the
    // program) keeps the write-ahead log from being folded back in. The customers the import stored are on the disk
    // all the same when it returns, and they are there once the reader is gone.
    void importIsOnDiskWhenItsLogCannotBeFolded() {
        const QString path = freshStore();
        QVERIFY(!path.isEmpty());
        QStringList lines{QStringLiteral("用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度")};
        for (int i = 0; i < 2500; ++i)
            lines << QStringLiteral("07%1\t名%1\tZ%1\t址%1\t110.%1\t21.%1").arg(i);
        StoreFile::Connection reader(path);
        QStringList seen;
        ReportImport::Result result;
        {
            LocalStore store(path);
            result = ReportImport::store(store, lines.join(QStringLiteral("\r\n")),
                                         [&](qint64 line, qint64, const ReportText::Values&) {
                                             // Read once the log is on: the reader then holds it until it closes.
                                             if (line == 1200)
                                                 seen = reader.rows("SELECT count(*) FROM allusers").value(0);
                                         });
            QCOMPARE(result.notStored, 0);
            QVERIFY(!seen.isEmpty());
            QCOMPARE(reader.rows("PRAGMA journal_mode").value(0), QStringList{QStringLiteral("wal")});
            const std::vector<std::string> unsynced = FaultyVfs::unsyncedFiles();
            QVERIFY2(unsynced.empty(), unsynced.empty() ? "" : unsynced.front().c_str());
        }
        QCOMPARE(reader.rows("SELECT count(*) FROM allusers").value(0), QStringList{QStringLiteral("2500")});
    }

    // A long import has its log folded into the file as it goes, beside it, not all at the end, and another program
    // (the window) reads the file meanwhile. The connection that folds it is gone by the end: the last fold still
    // takes the log away, and the customers are on the disk, whole, when the import returns.
    void longImportIsFoldedAsItGoes() {
        const QString path = freshStore();
        QVERIFY(!path.isEmpty());
        const qint64 sizeBefore = QFileInfo(path).size();
        qint64 sizeAtLastLine = -1;
        qint64 seenAt6000 = -1;
        {
            LocalStore store(path);
            const ReportImport::Result result =
                ReportImport::store(store, longReport(), [&](qint64 line, qint64 all, const ReportText::Values&) {
                    if (line == 6000) {
                        // Every group before the one in hand, which holds fewer than 1000 lines.
                        StoreFile::Connection reader(path);
                        seenAt6000 = reader.rows("SELECT count(*) FROM allusers").value(0).value(0).toLongLong();
                    }
                    if (line != all)
                        return;
                    // Held here, the import writes nothing more: only a fold can make the file grow meanwhile.
                    QElapsedTimer waited;
                    waited.start();
                    while (QFileInfo(path).size() == sizeBefore && waited.elapsed() < 3000)
                        QThread::msleep(5);
                    sizeAtLastLine = QFileInfo(path).size();
                });
            QCOMPARE(result.notStored, 0);
            QVERIFY(!result.stopped);
            QVERIFY(sizeAtLastLine > sizeBefore);
            QVERIFY2(seenAt6000 > 5000 && seenAt6000 <= 6000, qPrintable(QString::number(seenAt6000)));
            QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
            const std::vector<std::string> unsynced = FaultyVfs::unsyncedFiles();
            QVERIFY2(unsynced.empty(), unsynced.empty() ? "" : unsynced.front().c_str());
        }
        QCOMPARE(StoreFile::rowsOf(path, "PRAGMA journal_mode"), QStringList{QStringLiteral("delete")});
        QCOMPARE(StoreFile::rowsOf(path, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        QCOMPARE(storedIds(path).size(), longReportLines);
        QCOMPARE(storedIds(path).constLast(), QStringLiteral("08%1").arg(longReportLines - 1));
    }

    // A sync that fails once, wherever it falls in a long import (switching to the log, a fold beside it, the last
    // fold, switching back) costs no line, and the file stays whole with every customer in it.
    void syncThatFailsInALongImportCostsNothing() {
        const QString clean = freshStore();
        QVERIFY(!clean.isEmpty());
        const QString text = longReport();
        {
            LocalStore store(clean);
            FaultyVfs::arm();
            QCOMPARE(ReportImport::store(store, text).notStored, 0);
            FaultyVfs::disarm();
        }
        const long long syncs = FaultyVfs::calls(Call::Sync);
        QVERIFY(syncs > 8); // the folds beside the import sync too
        int runs = 0;
        long long hit = 0;
        for (long long nth = 1; nth <= syncs; nth += std::max(1LL, syncs / 12), ++runs) {
            const QString path = freshStore();
            QVERIFY(!path.isEmpty());
            ReportImport::Result result;
            {
                LocalStore store(path);
                FaultyVfs::arm({Call::Sync, nth, SQLITE_IOERR_FSYNC});
                result = ReportImport::store(store, text);
                FaultyVfs::disarm();
            }
            // The folds run beside the import, so how many syncs a run makes varies a little from run to run.
            hit += FaultyVfs::failed();
            QCOMPARE(result.notStored, 0);
            QCOMPARE(StoreFile::rowsOf(path, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
            QCOMPARE(storedIds(path).size(), longReportLines);
        }
        QVERIFY2(hit >= runs / 2, qPrintable(QStringLiteral("%1 of %2 runs met the fault").arg(hit).arg(runs)));
    }

    // The saved position goes to the disk with the lines, in the sync that ends the import: the whole command waits
    // for the disk no more often than storing the lines alone does.
    void positionIsSavedWithTheLines() {
        const QString text = QStringLiteral("用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度\r\n"
                                            "U1\t名\tA1\t址\t113.123456\t23.123456\r\n"
                                            "U2\t名\tA2\t址\t113.654321\t23.654321\r\n");
        const QString alone = freshStore();
        const QString whole = freshStore();
        QVERIFY(!alone.isEmpty() && !whole.isEmpty());
        {
            LocalStore store(alone);
            FaultyVfs::arm();
            QCOMPARE(ReportImport::store(store, text).notStored, 0);
            FaultyVfs::disarm();
        }
        const long long linesAlone = FaultyVfs::calls(Call::Sync);
        ScriptedDialogs dialogs;
        ImportOnly window(text);
        FaultyVfs::arm();
        ReportImport(dialogs, window, window, whole).run();
        FaultyVfs::disarm();
        QCOMPARE(dialogs.told(), QStringList{Texts::reportDone(2)});
        QVERIFY(linesAlone > 0);
        QCOMPARE(FaultyVfs::calls(Call::Sync), linesAlone);
        QCOMPARE(StoreFile::rowsOf(whole, "SELECT gopage, goid FROM myconfig"), QStringList{QStringLiteral("1|0")});
        QCOMPARE(storedIds(whole), (QStringList{QStringLiteral("U1"), QStringLiteral("U2")}));
    }

    // A read cut short hands SQLite a page of zeros, which it takes for damage. Looked at again the file is whole:
    // the operator hears of a read that failed. A file that really is damaged is still called so.
    void readThatFailsIsNotDamage() {
        const QString path = freshStore(1000);
        QVERIFY(!path.isEmpty());
        {
            Sqlite::Connection db(path, Sqlite::Connection::Open::Existing, 0, FaultyVfs::name);
            FaultyVfs::arm({Call::Read, 3, SQLITE_IOERR_SHORT_READ, false});
            Sqlite::Statement all(db, "SELECT count(wz), count(username) FROM allusers");
            const bool read = all.isValid() && all.next();
            FaultyVfs::disarm();
            QCOMPARE(FaultyVfs::failed(), 1LL);
            QVERIFY(!read);
            QCOMPARE(db.failure(), StoreFailure::Damaged); // what SQLite said
            QCOMPARE(db.explainFailure(), StoreFailure::ReadWriteFailed);
        }
        {
            // Rubbish over the pages after the first: the schema reads, the users don't.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(4096 * 2));
            QVERIFY(file.write(QByteArray(4096 * 4, '\x5a')) == 4096 * 4);
            file.close();
            Sqlite::Connection db(path, Sqlite::Connection::Open::Existing, 0);
            Sqlite::Statement all(db, "SELECT count(wz), count(username) FROM allusers");
            QVERIFY(!(all.isValid() && all.next()));
            QCOMPARE(db.explainFailure(), StoreFailure::Damaged);
        }
    }

    // The old users were deleted on the operator's Yes, then one read failed, at each point in turn: the message
    // never says that the file was left as it was, and never a success unless every line arrived.
    void changedFileIsNeverCalledUnchanged() {
        ReportRun report(freshStore(1000), m_dir, m_run);
        QVERIFY(report.ok());
        const QStringList& old = report.old;
        const QStringList& fresh = report.fresh;
        const auto import = [&](const FaultyVfs::Fault& fault, QStringList* ids) { return report.run(fault, ids); };
        QStringList ids;
        QCOMPARE(import({}, &ids), QStringList{Texts::reportDone(2000)});
        const long long reads = FaultyVfs::calls(Call::Read);
        QVERIFY(reads > 10);
        for (const int error : {SQLITE_IOERR_SHORT_READ, SQLITE_IOERR_READ}) {
            for (long long nth = 1; nth <= reads; ++nth) {
                const QString told = import({Call::Read, nth, error, false}, &ids).join(u' ');
                const QString run = QStringLiteral("read %1 failed with %2, %4 stored: %3")
                                        .arg(nth)
                                        .arg(error)
                                        .arg(told)
                                        .arg(ids.size());
                QVERIFY2(ids == old || isPrefix(ids, fresh), qPrintable(run));
                QVERIFY2(ids == old || !told.contains(QStringLiteral("未被改动")), qPrintable(run));
                QVERIFY2(ids == fresh || told != Texts::reportDone(2000), qPrintable(run));
            }
        }
    }

    // Every SQLite failure is logged with SQLite's words and the extended code, under marvolen.store, and only when
    // a rule turns the category on.
    void failuresAreLoggedWhenTurnedOn() {
        const QString path = freshStore();
        QVERIFY(StoreFile::execOn(path, "CREATE TRIGGER refuse BEFORE INSERT ON allusers "
                                        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
        const auto failOnce = [&] {
            Sqlite::Connection db(path, Sqlite::Connection::Open::Existing, 0);
            QVERIFY(!db.exec("INSERT INTO allusers (userid) VALUES ('x')"));
            QCOMPARE(db.lastFailureCode(), SQLITE_CONSTRAINT_TRIGGER);
        };
        {
            LogCatcher log;
            failOnce();
            QVERIFY(log.of("marvolen.store").isEmpty());
        }
        QLoggingCategory::setFilterRules(QStringLiteral("marvolen.store.warning=true"));
        {
            LogCatcher log;
            failOnce();
            const QStringList lines = log.of("marvolen.store");
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains(QString::number(SQLITE_CONSTRAINT_TRIGGER)), qPrintable(lines.first()));
            QVERIFY2(lines.first().contains(QStringLiteral("refused by the test")), qPrintable(lines.first()));
        }
        QLoggingCategory::setFilterRules(QString());
    }
};

QTEST_GUILESS_MAIN(TestStoreFaults)
#include "tst_storefaults.moc"
