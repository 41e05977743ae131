#include "store/LocalStore.h"

#include "common/Texts.h"
#include "store/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <sqlite3.h>

namespace {

// How long a file locked by another program is waited for before the operator hears about it.
constexpr int busyTimeoutMs = 2000;

const char* const schema[] = {
    ("CREATE TABLE allusers (id INTEGER PRIMARY KEY, userid TEXT, username TEXT, bnumber TEXT, jing TEXT, wei TEXT, "
     "gongb TEXT, wz TEXT, adress TEXT)"),
    "CREATE INDEX allusers_userid ON allusers (userid)",
    "CREATE TABLE myconfig (gopage INTEGER, goid INTEGER)",
    "INSERT INTO myconfig (gopage, goid) VALUES (0, 0)",
};

QString nextConnectionName() {
    static std::atomic<quint64> counter{0};
    return QStringLiteral("marvolen-local-%1").arg(counter.fetch_add(1));
}

StoreFailure classify(int sqliteCode) {
    switch (sqliteCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StoreFailure::Busy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return StoreFailure::ReadOnly;
    case SQLITE_FULL:
        return StoreFailure::DiskFull;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_SCHEMA:
        return StoreFailure::Damaged;
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        return StoreFailure::CannotOpen;
    default:
        return StoreFailure::WriteFailed;
    }
}

} // namespace

QString failureMessage(StoreFailure failure) {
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
    : m_path(path)
    , m_connectionName(nextConnectionName()) {
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_path);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));

    const QFileInfo info(m_path);
    // An empty file holds nothing to lose (a creation cut short leaves one): it is set up like a missing one.
    m_open = (info.exists() && info.size() > 0) ? openExisting() : createNew();
    if (!m_open)
        m_db.close();
}

LocalStore::~LocalStore() {
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

sqlite3* LocalStore::handle() const {
    const QVariant v = m_db.driver() ? m_db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.data());
}

bool LocalStore::checkWritable() {
    if (!m_open)
        return false;
    sqlite3* h = handle();
    if ((h && sqlite3_db_readonly(h, "main") == 1) || !QFileInfo(QFileInfo(m_path).absolutePath()).isWritable()) {
        m_failure = StoreFailure::ReadOnly;
        return false;
    }
    return true;
}

bool LocalStore::openExisting() {
    if (!m_db.open()) {
        m_failure = classify(m_db.lastError().nativeErrorCode().toInt());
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
    bool ok = m_db.open() && exec(QStringLiteral("BEGIN IMMEDIATE"));
    for (const char* statement : schema) {
        if (!ok)
            break;
        ok = exec(QString::fromLatin1(statement));
    }
    ok = ok && exec(QStringLiteral("COMMIT"));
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
    const auto columnsOf = [&](const QString& table, QStringList& columns) {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            return fail(q);
        const bool users = table == QStringLiteral("allusers");
        while (q.next()) {
            const QString name = q.value(1).toString().toLower();
            columns << name;
            if (users && q.value(5).toInt() > 0) {
                ++primaryKeyColumns;
                idIsIntegerKey = name == QStringLiteral("id") &&
                                 q.value(2).toString().compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) == 0;
            }
        }
        return true;
    };
    // Reading the schema is what makes SQLite look at the file: a foreign file fails here.
    QStringList users;
    QStringList config;
    if (!columnsOf(QStringLiteral("allusers"), users) || !columnsOf(QStringLiteral("myconfig"), config))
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

bool LocalStore::exec(const QString& sql) {
    QSqlQuery q(m_db);
    return q.exec(sql) || fail(q);
}

bool LocalStore::fail(const QSqlQuery& query) {
    return fail(query.lastError());
}

bool LocalStore::fail(const QSqlError& error) {
    int code = error.nativeErrorCode().toInt();
    if (sqlite3* h = handle(); h && code == 0)
        code = sqlite3_extended_errcode(h);
    m_failure = classify(code);
    return false;
}

std::optional<qint64> LocalStore::userCount() {
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM allusers")) || !q.next()) {
        fail(q);
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

std::optional<QVector<UserRecord>> LocalStore::page(qint64 offset, std::optional<qint64> knownCount) {
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    std::optional<qint64> firstId;
    if (knownCount && *knownCount > 0 && offset >= 0 && m_idIsRowid) {
        // Separate sub-queries: SQLite answers a lone min() or max() of the key from one end of the tree, but
        // scans the whole table for both in one.
        QSqlQuery ends(m_db);
        ends.setForwardOnly(true);
        if (!ends.exec(QStringLiteral("SELECT (SELECT min(id) FROM allusers), (SELECT max(id) FROM allusers)")) ||
            !ends.next()) {
            fail(ends);
            return std::nullopt;
        }
        const qint64 low = ends.value(0).toLongLong();
        const qint64 high = ends.value(1).toLongLong();
        // Unique ids, as many as the span between the ends holds: every id in between is there.
        if (high >= low && high - low == *knownCount - 1) {
            if (offset >= *knownCount)
                return QVector<UserRecord>{};
            firstId = low + offset;
        }
    }
    if (firstId) {
        q.prepare(QStringLiteral(
            "SELECT userid, username, bnumber, jing, wei, gongb FROM allusers WHERE id >= ? ORDER BY id LIMIT 10"));
        q.addBindValue(*firstId);
    } else {
        q.prepare(QStringLiteral(
            "SELECT userid, username, bnumber, jing, wei, gongb FROM allusers ORDER BY id LIMIT 10 OFFSET ?"));
        q.addBindValue(offset);
    }
    if (!q.exec()) {
        fail(q);
        return std::nullopt;
    }
    QVector<UserRecord> users;
    users.reserve(10);
    while (q.next()) {
        users.append(UserRecord{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString(), q.value(4).toString(), q.value(5).toString()});
    }
    if (q.lastError().isValid()) {
        fail(q);
        return std::nullopt;
    }
    return users;
}

std::optional<std::optional<SavedPosition>> LocalStore::savedPosition() {
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT gopage, goid FROM myconfig ORDER BY rowid LIMIT 1"))) {
        fail(q);
        return std::nullopt;
    }
    if (!q.next())
        return std::optional<SavedPosition>{};
    SavedPosition position;
    position.gopage = q.value(0).toInt();
    if (!q.value(1).isNull())
        position.goid = q.value(1).toInt();
    return std::optional<SavedPosition>{position};
}

bool LocalStore::saveSlot(int goid) {
    if (!m_open)
        return false;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE myconfig SET goid = ? WHERE rowid = (SELECT min(rowid) FROM myconfig)"));
    q.addBindValue(goid);
    return q.exec() || fail(q);
}

bool LocalStore::savePosition(int gopage, int goid) {
    if (!m_open)
        return false;
    QSqlQuery q(m_db);
    q.prepare(
        QStringLiteral("UPDATE myconfig SET gopage = ?, goid = ? WHERE rowid = (SELECT min(rowid) FROM myconfig)"));
    q.addBindValue(gopage);
    q.addBindValue(goid);
    return q.exec() || fail(q);
}

bool LocalStore::deleteAllUsers() {
    return m_open && exec(QStringLiteral("DELETE FROM allusers"));
}

bool LocalStore::forEachSearchable(
    qint64 limit, const std::function<void(QStringView, QStringView, QStringView, QStringView)>& visit) {
    sqlite3* db = m_open ? handle() : nullptr;
    if (!db)
        return false;
    // Straight through the C API: a QVariant and a QString for each of over a million values would take longer
    // than the reading itself.
    sqlite3_stmt* q = nullptr;
    const char sql[] = "SELECT userid, username, bnumber, gongb FROM allusers ORDER BY id LIMIT ?";
    int rc = sqlite3_prepare_v2(db, sql, sizeof sql, &q, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int64(q, 1, limit);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(q);
        if (rc != SQLITE_ROW)
            break;
        QStringView fields[4];
        for (int i = 0; i < 4; ++i) {
            const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(q, i));
            fields[i] = QStringView(text, text ? sqlite3_column_bytes16(q, i) / 2 : 0);
        }
        visit(fields[0], fields[1], fields[2], fields[3]);
    }
    sqlite3_finalize(q);
    if (rc != SQLITE_DONE) {
        m_failure = classify(rc);
        return false;
    }
    return true;
}

bool LocalStore::clearAll() {
    if (!m_open)
        return false;
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    if (deleteAllUsers() && savePosition(0, 0) && exec(QStringLiteral("COMMIT")))
        return true;
    const StoreFailure failure = m_failure;
    exec(QStringLiteral("ROLLBACK"));
    m_failure = failure;
    return false;
}
