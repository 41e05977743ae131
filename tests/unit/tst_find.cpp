// SPDX-License-Identifier: GPL-3.0-or-later

// Finding a customer on a real database file: what matches, the order of the search and its wrap-round, and a file
// changed between two finds.
#include "store/LocalStore.h"
#include "store/UserWriter.h"
#include "support/CommitBetween.h"
#include "support/FileChecks.h"
#include "support/StoreFile.h"
#include "view/CustomerFinder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <limits>
#include <sys/stat.h>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// Position in id order: user number, name, asset number, address (the longitude and latitude are never searched).
const QList<QStringList> users{
    {u"0300000001"_s, u"张三"_s, u"ZC-Abc"_s, u"湛江市人民路1号"_s},
    {u"0300000002"_s, u"O'Neil"_s, u"ZC-002"_s, u"霞山区100%_路"_s},
    {u"0300000003"_s, u"李四"_s, u"zc-xyz"_s, u"赤坎区中山路３号"_s},
    {u"AB-77"_s, u"王五"_s, u"ＺＣ１２３"_s, u"麻章区"_s},
    {u"0300000005"_s, u"赵六"_s, u"ZC-005"_s, u"湛江市人民路5号"_s},
};

// A find and the position it must give (-1: none).
struct ExpectedFind {
    QString text;
    qsizetype after;
    qsizetype found;
};

} // namespace

class TestFind : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

    static constexpr qsizetype sharesUsers = 4000;
    // A copy of the store with users 1..4000, user i under the id that `id` gives for it (by default 1, 3, 4, 6, 7,
    // 9, ... 6000).
    QString sharesFile(const QString& name, const QByteArray& id = "i * 3 / 2") {
        const QString path = m_dir.filePath(name);
        const QByteArray fill = "DELETE FROM allusers; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < 4000) INSERT INTO allusers (id, userid, username, bnumber, gongb) SELECT " +
                                id +
                                ", printf('03%08d', i), printf('用户%d号', i), printf('ZC%d', i), "
                                "printf('广东省某市某路%d号', i) FROM n";
        if (!QFile::copy(m_path, path) || !StoreFile::execOn(path, fill.constData()))
            return {};
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(u"configthis.mdb"_s);
        LocalStore store(m_path);
        UserWriter writer(store);
        for (const QStringList& u : users)
            QVERIFY(writer.write(UserWrite{u[0], u[1], u[2], u"110.1"_s, u"21.2"_s, u[3], {}}));
        QVERIFY(writer.finish());
    }

    void matching_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("after");
        QTest::addColumn<qsizetype>("found"); // -1: no match
        QTest::newRow("user number") << u"0300000003"_s << qsizetype(-1) << qsizetype(2);
        QTest::newRow("part of a name") << u"四"_s << qsizetype(-1) << qsizetype(2);
        QTest::newRow("asset number, Latin case ignored") << u"zc-ABC"_s << qsizetype(-1) << qsizetype(0);
        QTest::newRow("address") << u"人民路"_s << qsizetype(-1) << qsizetype(0);
        QTest::newRow("half-width digits find full-width ones") << u"中山路3"_s << qsizetype(-1) << qsizetype(2);
        QTest::newRow("full-width text finds half-width") << u"ＺＣ－００５"_s << qsizetype(-1) << qsizetype(4);
        QTest::newRow("full-width letters and digits") << u"ｚｃ-００５"_s << qsizetype(-1) << qsizetype(4);
        QTest::newRow("full-width stored, half-width typed") << u"zc12"_s << qsizetype(-1) << qsizetype(3);
        QTest::newRow("apostrophe") << u"O'n"_s << qsizetype(-1) << qsizetype(1);
        QTest::newRow("percent and underscore are literal") << u"100%_"_s << qsizetype(-1) << qsizetype(1);
        QTest::newRow("a lone percent") << u"%"_s << qsizetype(-1) << qsizetype(1);
        QTest::newRow("an underscore matches no other character") << u"ZC_0"_s << qsizetype(-1) << qsizetype(-1);
        QTest::newRow("no text runs from one field into the next") << u"0001张"_s << qsizetype(-1) << qsizetype(-1);
        QTest::newRow("longitude is not searched") << u"110.1"_s << qsizetype(-1) << qsizetype(-1);
        QTest::newRow("nothing") << u"不存在"_s << qsizetype(-1) << qsizetype(-1);
        QTest::newRow("empty text") << QString() << qsizetype(-1) << qsizetype(-1);
        QTest::newRow("after the highlighted user") << u"人民路"_s << qsizetype(0) << qsizetype(4);
        QTest::newRow("round to the first") << u"人民路"_s << qsizetype(4) << qsizetype(0);
        QTest::newRow("the highlighted user itself comes last") << u"王五"_s << qsizetype(3) << qsizetype(3);
        QTest::newRow("after the last user") << u"张三"_s << qsizetype(4) << qsizetype(0);
    }
    void matching() {
        QFETCH(QString, text);
        QFETCH(qsizetype, after);
        QFETCH(qsizetype, found);
        CustomerFinder finder(m_path);
        const CustomerFinder::Result result = finder.findNext(text, after);
        QCOMPARE(result.storeFailure, QString());
        QCOMPARE(result.position.value_or(-1), found);
    }

    // A finder keeps what it read while the file is unchanged, and reads it again once another program (or this
    // one) has changed it.
    void changedFileIsReadAgain() {
        CustomerFinder finder(m_path);
        QVERIFY(!finder.findNext(u"新来的"_s, -1).position);
        QVERIFY(StoreFile::execOn(m_path, "INSERT INTO allusers (userid, username) VALUES ('0300000009', '新来的')"));
        QCOMPARE(finder.findNext(u"新来的"_s, -1).position.value_or(-1), qsizetype(5));
        QVERIFY(StoreFile::execOn(m_path, "DELETE FROM allusers WHERE userid = '0300000009'"));
        QVERIFY(!finder.findNext(u"新来的"_s, -1).position);
    }

    // Another program moves a name from one customer to another in a way the finder's look at the file can't see:
    // with a write-ahead log (SQLite's change counter stands still), the same size, the times set back. A find
    // gives the customer that holds the text now; a text that nobody holds any more is found nowhere.
    void matchIsCheckedAgainstTheFile() {
        const QString path = m_dir.filePath(u"unseen.mdb"_s);
        QVERIFY(QFile::copy(m_path, path));
        // A gap in the ids: the user at a position is found by stepping, not by its id.
        QVERIFY(StoreFile::execOn(path, "PRAGMA journal_mode = WAL; DELETE FROM allusers WHERE id = 2"));
        CustomerFinder finder(path);
        QCOMPARE(finder.findNext(u"张三"_s, -1).position.value_or(-1), qsizetype(0));
        QCOMPARE(finder.findNext(u"王五"_s, -1).position.value_or(-1), qsizetype(2));

        struct stat before {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &before), 0);
        QVERIFY(StoreFile::execOn(path, "UPDATE allusers SET username = CASE id WHEN 1 THEN '李三' ELSE '张三' END "
                                        "WHERE id IN (1, 4)"));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        struct stat after {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(after.st_size, before.st_size);
        QVERIFY(!QFile::exists(path + u"-wal"_s));

        QCOMPARE(finder.findNext(u"张三"_s, -1).position.value_or(-1), qsizetype(2));
        QVERIFY(!finder.findNext(u"王五"_s, -1).position);
    }

    // The program's own click saves the slot without the users being read again; a commit of another program that
    // lands while that click waits for the file is not taken for the program's own: a text it brought is found.
    void ownWriteKeepsWhatWasReadAndNoMore() {
        const QString path = m_dir.filePath(u"own.mdb"_s);
        QVERIFY(QFile::copy(m_path, path));
        CustomerFinder finder(path);
        QCOMPARE(finder.findNext(u"张三"_s, -1).position.value_or(-1), qsizetype(0));
        const auto saveSlot = [&](int slot) {
            LocalStore store(path);
            return finder.keepThrough(store, [&] { return store.saveSlot(slot); });
        };
        {
            // Reading every user's fields is the one statement that names them all in id order.
            CommitBetween::Hook reads(path, {}, "WHERE marvolen_index_user(", 0);
            QVERIFY(saveSlot(3));
            QVERIFY(saveSlot(3)); // the same value again is a commit all the same
            QCOMPARE(finder.findNext(u"张三"_s, -1).position.value_or(-1), qsizetype(0));
            QCOMPARE(reads.seen(), 0);
        }

        std::promise<bool> holding;
        std::thread other([&] {
            StoreFile::Connection db(path);
            const bool began = db.exec("BEGIN IMMEDIATE") &&
                               db.exec("UPDATE allusers SET username = '新来的' WHERE userid = '0300000002'");
            holding.set_value(began);
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // well within the store's busy timeout
            db.exec(began ? "COMMIT" : "ROLLBACK");
        });
        const bool began = holding.get_future().get();
        const bool saved = saveSlot(4);
        other.join();
        QVERIFY(began);
        QVERIFY(saved);
        QCOMPARE(StoreFile::scalar(path, "SELECT goid FROM myconfig"), 4);
        QCOMPARE(finder.findNext(u"新来的"_s, -1).position.value_or(-1), qsizetype(1));
    }

    // Another program, at the moment the fields are being read: with a write-ahead log its change lands beside the
    // read (which sees the file as it was when it began); without one the read's lock refuses it. Either way the
    // find after it gives the file as it is now.
    void changeByAnotherProgramWhileReading_data() {
        QTest::addColumn<bool>("log");
        QTest::newRow("rollback journal") << false;
        QTest::newRow("write-ahead log") << true;
    }
    void changeByAnotherProgramWhileReading() {
        QFETCH(bool, log);
        const QString path = m_dir.filePath(log ? u"reading-wal.mdb"_s : u"reading.mdb"_s);
        QVERIFY(QFile::copy(m_path, path));
        if (log)
            QVERIFY(StoreFile::execOn(path, "PRAGMA journal_mode = WAL"));
        const char* rename = "UPDATE allusers SET username = '新来的' WHERE userid = '0300000002'";
        CommitBetween::Hook hook(path, rename, "WHERE marvolen_index_user(", 1);
        CustomerFinder finder(path);
        finder.readAhead();
        const CustomerFinder::Result found = finder.findNext(u"新来的"_s, -1);
        QVERIFY(hook.ran());
        QCOMPARE(hook.result() == SQLITE_OK, log);
        if (!log)
            QVERIFY(StoreFile::execOn(path, rename));
        QCOMPARE(found.storeFailure, QString());
        QCOMPARE(finder.findNext(u"新来的"_s, -1).position.value_or(-1), qsizetype(1));
        QCOMPARE(finder.findNext(u"O'Neil"_s, -1).position.value_or(-1), qsizetype(-1));
    }

    // A find that comes while the fields are read ahead waits for that read rather than making its own; finds after
    // it, and the program's own saving of a slot, read nothing again.
    void findWaitsForTheReadAhead() {
        const QString path = m_dir.filePath(u"ahead.mdb"_s);
        QVERIFY(QFile::copy(m_path, path));
        CommitBetween::Hook reads(path, {}, "WHERE marvolen_index_user(", 0);
        CustomerFinder finder(path);
        finder.readAhead();
        finder.readAhead(); // already under way: nothing more
        QCOMPARE(finder.findNext(u"王五"_s, -1).position.value_or(-1), qsizetype(3));
        LocalStore store(path);
        QVERIFY(finder.keepThrough(store, [&] { return store.saveSlot(3); }));
        QCOMPARE(finder.findNext(u"张三"_s, -1).position.value_or(-1), qsizetype(0));
        QVERIFY(!finder.findNext(u"不存在"_s, -1).position);
        QCOMPARE(reads.seen(), 1);
    }

    // The finder goes (the window closes, an import begins) while its read waits for a file that another program
    // holds: the read is stopped or fails, its thread is joined, and nothing read is used afterwards.
    void stoppedWhileReading() {
        const QString path = m_dir.filePath(u"held.mdb"_s);
        QVERIFY(QFile::copy(m_path, path));
        StoreFile::Connection other(path);
        QVERIFY(other.exec("BEGIN EXCLUSIVE"));
        {
            CustomerFinder finder(path);
            finder.readAhead();
            finder.stopReading();
            finder.readAhead();
        } // gone with a read under way
        CustomerFinder finder(path);
        finder.readAhead();
        QVERIFY(other.exec("UPDATE allusers SET username = '新来的' WHERE userid = '0300000002'"));
        QVERIFY(other.exec("COMMIT")); // within the store's busy timeout: the read goes on and sees the change
        QCOMPARE(finder.findNext(u"新来的"_s, -1).position.value_or(-1), qsizetype(1));
    }

    // The read ahead failed (here the file was not yet a database; a journal that only a writer can roll back
    // would do the same): a find reads again rather than tell an old failure.
    void failedReadAheadIsMadeAgain() {
        const QString path = m_dir.filePath(u"late.mdb"_s);
        FileChecks::writeFile(path, QByteArray("not a database yet. ").repeated(200));
        CustomerFinder finder(path);
        finder.readAhead();
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(m_path, path));
        const CustomerFinder::Result found = finder.findNext(u"张三"_s, -1);
        QCOMPARE(found.storeFailure, QString());
        QCOMPARE(found.position.value_or(-1), qsizetype(0));
    }

    // Users deleted before and after others: each match is checked against the user with its own id.
    void matchCheckedByIdAcrossGaps() {
        const QString path = m_dir.filePath(u"gaps.mdb"_s);
        QVERIFY(QFile::copy(m_path, path));
        QVERIFY(StoreFile::execOn(path, "DELETE FROM allusers WHERE id IN (2, 4)"));
        CustomerFinder finder(path);
        QCOMPARE(finder.findNext(u"张三"_s, -1).position.value_or(-1), qsizetype(0));
        QCOMPARE(finder.findNext(u"李四"_s, -1).position.value_or(-1), qsizetype(1));
        QCOMPARE(finder.findNext(u"赵六"_s, -1).position.value_or(-1), qsizetype(2));
        QVERIFY(!finder.findNext(u"王五"_s, -1).position);
    }

    // Only the users that the page box can reach are looked through: the last of them is found, the next one not.
    void onlyUsersThePagesReach() {
        const QString path = m_dir.filePath(u"beyond.mdb"_s);
        QVERIFY(QFile::copy(m_path, path));
        QVERIFY(StoreFile::execOn(path, "DELETE FROM allusers; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                        "FROM n WHERE i < 327671) INSERT INTO allusers (id, userid, username, bnumber, "
                                        "gongb) SELECT i, printf('03%08d', i), '用户', 'ZC', '路' FROM n"));
        CustomerFinder finder(path);
        QCOMPARE(finder.findNext(u"0300327670"_s, -1).position.value_or(-1), qsizetype(327669));
        QVERIFY(!finder.findNext(u"0300327671"_s, -1).position);
        QCOMPARE(finder.findNext(u"0300000001"_s, 327669).position.value_or(-1), qsizetype(0));
    }

    // The program's own saving of a slot keeps the file's write lock from its beginning to its commit: looking at
    // the file for the finder in between must not let another program in.
    void ownWriteKeepsTheLock() {
        const QString path = m_dir.filePath(u"lock.mdb"_s);
        QVERIFY(QFile::copy(m_path, path));
        CustomerFinder finder(path);
        QCOMPARE(finder.findNext(u"张三"_s, -1).position.value_or(-1), qsizetype(0));
        QString otherWrote;
        LocalStore store(path);
        QVERIFY(finder.keepThrough(store, [&] {
            QProcess sqlite;
            sqlite.start(u"sqlite3"_s, {path, u"UPDATE myconfig SET goid = 9"_s});
            if (!sqlite.waitForFinished(10000))
                return false;
            otherWrote = sqlite.exitCode() == 0 ? u"written"_s : QString::fromUtf8(sqlite.readAllStandardError());
            return store.saveSlot(2);
        }));
        QVERIFY2(otherWrote.contains(u"locked"_s), qPrintable(otherWrote));
        QCOMPARE(StoreFile::scalar(path, "SELECT goid FROM myconfig"), 2);
    }

    // A long list is read in two shares at once, on two connections, and the shares are joined: the same users at
    // the same positions as one read gives, and finds that run across the join. The first share ends with the
    // 2000th user (position 1999) where the ids are spread evenly.
    void twoSharesReadWhatOneReads_data() {
        QTest::addColumn<QByteArray>("id");
        QTest::newRow("gaps everywhere: 1, 3, 4, .. 6000") << QByteArray("i * 3 / 2");
        QTest::newRow("a gap at the join only: 1..2000, 5001..7000") << QByteArray("i + (i > 2000) * 3000");
        QTest::newRow("the lowest and the highest id") << QByteArray("CASE i WHEN 1 THEN -9223372036854775808 WHEN "
                                                                     "4000 THEN 9223372036854775807 ELSE i END");
    }
    void twoSharesReadWhatOneReads() {
        QFETCH(QByteArray, id);
        const QString path = sharesFile(u"shares-"_s + QString::number(qHash(id)) + u".mdb"_s, id);
        const std::atomic<bool> stop{false};
        Sqlite::Connection oneDb;
        Sqlite::Connection twoDb;
        QVERIFY(FindReader::open(oneDb, path) && FindReader::open(twoDb, path));
        const FindReader::Read one = FindReader::readUsers(oneDb, path, stop, std::numeric_limits<qint64>::max());
        const FindReader::Read two = FindReader::readUsers(twoDb, path, stop, 1);
        QVERIFY(one.index && two.index);
        QCOMPARE(two.index->size(), sharesUsers);
        for (qsizetype i = 0; i < sharesUsers; ++i)
            QCOMPARE(two.index->idAt(i), one.index->idAt(i));
        const ExpectedFind finds[] = {
            {u"0300002001"_s, -1, 2000},  {u"用户2000号"_s, -1, 1999}, {u"030000200"_s, 1999, 2000},
            {u"030000200"_s, 2008, 1999}, {u"用户"_s, 1999, 2000},     {u"用户"_s, 3999, 0},
            {u"路3999号"_s, -1, 3998},    {u"不存在"_s, -1, -1},       {u"0300000001"_s, 0, 0},
        };
        for (const auto& f : finds) {
            QCOMPARE(two.index->findNext(f.text, f.after).value_or(-1), f.found);
            QCOMPARE(one.index->findNext(f.text, f.after).value_or(-1), f.found);
        }
    }

    // The reader has the filter of the fields built once it has read them; finds give the same users before it is
    // done, with it, and once a change to the index has dropped it.
    void filterBuiltBehindTheReadFindsTheSame() {
        const QString path = sharesFile(u"filtered.mdb"_s);
        FindReader reader(path);
        reader.start();
        FindReader::Read read = reader.take();
        QVERIFY(read.index);
        FindIndex& index = *read.index;
        const ExpectedFind finds[] = {
            {u"0300002001"_s, -1, 2000}, {u"用户2000号"_s, -1, 1999}, {u"030000200"_s, 2008, 1999},
            {u"路3999号"_s, -1, 3998},   {u"不存在的路"_s, -1, -1},   {u"ＺＣ１２３"_s, 3990, 122},
        };
        const auto findAll = [&] {
            for (const auto& f : finds)
                QCOMPARE(index.findNext(f.text, f.after).value_or(-1), f.found);
        };
        findAll();
        QTRY_VERIFY_WITH_TIMEOUT(index.isFiltered(), 5000);
        findAll();
        index.append(index.idAt(index.size() - 1) + 1, "0399999999", "新用户", "ZC-NEW", "某路新1号");
        QVERIFY(!index.isFiltered());
        QCOMPARE(index.findNext(u"某路新1号"_s, -1), std::optional<qsizetype>(sharesUsers));
        findAll();
    }

    // An index whose filter is still being built can be dropped, replaced or changed: the build ends before the
    // text goes. (Each comes as soon as the build has begun, while it reads the text.)
    void indexGoesWhileItsFilterIsBuilt() {
        const auto filled = [] {
            FindIndex index;
            for (int i = 0; i < 100'000; ++i)
                index.append(i + 1, QByteArray::number(i), "用户", "ZC", "广东省某市某区某路");
            return index;
        };
        // Starts the build and waits, at most 5 s, until its thread has begun.
        const auto building = [](FindIndex& index) {
            index.filterGramsInBackground();
            QElapsedTimer waited;
            waited.start();
            while (!index.filterBuildBegun() && waited.elapsed() < 5000)
                std::this_thread::yield();
            return index.filterBuildBegun();
        };
        {
            FindIndex dropped = filled();
            QVERIFY(building(dropped));
        }
        FindIndex replaced = filled();
        FindIndex replacement = filled();
        QVERIFY(building(replacement));
        QVERIFY(building(replaced));
        replaced = std::move(replacement);
        QVERIFY(building(replaced));
        replaced.append(100'001, "x", "y", "z", "某路最后");
        QCOMPARE(replaced.findNext(u"某路最后"_s, -1), std::optional<qsizetype>(100'000));
        QCOMPARE(replaced.findNext(u"99999"_s, -1), std::optional<qsizetype>(99'999));
    }

    // Another program commits just as the second share begins its read: the file as the first share found it is what
    // both read. The ordinary journal refuses the commit while the first share holds the file; a write-ahead log
    // would let it in, so such a file is read in one share.
    void sharesReadOneStateOfTheFile_data() {
        QTest::addColumn<bool>("log");
        QTest::newRow("rollback journal") << false;
        QTest::newRow("write-ahead log") << true;
    }
    void sharesReadOneStateOfTheFile() {
        QFETCH(bool, log);
        const QString path = sharesFile(log ? u"shares-wal.mdb"_s : u"shares-journal.mdb"_s);
        if (log)
            QVERIFY(StoreFile::execOn(path, "PRAGMA journal_mode = WAL"));
        CommitBetween::Hook hook(path, "UPDATE allusers SET username = '新来的' WHERE id = 6000", "PRAGMA data_version",
                                 2);
        Sqlite::Connection db;
        QVERIFY(FindReader::open(db, path));
        const std::atomic<bool> stop{false};
        const FindReader::Read read = FindReader::readUsers(db, path, stop, 1);
        QVERIFY(read.index);
        QCOMPARE(read.index->size(), sharesUsers);
        QVERIFY(!read.index->findNext(u"新来的"_s, -1));
        QCOMPARE(read.index->findNext(u"用户4000号"_s, -1).value_or(-1), qsizetype(3999));
        if (hook.ran())
            QVERIFY(hook.result() != SQLITE_OK);
        QCOMPARE(hook.ran(), !log);
    }

    void unusableFileIsReported() {
        const QString path = m_dir.filePath(u"damaged.mdb"_s);
        FileChecks::writeFile(path, QByteArray("not a database at all, only text. ").repeated(100));
        CustomerFinder finder(path);
        const CustomerFinder::Result result = finder.findNext(u"x"_s, -1);
        QVERIFY(!result.position);
        QCOMPARE(result.storeFailure, Store::failureMessage(StoreFailure::Damaged));
    }
};

QTEST_GUILESS_MAIN(TestFind)
#include "tst_find.moc"
