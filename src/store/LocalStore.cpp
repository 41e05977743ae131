// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/LocalStore.h"

#include "common/Texts.h"
#include "store/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const char* const schema[] = {
    ("CREATE TABLE allusers (id INTEGER PRIMARY KEY, userid TEXT, username TEXT, bnumber TEXT, jing TEXT, wei TEXT, "
     "gongb TEXT, wz TEXT, adress TEXT)"),
    "CREATE INDEX allusers_userid ON allusers (userid)",
    "CREATE TABLE myconfig (gopage INTEGER, goid INTEGER)",
    "INSERT INTO myconfig (gopage, goid) VALUES (0, 0)",
};

} // namespace

QString Store::failureMessage(StoreFailure failure) {
    switch (failure) {
    case StoreFailure::None:
        return {};
    case StoreFailure::Damaged:
        return Texts::storeDamaged;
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
    const QFileInfo info(m_path);
    // An empty file holds nothing to lose (a creation cut short leaves one): it is set up like a missing one.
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
    if (!hasOurTables()) {
        if (m_failure == StoreFailure::None || m_failure == StoreFailure::WriteFailed)
            m_failure = StoreFailure::Damaged;
        return false;
    }
    return true;
}

bool LocalStore::createNew() {
    {
        // Create the file ourselves so that it is the owner's alone from its first byte on; SQLite gives its
        // journal the same permissions.
        QFile file(m_path);
        const bool existedEmpty = file.exists();
        if (!file.open(existedEmpty ? QIODevice::ReadWrite : (QIODevice::WriteOnly | QIODevice::NewOnly))) {
            m_failure = existedEmpty ? StoreFailure::ReadOnly : StoreFailure::CannotCreate;
            return false;
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    bool ok = m_db.open(m_path, Sqlite::Connection::Open::Existing, busyTimeoutMs);
    if (ok) {
        Sqlite::Transaction creation(m_db);
        ok = creation.isActive();
        for (const char* statement : schema) {
            if (!ok)
                break;
            ok = m_db.exec(statement);
        }
        ok = ok && creation.commit();
        if (!ok)
            m_failure = m_db.failure();
    }
    if (!ok) {
        if (m_failure == StoreFailure::None)
            m_failure = StoreFailure::CannotCreate;
        m_db.close();
        // Only a file that we made and that holds nothing is removed.
        QFile::remove(m_path);
        return false;
    }
    return true;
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
    m_failure = m_db.failure();
    if (m_failure == StoreFailure::None)
        m_failure = StoreFailure::WriteFailed;
    return false;
}

std::optional<qint64> LocalStore::userCount() {
    if (!m_open)
        return std::nullopt;
    Sqlite::Statement q(m_db, "SELECT COUNT(*) FROM allusers");
    if (!q.isValid() || !q.next()) {
        fail();
        return std::nullopt;
    }
    return q.int64(0);
}

std::optional<QVector<UserRecord>> LocalStore::page(qint64 offset, std::optional<qint64> knownCount) {
    if (!m_open)
        return std::nullopt;
    std::optional<qint64> firstId;
    if (knownCount && *knownCount > 0 && offset >= 0 && m_idIsRowid) {
        // Separate sub-queries: SQLite answers a lone min() or max() of the key from one end of the tree, but
        // scans the whole table for both in one.
        Sqlite::Statement ends(m_db, "SELECT (SELECT min(id) FROM allusers), (SELECT max(id) FROM allusers)");
        if (!ends.isValid() || !ends.next()) {
            fail();
            return std::nullopt;
        }
        const qint64 low = ends.int64(0);
        const qint64 high = ends.int64(1);
        // Unique ids, as many as the span between the ends holds: every id in between is there.
        if (high >= low && high - low == *knownCount - 1) {
            if (offset >= *knownCount)
                return QVector<UserRecord>{};
            firstId = low + offset;
        }
    }
    Sqlite::Statement q(m_db, firstId ? "SELECT userid, username, bnumber, jing, wei, gongb FROM allusers "
                                        "WHERE id >= ? ORDER BY id LIMIT 10"
                                      : "SELECT userid, username, bnumber, jing, wei, gongb FROM allusers "
                                        "ORDER BY id LIMIT 10 OFFSET ?");
    if (!q.isValid() || !q.bindInt64(1, firstId ? *firstId : offset)) {
        fail();
        return std::nullopt;
    }
    QVector<UserRecord> users;
    users.reserve(10);
    while (q.next())
        users.append(UserRecord{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5)});
    if (q.failed()) {
        fail();
        return std::nullopt;
    }
    return users;
}

std::optional<std::optional<SavedPosition>> LocalStore::savedPosition() {
    if (!m_open)
        return std::nullopt;
    Sqlite::Statement q(m_db, "SELECT gopage, goid FROM myconfig ORDER BY rowid LIMIT 1");
    if (!q.isValid()) {
        fail();
        return std::nullopt;
    }
    if (!q.next()) {
        if (q.failed()) {
            fail();
            return std::nullopt;
        }
        return std::optional<SavedPosition>{};
    }
    SavedPosition position;
    position.gopage = q.int32(0);
    if (!q.isNull(1))
        position.goid = q.int32(1);
    return std::optional<SavedPosition>{position};
}

bool LocalStore::saveSlot(int goid) {
    if (!m_open)
        return false;
    Sqlite::Statement q(m_db, "UPDATE myconfig SET goid = ? WHERE rowid = (SELECT min(rowid) FROM myconfig)");
    return (q.isValid() && q.bindInt64(1, goid) && q.run()) || fail();
}

bool LocalStore::savePosition(int gopage, int goid) {
    if (!m_open)
        return false;
    Sqlite::Statement q(m_db,
                        "UPDATE myconfig SET gopage = ?, goid = ? WHERE rowid = (SELECT min(rowid) FROM myconfig)");
    return (q.isValid() && q.bindInt64(1, gopage) && q.bindInt64(2, goid) && q.run()) || fail();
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
