// SPDX-License-Identifier: GPL-3.0-or-later

// The local database on real files: creation, the statements the program runs, and every way a file can refuse to
// be used. A file that the store can't use must come out of the attempt with the very bytes it went in with.
//
// Permission cases run as an unprivileged user (the tests run as root here, and root writes anywhere).

#include "common/Texts.h"
#include "store/LocalStore.h"
#include "support/FileChecks.h"
#include "support/StoreFile.h"
#include "support/StoreTrouble.h"
#include "support/StoredUsers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <chrono>
#include <future>
#include <latch>
#include <thread>
#include <unistd.h>

namespace {

using FileChecks::hashOf;
using FileChecks::readFile;
using FileChecks::writeFile;
using StoreFile::execOn;

// Users 0..count-1, user i with user number "U" + i.
void addUsers(const QString& path, int count) {
    QVERIFY(StoredUsers::add(path, count));
}

QStringList userNumbers(const QVector<Customer>& users) {
    QStringList numbers;
    for (const Customer& u : users)
        numbers << u.userNumber;
    return numbers;
}

// What the permission cases do with the store: open it, then the action named.
bool attempt(LocalStore& store, const QString& action) {
    if (!store.isOpen())
        return false;
    if (action == QStringLiteral("writable"))
        return store.checkWritable();
    if (action == QStringLiteral("saveSlot"))
        return store.saveSlot(5);
    if (action == QStringLiteral("clearAll"))
        return store.clearAll();
    return true;
}

} // namespace

class TestLocalStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void createsMissingFile();
    void emptyFileIsSetUpAsNew();
    void emptyFileSetUpMeanwhileByAnother();
    void emptyFileOfAnotherStaysWhenSettingUpFails();
    void twoCopiesCreateTogether();
    void countsAndPagesInIdOrder();
    void pageReadAcrossGapsInIds();
    void countOfEveryStateOfTheFile();
    void savedPositionWrites();
    void configWithoutRow();
    void clearAllAndDeleteAllUsers();
    void refusesUnusableFile_data();
    void refusesUnusableFile();
    void waitsForThenRefusesLockedFile();
    void unprivileged_data();
    void unprivileged();

private:
    QString path() const { return m_dir->filePath(LocalStore::fileName()); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLocalStore::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestLocalStore::createsMissingFile() {
    {
        LocalStore store(path());
        QVERIFY(store.isOpen());
        QCOMPARE(store.failure(), StoreFailure::None);
        QCOMPARE(store.userCount(), std::optional<qint64>(0));
        const auto position = store.savedPosition();
        QVERIFY(position && *position);
        QCOMPARE((*position)->page, 0);
        QCOMPARE((*position)->slot, std::optional<int>(0));
        QVERIFY(store.checkWritable());
    }
    QCOMPARE(QFile::permissions(path()),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Checked with a second reader: both tables and exactly one myconfig row.
    QCOMPARE(StoreFile::rowsOf(path(), "SELECT (SELECT count(*) FROM allusers), (SELECT count(*) FROM myconfig), "
                                       "(SELECT gopage FROM myconfig), (SELECT goid FROM myconfig)"),
             QStringList{QStringLiteral("0|1|0|0")});
    // A second open finds what the first made and adds nothing.
    const QByteArray before = hashOf(path());
    {
        LocalStore again(path());
        QVERIFY(again.isOpen());
    }
    QCOMPARE(hashOf(path()), before);
}

void TestLocalStore::emptyFileIsSetUpAsNew() {
    // What an interrupted creation leaves behind holds nothing to lose.
    writeFile(path(), {});
    LocalStore store(path());
    QVERIFY(store.isOpen());
    QCOMPARE(store.userCount(), std::optional<qint64>(0));
}

// Another copy of the program made the file a moment ago and is setting it up: we wait for it and open what it made,
// never setting the file up a second time nor removing it.
void TestLocalStore::emptyFileSetUpMeanwhileByAnother() {
    writeFile(path(), {});
    std::promise<bool> holding;
    std::thread other([&, file = path()] {
        StoreFile::Connection db(file);
        const bool began =
            db.exec("BEGIN IMMEDIATE") &&
            db.exec("CREATE TABLE allusers (id INTEGER PRIMARY KEY, userid TEXT, username TEXT, bnumber TEXT, "
                    "jing TEXT, wei TEXT, gongb TEXT, wz TEXT, adress TEXT); "
                    "CREATE TABLE myconfig (gopage INTEGER, goid INTEGER); INSERT INTO myconfig VALUES (7, 3)");
        holding.set_value(began);
        // Well within the store's busy timeout.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        db.exec(began ? "COMMIT" : "ROLLBACK");
    });
    const bool began = holding.get_future().get();
    bool opened = false;
    std::optional<std::optional<SavedPosition>> position;
    {
        LocalStore store(path());
        opened = store.isOpen();
        position = store.savedPosition();
    }
    other.join();
    QVERIFY(began);
    QVERIFY(opened);
    QVERIFY(position && *position);
    QCOMPARE((*position)->page, 7);
    QCOMPARE(StoreFile::scalar(path(), "SELECT count(*) FROM myconfig"), 1);
}

// An empty file that this process did not make is never removed, even when setting it up fails (a full disk).
void TestLocalStore::emptyFileOfAnotherStaysWhenSettingUpFails() {
    const QString folder = m_dir->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(folder));
    StoreTrouble::FullDisk disk(folder);
    if (!disk.mounted())
        QSKIP("a small tmpfs can't be mounted here (needs root)");
    const QString file = QDir(folder).filePath(LocalStore::fileName());
    writeFile(file, {});
    QVERIFY(disk.fill());
    {
        LocalStore store(file);
        QVERIFY(!store.isOpen());
        QCOMPARE(store.failure(), StoreFailure::DiskFull);
    }
    QVERIFY(QFile::exists(file));
    QCOMPARE(QFileInfo(file).size(), 0);
}

// Two copies started together on a folder without a database: both open it, and it is there once both are up.
void TestLocalStore::twoCopiesCreateTogether() {
    for (int attempt = 0; attempt < 40; ++attempt) {
        const QString file = m_dir->filePath(QStringLiteral("try%1.mdb").arg(attempt));
        std::latch start(2);
        std::array<bool, 2> opened{};
        std::array<StoreFailure, 2> failures{};
        const auto copy = [&](int which) {
            start.arrive_and_wait();
            LocalStore store(file);
            opened[which] = store.isOpen();
            failures[which] = store.failure();
        };
        std::thread first(copy, 0);
        std::thread second(copy, 1);
        first.join();
        second.join();
        const QString tried = QStringLiteral("attempt %1").arg(attempt);
        QVERIFY2(opened[0] && opened[1],
                 qPrintable(tried + QStringLiteral(": failures %1, %2").arg(int(failures[0])).arg(int(failures[1]))));
        QVERIFY2(QFile::exists(file), qPrintable(tried));
        QCOMPARE(StoreFile::scalar(file, "SELECT count(*) FROM myconfig"), 1);
    }
}

void TestLocalStore::countsAndPagesInIdOrder() {
    addUsers(path(), 25);
    LocalStore store(path());
    QVERIFY(store.isOpen());
    QCOMPARE(store.userCount(), std::optional<qint64>(25));
    const auto first = store.page(0);
    QVERIFY(first);
    QCOMPARE(first->size(), 10);
    QCOMPARE(first->at(0).userNumber, QStringLiteral("U0"));
    QCOMPARE(first->at(9).userNumber, QStringLiteral("U9"));
    QCOMPARE(first->at(3).name, QStringLiteral("name3"));
    QCOMPARE(first->at(3).assetNumber, QStringLiteral("B3"));
    QCOMPARE(first->at(3).longitude, QStringLiteral("113.3"));
    QCOMPARE(first->at(3).latitude, QStringLiteral("23.3"));
    QCOMPARE(first->at(3).address, QStringLiteral("addr3"));
    const auto last = store.page(20);
    QVERIFY(last);
    QCOMPARE(userNumbers(*last), (QStringList{QStringLiteral("U20"), QStringLiteral("U21"), QStringLiteral("U22"),
                                              QStringLiteral("U23"), QStringLiteral("U24")}));
    const auto past = store.page(30);
    QVERIFY(past);
    QVERIFY(past->isEmpty());
    // A field without a value reads as empty text.
    QVERIFY(execOn(path(), "INSERT INTO allusers (userid) VALUES ('bare')"));
    const auto bare = store.page(25);
    QVERIFY(bare);
    QCOMPARE(bare->size(), 1);
    QCOMPARE(bare->at(0).userNumber, QStringLiteral("bare"));
    QVERIFY(bare->at(0).longitude.isEmpty() && bare->at(0).name.isEmpty() && bare->at(0).address.isEmpty());
}

void TestLocalStore::pageReadAcrossGapsInIds() {
    // Whatever the ids look like, a page is the n-th ten in id order, read by an id range or by stepping over the
    // earlier users: both must give what LIMIT/OFFSET gives.
    addUsers(path(), 40);
    const char* const changes[] = {
        "",                                                          // ids 1..40
        "DELETE FROM allusers WHERE userid IN ('U0', 'U1');",        // no gap, starting at 3
        "DELETE FROM allusers WHERE userid IN ('U3', 'U4', 'U17');", // gaps
        "INSERT INTO allusers (id, userid) VALUES (1000, 'late');"   // a jump at the end
        "UPDATE allusers SET id = 0 WHERE userid = 'U39';",          // and one moved to the front
        "DELETE FROM allusers WHERE id > 1 AND id < 1000;",          // two users, far apart
    };
    for (const char* change : changes) {
        QVERIFY(execOn(path(), change));
        LocalStore store(path());
        const auto count = store.userCount();
        QVERIFY(count);
        StoreFile::Connection reader(path());
        for (qint64 offset : {qint64(0), qint64(1), qint64(7), qint64(10), qint64(28), qint64(30), qint64(35),
                              qint64(37), qint64(39), qint64(40), qint64(50), qint64(327660)}) {
            QStringList expected;
            for (const QStringList& row :
                 reader.rows("SELECT userid FROM allusers ORDER BY id LIMIT 10 OFFSET ?", {QString::number(offset)}))
                expected << row.first();
            QVERIFY(reader.ok());
            const auto stepped = store.page(offset);
            const auto ranged = store.page(offset, count);
            QVERIFY(stepped && ranged);
            QCOMPARE(userNumbers(*stepped), expected);
            QCOMPARE(userNumbers(*ranged), expected);
        }
    }
}

void TestLocalStore::countOfEveryStateOfTheFile() {
    // Every event opens the file afresh and counts inside its read transaction; whatever happened to the file in
    // between (a commit by another program that leaves its size alone, a write-ahead log, the other way back), the
    // count is the file's count now, and a transaction that has written reads its own users.
    addUsers(path(), 25);
    const auto countAsStored = [this] {
        LocalStore store(path());
        const Sqlite::ReadTransaction snapshot(store.connection());
        return snapshot.isActive() ? store.userCount() : std::nullopt;
    };
    const struct {
        const char* change;
        int users;
    } steps[] = {
        {"", 25},
        {"", 25},
        {"INSERT INTO allusers (userid) VALUES ('one more')", 26},
        {"DELETE FROM allusers WHERE userid = 'U3'", 25},
        {"UPDATE allusers SET username = 'renamed' WHERE userid = 'U4'", 25},
        {"PRAGMA journal_mode = WAL", 25},
        {"INSERT INTO allusers (userid) VALUES ('logged')", 26},
        {"DELETE FROM allusers WHERE userid = 'logged'", 25},
        {"PRAGMA journal_mode = DELETE", 25},
        {"DELETE FROM allusers WHERE userid = 'U5'", 24},
        {"DELETE FROM allusers", 0},
    };
    for (const auto& step : steps) {
        if (*step.change)
            QVERIFY2(execOn(path(), step.change), step.change);
        QCOMPARE(StoreFile::scalar(path(), "SELECT count(*) FROM allusers"), step.users);
        QCOMPARE(countAsStored(), std::optional<qint64>(step.users));
        QCOMPARE(countAsStored(), std::optional<qint64>(step.users));
    }
    // A saved slot changes no user: the count before it stands after its commit, and not a moment past another's.
    addUsers(path(), 5);
    QCOMPARE(countAsStored(), std::optional<qint64>(5));
    int users = 5;
    for (const bool othersAfter : {false, true, false}) {
        {
            LocalStore store(path());
            Sqlite::Transaction own(store.connection());
            QVERIFY(own.isActive() && store.saveSlot(3) && own.commit());
            if (othersAfter) {
                QVERIFY(execOn(path(), "INSERT INTO allusers (userid) VALUES ('after the slot')"));
                ++users;
            }
            store.keepUserCountThroughOwnCommit();
        }
        QCOMPARE(countAsStored(), std::optional<qint64>(users));
        QCOMPARE(StoreFile::scalar(path(), "SELECT goid FROM myconfig"), 3);
    }
    {
        // A slot saved but rolled back leaves nothing to keep, whoever commits next.
        LocalStore store(path());
        {
            Sqlite::Transaction own(store.connection());
            QVERIFY(own.isActive() && store.saveSlot(4));
        }
        QVERIFY(execOn(path(), "INSERT INTO allusers (userid) VALUES ('after the rollback')"));
        store.keepUserCountThroughOwnCommit();
    }
    QCOMPARE(countAsStored(), std::optional<qint64>(users + 1));

    // An import counts inside its own write transaction, the users it has added included.
    QVERIFY(execOn(path(), "DELETE FROM allusers"));
    addUsers(path(), 3);
    QCOMPARE(countAsStored(), std::optional<qint64>(3));
    LocalStore store(path());
    const Sqlite::Transaction writing(store.connection());
    QVERIFY(writing.isActive());
    QVERIFY(store.connection().exec("INSERT INTO allusers (userid) VALUES ('pending')"));
    QCOMPARE(store.userCount(), std::optional<qint64>(4));
}

void TestLocalStore::savedPositionWrites() {
    LocalStore store(path());
    QVERIFY(store.saveSlot(7));
    auto position = store.savedPosition();
    QCOMPARE((*position)->page, 0);
    QCOMPARE((*position)->slot, std::optional<int>(7));
    QVERIFY(store.savePosition(1, 0));
    position = store.savedPosition();
    QCOMPARE((*position)->page, 1);
    QCOMPARE((*position)->slot, std::optional<int>(0));
    // Only the first row is the saved position; a second one (from another tool) is left alone.
    QVERIFY(execOn(path(), "INSERT INTO myconfig (gopage, goid) VALUES (9, 9)"));
    QVERIFY(store.saveSlot(4));
    position = store.savedPosition();
    QCOMPARE((*position)->page, 1);
    QCOMPARE((*position)->slot, std::optional<int>(4));
    // A goid without a value is reported as absent, not as slot 0.
    QVERIFY(execOn(path(), "UPDATE myconfig SET goid = NULL WHERE rowid = (SELECT min(rowid) FROM myconfig)"));
    QVERIFY(!(*store.savedPosition())->slot);
}

void TestLocalStore::configWithoutRow() {
    addUsers(path(), 3);
    QVERIFY(execOn(path(), "DELETE FROM myconfig"));
    LocalStore store(path());
    QVERIFY(store.isOpen());
    const auto position = store.savedPosition();
    QVERIFY(position);
    QVERIFY(!*position);
    // Writes to a table without a row succeed and add none.
    QVERIFY(store.saveSlot(3));
    QVERIFY(store.savePosition(1, 0));
    QVERIFY(store.clearAll());
    QCOMPARE(store.userCount(), std::optional<qint64>(0));
    QVERIFY(!*store.savedPosition());
}

void TestLocalStore::clearAllAndDeleteAllUsers() {
    addUsers(path(), 12);
    {
        LocalStore store(path());
        QVERIFY(store.savePosition(3, 6));
        QVERIFY(store.deleteAllUsers());
        QCOMPARE(store.userCount(), std::optional<qint64>(0));
        QCOMPARE((*store.savedPosition())->page, 3); // deleting users alone keeps the position
    }
    addUsers(path(), 12);
    LocalStore store(path());
    QVERIFY(store.clearAll());
    QCOMPARE(store.userCount(), std::optional<qint64>(0));
    QCOMPARE((*store.savedPosition())->page, 0);
    QCOMPARE((*store.savedPosition())->slot, std::optional<int>(0));
}

void TestLocalStore::refusesUnusableFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("what");

    QRandomGenerator random(42);
    QByteArray noise(8192, Qt::Uninitialized);
    for (char& c : noise)
        c = static_cast<char>(random.bounded(256));
    QTest::newRow("random bytes") << noise << QString();

    // Access's own file format: the Jet magic at the start of a 4096-byte page.
    QByteArray jet = QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20);
    jet.append(QByteArray(4096 - jet.size(), '\x00'));
    QTest::newRow("Access file") << jet << QString();

    QTest::newRow("text file") << QByteArray("userid\tusername\r\n1\ta\r\n") << QString();

    // A good database cut short: its header still promises the pages that are gone.
    QTest::newRow("truncated copy") << QByteArray() << QStringLiteral("truncated");
    QTest::newRow("sqlite header only") << QByteArray() << QStringLiteral("header");
    QTest::newRow("foreign SQLite file") << QByteArray() << QStringLiteral("foreign");
    QTest::newRow("allusers missing a column") << QByteArray() << QStringLiteral("narrow");
}

void TestLocalStore::refusesUnusableFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, what);
    if (what == QStringLiteral("truncated") || what == QStringLiteral("header")) {
        const QString good = m_dir->filePath(QStringLiteral("good.mdb"));
        addUsers(good, 2000);
        const QByteArray full = readFile(good);
        QVERIFY(full.size() > 16384);
        bytes = full.left(what == QStringLiteral("header") ? 100 : full.size() / 2);
    }
    if (bytes.isEmpty()) {
        const char* sql = what == QStringLiteral("foreign")
                              ? "CREATE TABLE invoices (id INTEGER PRIMARY KEY, total REAL);"
                                "INSERT INTO invoices (total) VALUES (12.5);"
                              : "CREATE TABLE allusers (id INTEGER PRIMARY KEY, userid TEXT);"
                                "CREATE TABLE myconfig (gopage INTEGER, goid INTEGER);";
        QVERIFY(execOn(path(), sql));
    } else {
        writeFile(path(), bytes);
    }
    const QByteArray before = hashOf(path());
    const QStringList filesBefore = QDir(m_dir->path()).entryList(QDir::Files);
    {
        LocalStore store(path());
        QVERIFY(!store.isOpen());
        QCOMPARE(store.failure(), StoreFailure::Damaged);
        QCOMPARE(store.errorMessage(), Texts::storeDamaged);
        QVERIFY(!store.userCount());
        QVERIFY(!store.saveSlot(1));
        QVERIFY(!store.clearAll());
    }
    QCOMPARE(hashOf(path()), before);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), filesBefore);
}

void TestLocalStore::waitsForThenRefusesLockedFile() {
    addUsers(path(), 5);
    const QByteArray before = hashOf(path());
    // Another program's exclusive lock, through its own connection.
    auto other = std::make_unique<StoreFile::Connection>(path());
    QVERIFY(other->exec("BEGIN EXCLUSIVE"));
    QElapsedTimer clock;
    clock.start();
    {
        LocalStore store(path());
        const bool usable = store.isOpen() && store.userCount().has_value();
        QVERIFY(!usable);
        QCOMPARE(store.failure(), StoreFailure::Busy);
        QCOMPARE(store.errorMessage(), Texts::storeBusy);
    }
    QVERIFY2(clock.elapsed() >= 1000, "a busy file is waited for before giving up");
    QVERIFY2(clock.elapsed() < 30000, "a busy file is not waited for without end");
    QVERIFY(other->exec("ROLLBACK"));
    other.reset();
    QCOMPARE(hashOf(path()), before);
    // Once the other program lets go, the file is usable again.
    LocalStore store(path());
    QCOMPARE(store.userCount(), std::optional<qint64>(5));
}

void TestLocalStore::unprivileged_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("failure");

    const int readOnly = static_cast<int>(StoreFailure::ReadOnly);
    QTest::newRow("read-only folder, no file") << "noFile"
                                               << "open" << false << static_cast<int>(StoreFailure::CannotCreate);
    QTest::newRow("read-only file: start-up check") << "roFile"
                                                    << "writable" << false << readOnly;
    QTest::newRow("read-only file: saving the slot") << "roFile"
                                                     << "saveSlot" << false << readOnly;
    QTest::newRow("read-only folder, writable file: start-up check") << "roFolder"
                                                                     << "writable" << false << readOnly;
    QTest::newRow("read-only folder, writable file: clearing") << "roFolder"
                                                               << "clearAll" << false << readOnly;
    QTest::newRow("unreadable file") << "unreadable"
                                     << "open" << false << static_cast<int>(StoreFailure::CannotOpen);
}

void TestLocalStore::unprivileged() {
    QFETCH(QString, setup);
    QFETCH(QString, action);
    QFETCH(bool, opens);
    QFETCH(int, failure);
    if (geteuid() != 0)
        QSKIP("needs root to run the check as an unprivileged user");
    using StoreTrouble::nobody;

    // A folder that the unprivileged user may enter, holding the database folder under test.
    const QString base = m_dir->path();
    QVERIFY(QFile::setPermissions(base, QFile::permissions(base) | QFileDevice::ExeOther | QFileDevice::ReadOther));
    const QString folder = QDir(base).filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkdir(folder));
    const QString file = QDir(folder).filePath(LocalStore::fileName());
    const QFileDevice::Permissions folderOpen = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(folder, folderOpen));
    if (setup != QStringLiteral("noFile")) {
        addUsers(file, 3);
        QFileDevice::Permissions filePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (setup == QStringLiteral("roFile"))
            filePermissions |= QFileDevice::ReadOther;
        if (setup == QStringLiteral("roFolder")) {
            // The file is the user's own; the folder is not writable for it.
            QCOMPARE(chown(QFile::encodeName(file).constData(), nobody, nobody), 0);
        }
        QVERIFY(QFile::setPermissions(file, filePermissions));
    }
    const QByteArray before = hashOf(file);
    const QStringList filesBefore = QDir(folder).entryList(QDir::Files);

    bool done = false;
    StoreFailure seen = StoreFailure::None;
    {
        const StoreTrouble::Unprivileged asNobody;
        QVERIFY(asNobody.switched());
        LocalStore store(file);
        done = attempt(store, action);
        seen = store.failure();
    }
    QCOMPARE(done, opens);
    QCOMPARE(static_cast<int>(seen), failure);
    QCOMPARE(hashOf(file), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files), filesBefore);
}

QTEST_GUILESS_MAIN(TestLocalStore)
#include "tst_localstore.moc"
