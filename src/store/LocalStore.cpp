// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/LocalStore.h"

#include "common/Texts.h"
#include "store/DataFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>
#include <utility>

namespace {

const char* const schema[] = {
    ("CREATE TABLE allusers (id INTEGER PRIMARY KEY, userid TEXT, username TEXT, bnumber TEXT, jing TEXT, wei TEXT, "
     "gongb TEXT, wz TEXT, adress TEXT)"),
    "CREATE INDEX allusers_userid ON allusers (userid)",
    "CREATE TABLE myconfig (gopage INTEGER, goid INTEGER)",
    "INSERT INTO myconfig (gopage, goid) VALUES (0, 0)",
};

} // namespace

QString Store::failureMessage(StoreFailure failure, Changed changed) {
    switch (failure) {
    case StoreFailure::None:
        return {};
    case StoreFailure::Damaged:
        return changed == Changed::Yes ? Texts::storeDamagedAfterChange : Texts::storeDamaged;
    case StoreFailure::CannotCreate:
        return Texts::storeCannotCreate;
    case StoreFailure::CannotOpen:
        return Texts::storeCannotOpen;
    case StoreFailure::Busy:
        return Texts::storeBusy;
    case StoreFailure::ReadOnly:
        return Texts::storeReadOnly;
    case StoreFailure::DiskFull:
        return Texts::storeDiskFull;
    case StoreFailure::ReadWriteFailed:
        return Texts::storeReadWriteFailed;
    case StoreFailure::WriteFailed:
        return Texts::storeWriteFailed;
    }
    return Texts::storeWriteFailed;
}

QString LocalStore::fileName() {
    return QStringLiteral("configthis.mdb");
}

QString LocalStore::defaultPath() {
    return QDir(DataFolder::databaseFolder()).filePath(fileName());
}

LocalStore::LocalStore(const QString& path)
    : m_path(path) {
    // An empty file holds nothing to lose (a creation cut short leaves one, and so does another copy of the program
    // that has only just made it): it is set up like a missing one, unless its tables turn up meanwhile.
    const QFileInfo info(m_path);
    m_open = (info.exists() && info.size() > 0) ? openExisting() : createNew();
    if (!m_open)
        m_db.close();
}

LocalStore::~LocalStore() = default;

bool LocalStore::checkWritable() {
    if (!m_open)
        return false;
    if (m_db.isReadOnly() || !QFileInfo(QFileInfo(m_path).absolutePath()).isWritable()) {
        m_failure = StoreFailure::ReadOnly;
        return false;
    }
    return true;
}

bool LocalStore::openExisting() {
    if (!m_db.open(m_path, Sqlite::Connection::Open::Existing, busyTimeoutMs)) {
        m_failure = m_db.failure();
        if (m_failure == StoreFailure::WriteFailed)
            m_failure = StoreFailure::CannotOpen;
        return false;
    }
    return checkOurTables();
}

bool LocalStore::checkOurTables() {
    if (hasOurTables())
        return true;
    if (m_failure == StoreFailure::None || m_failure == StoreFailure::WriteFailed)
        m_failure = StoreFailure::Damaged;
    return false;
}

bool LocalStore::createNew() {
    // Made here, with O_CREAT|O_EXCL, so that it is the owner's alone from its first byte on (SQLite gives its journal
    // the same permissions) and so that we know it is ours: only a file this process made may be removed again.
    bool made = false;
    {
        QFile file(m_path);
        made = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (made)
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        else if (!file.exists()) {
            m_failure = StoreFailure::CannotCreate;
            return false;
        }
    }
    if (setUpEmpty())
        return true;
    if (m_failure == StoreFailure::None)
        m_failure = StoreFailure::CannotCreate;
    m_db.close();
    // A file we made and that still holds nothing goes again; anybody else's file stays, whatever it holds.
    if (made && QFileInfo(m_path).size() == 0)
        QFile::remove(m_path);
    return false;
}

bool LocalStore::setUpEmpty() {
    if (!m_db.open(m_path, Sqlite::Connection::Open::Existing, busyTimeoutMs))
        return false;
    if (m_db.isReadOnly()) {
        m_failure = StoreFailure::ReadOnly;
        return false;
    }
    {
        // The write lock first (waiting out another copy of the program that is setting the file up this moment),
        // then the look: the tables are made only in a file that is still empty once nobody else can write it.
        Sqlite::Transaction creation(m_db);
        if (!creation.isActive())
            return fail();
        Sqlite::Statement schemaRows(m_db, "SELECT count(*) FROM sqlite_master");
        if (!schemaRows.isValid() || !schemaRows.next())
            return fail();
        const bool stillEmpty = schemaRows.int64(0) == 0;
        schemaRows = Sqlite::Statement();
        if (stillEmpty) {
            for (const char* statement : schema)
                if (!exec(statement))
                    return false;
            return creation.commit() || fail();
        }
    }
    // Somebody else made it in the meantime: it is an existing database now, and checked as one.
    return checkOurTables();
}

bool LocalStore::hasOurTables() {
    int primaryKeyColumns = 0;
    bool idIsIntegerKey = false;
    const auto columnsOf = [&](const char* sql, QStringList& columns, bool users) {
        Sqlite::Statement q(m_db, sql);
        if (!q.isValid())
            return fail();
        while (q.next()) {
            const QString name = q.text(1).toLower();
            columns << name;
            if (users && q.int64(5) > 0) {
                ++primaryKeyColumns;
                idIsIntegerKey = name == QStringLiteral("id") &&
                                 q.text(2).compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) == 0;
            }
        }
        return !q.failed() || fail();
    };
    // Reading the schema is what makes SQLite look at the file: a foreign file fails here.
    QStringList users;
    QStringList config;
    if (!columnsOf("PRAGMA table_info(allusers)", users, true) ||
        !columnsOf("PRAGMA table_info(myconfig)", config, false))
        return false;
    const QStringList neededUsers{QStringLiteral("id"),      QStringLiteral("userid"), QStringLiteral("username"),
                                  QStringLiteral("bnumber"), QStringLiteral("jing"),   QStringLiteral("wei"),
                                  QStringLiteral("gongb"),   QStringLiteral("wz")};
    const QStringList neededConfig{QStringLiteral("gopage"), QStringLiteral("goid")};
    for (const QString& c : neededUsers)
        if (!users.contains(c))
            return false;
    for (const QString& c : neededConfig)
        if (!config.contains(c))
            return false;
    m_idIsRowid = primaryKeyColumns == 1 && idIsIntegerKey;
    return true;
}

bool LocalStore::exec(const char* sql) {
    return m_db.exec(sql) || fail();
}

bool LocalStore::fail() {
    m_failure = m_db.explainFailure();
    return false;
}

namespace {

// The user count of the file as it stood when it was last counted, and what the file looked like then. Counting
// 327,670 users walks every page of a b-tree, most of a page change's time, while the count changes only with a
// commit: a file that shows the same path, size, modification time and SQLite change stamp still holds that count,
// as SQLite's own page cache assumes. Shared by the threads that read the file, each through a store of its own.
class CountMemo {
public:
    using Key = CountKey;

    std::optional<qint64> find(const Key& key) {
        const QMutexLocker lock(&m_mutex);
        return m_key == key ? m_count : std::nullopt;
    }
    void remember(const Key& key, qint64 count) {
        const QMutexLocker lock(&m_mutex);
        m_key = key;
        m_count = count;
    }
    // The count of the file as it stood at `before` holds for the file as our own commit, which changed no user,
    // left it.
    void keepThroughOwnCommit(const Key& before, const Key& after) {
        const QMutexLocker lock(&m_mutex);
        if (m_key == before)
            m_key = after;
    }

private:
    QMutex m_mutex;
    Key m_key;
    std::optional<qint64> m_count;
};

CountMemo& countMemo() {
    static CountMemo memo;
    return memo;
}

} // namespace

std::optional<qint64> LocalStore::userCount() {
    if (!m_open)
        return std::nullopt;
    // Only inside a transaction that reads and writes nothing can the file's stamp vouch for the count: its first
    // statement takes the shared lock that keeps every other writer out until the count has been used.
    std::optional<CountKey> key;
    if (m_db.inTransaction()) {
        Sqlite::Statement lock(m_db, "PRAGMA schema_version");
        if (!lock.isValid() || !lock.next()) {
            fail();
            return std::nullopt;
        }
        key = countKey(false);
        if (key)
            if (const auto known = countMemo().find(*key))
                return known;
    }
    Sqlite::Statement q(m_db, "SELECT COUNT(*) FROM allusers");
    if (!q.isValid() || !q.next()) {
        fail();
        return std::nullopt;
    }
    if (key)
        countMemo().remember(*key, q.int64(0));
    return q.int64(0);
}

std::optional<CountKey> LocalStore::countKey(bool beforeOwnWrites) {
    const auto stamp = m_db.changeStamp(beforeOwnWrites);
    if (!stamp)
        return std::nullopt;
    const QFileInfo file(m_path);
    return CountKey{file.absoluteFilePath(), file.size(), file.lastModified().toMSecsSinceEpoch(), *stamp};
}

void LocalStore::keepUserCountThroughOwnCommit() {
    const std::optional<CountKey> before = std::exchange(m_beforeSavedSlot, std::nullopt);
    if (!before || !m_versionBeforeSavedSlot || m_db.inTransaction())
        return;
    // The file is as our commit left it only when no other connection has committed since the slot's transaction
    // began (SQLite's data version moves with every such commit, never with ours) and its stamp is the one our
    // commit gives. A slot that was rolled back leaves the stamp as it was, and nothing is kept.
    const Sqlite::ReadTransaction snapshot(m_db);
    Sqlite::Statement lock(m_db, "PRAGMA schema_version");
    if (!snapshot.isActive() || !lock.isValid() || !lock.next())
        return;
    const std::optional<CountKey> after = countKey(false);
    if (after && m_db.dataVersion() == m_versionBeforeSavedSlot &&
        after->stamp == Sqlite::Connection::stampAfterOwnCommit(before->stamp))
        countMemo().keepThroughOwnCommit(*before, *after);
}

LocalStore::Seek LocalStore::seek(qint64 offset, std::optional<qint64> knownCount) {
    if (!knownCount || *knownCount <= 0 || offset < 0 || !m_idIsRowid)
        return {};
    // Separate sub-queries: SQLite answers a lone min() or max() of the key from one end of the tree, but scans the
    // whole table for both in one.
    Sqlite::Statement ends(m_db, "SELECT (SELECT min(id) FROM allusers), (SELECT max(id) FROM allusers)");
    if (!ends.isValid() || !ends.next()) {
        fail();
        return {false, false, std::nullopt};
    }
    const qint64 low = ends.int64(0);
    const qint64 high = ends.int64(1);
    // Unique ids, as many as the span between the ends holds: every id in between is there.
    if (high < low || high - low != *knownCount - 1)
        return {};
    if (offset >= *knownCount)
        return {true, true, std::nullopt};
    return {true, false, low + offset};
}

std::optional<QVector<Customer>> LocalStore::page(qint64 offset, std::optional<qint64> knownCount) {
    if (!m_open)
        return std::nullopt;
    const Seek at = seek(offset, knownCount);
    if (!at.ok)
        return std::nullopt;
    if (at.pastEnd)
        return QVector<Customer>{};
    Sqlite::Statement q(m_db, at.id ? "SELECT userid, username, bnumber, jing, wei, gongb FROM allusers "
                                      "WHERE id >= ? ORDER BY id LIMIT 10"
                                    : "SELECT userid, username, bnumber, jing, wei, gongb FROM allusers "
                                      "ORDER BY id LIMIT 10 OFFSET ?");
    if (!q.isValid() || !q.bindInt64(1, at.id ? *at.id : offset)) {
        fail();
        return std::nullopt;
    }
    QVector<Customer> users;
    users.reserve(10);
    while (q.next())
        users.append(Customer{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5)});
    if (q.failed()) {
        fail();
        return std::nullopt;
    }
    return users;
}

std::optional<bool> LocalStore::firstRow(Sqlite::Statement& q) {
    if (q.isValid() && q.next())
        return true;
    if (!q.isValid() || q.failed()) {
        fail();
        return std::nullopt;
    }
    return false;
}

std::optional<std::optional<SavedPosition>> LocalStore::savedPosition() {
    if (!m_open)
        return std::nullopt;
    Sqlite::Statement q(m_db, "SELECT gopage, goid FROM myconfig ORDER BY rowid LIMIT 1");
    const std::optional<bool> row = firstRow(q);
    if (!row)
        return std::nullopt;
    if (!*row)
        return std::optional<SavedPosition>{};
    SavedPosition position;
    position.page = q.int32(0);
    if (!q.isNull(1))
        position.slot = q.int32(1);
    return std::optional<SavedPosition>{position};
}

std::optional<QVector<std::optional<std::pair<QString, QString>>>>
LocalStore::coordinatesOf(const QStringList& userNumbers) {
    if (!m_open)
        return std::nullopt;
    const Sqlite::ReadTransaction snapshot(m_db);
    Sqlite::Statement q(m_db, "SELECT jing, wei FROM allusers WHERE userid = ? ORDER BY id LIMIT 1");
    if (!snapshot.isActive() || !q.isValid()) {
        fail();
        return std::nullopt;
    }
    QVector<std::optional<std::pair<QString, QString>>> found;
    found.reserve(userNumbers.size());
    for (const QString& userNumber : userNumbers) {
        const QByteArray utf8 = userNumber.toUtf8();
        if (!q.bindText(1, utf8)) {
            fail();
            return std::nullopt;
        }
        const std::optional<bool> row = firstRow(q);
        if (!row)
            return std::nullopt;
        found.append(*row ? std::optional(std::pair(q.text(0), q.text(1))) : std::nullopt);
        q.reset();
    }
    return found;
}

bool LocalStore::saveSlot(int slot) {
    if (!m_open)
        return false;
    // Inside the caller's write transaction, before anything is written: the file as committed, whose user count
    // the slot's commit leaves as it is.
    m_beforeSavedSlot = m_db.inTransaction() ? countKey(true) : std::nullopt;
    m_versionBeforeSavedSlot = m_beforeSavedSlot ? m_db.dataVersion() : std::nullopt;
    Sqlite::Statement q(m_db, "UPDATE myconfig SET goid = ? WHERE rowid = (SELECT min(rowid) FROM myconfig)");
    return (q.isValid() && q.bindInt64(1, slot) && q.run()) || fail();
}

bool LocalStore::savePosition(int page, int slot) {
    if (!m_open)
        return false;
    Sqlite::Statement q(m_db,
                        "UPDATE myconfig SET gopage = ?, goid = ? WHERE rowid = (SELECT min(rowid) FROM myconfig)");
    return (q.isValid() && q.bindInt64(1, page) && q.bindInt64(2, slot) && q.run()) || fail();
}

bool LocalStore::deleteAllUsers() {
    return m_open && exec("DELETE FROM allusers");
}

bool LocalStore::forEachSearchable(
    qint64 limit, const std::function<void(QByteArrayView, QByteArrayView, QByteArrayView, QByteArrayView)>& visit) {
    if (!m_open)
        return false;
    // The file's own UTF-8, not a QString for each of over a million values: the reading is most of a find's cost.
    Sqlite::Statement q(m_db, "SELECT userid, username, bnumber, gongb FROM allusers ORDER BY id LIMIT ?1");
    if (!q.isValid() || !q.bindInt64(1, limit))
        return fail();
    while (q.next())
        visit(q.utf8(0), q.utf8(1), q.utf8(2), q.utf8(3));
    return !q.failed() || fail();
}

std::optional<bool> LocalStore::searchableAt(
    qint64 position, const std::function<void(QByteArrayView, QByteArrayView, QByteArrayView, QByteArrayView)>& visit) {
    if (!m_open)
        return std::nullopt;
    // The count and the row from one state of the file, the row found by its id where the ids allow it.
    const Sqlite::ReadTransaction snapshot(m_db);
    if (!snapshot.isActive()) {
        fail();
        return std::nullopt;
    }
    const auto users = userCount();
    if (!users)
        return std::nullopt;
    const Seek at = seek(position, users);
    if (!at.ok)
        return std::nullopt;
    if (at.pastEnd || position < 0 || position >= *users)
        return false;
    Sqlite::Statement q(m_db,
                        at.id ? "SELECT userid, username, bnumber, gongb FROM allusers WHERE id = ?"
                              : "SELECT userid, username, bnumber, gongb FROM allusers ORDER BY id LIMIT 1 OFFSET ?");
    if (!q.isValid() || !q.bindInt64(1, at.id ? *at.id : position)) {
        fail();
        return std::nullopt;
    }
    const std::optional<bool> row = firstRow(q);
    if (row && *row)
        visit(q.utf8(0), q.utf8(1), q.utf8(2), q.utf8(3));
    return row;
}

bool LocalStore::clearAll() {
    if (!m_open)
        return false;
    Sqlite::Transaction clearing(m_db);
    if (!clearing.isActive())
        return fail();
    if (deleteAllUsers() && savePosition(0, 0) && (clearing.commit() || fail()))
        return true;
    // The guard rolls back; the failure remembered is the one that stopped the clearing.
    return false;
}
