// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/FindReader.h"

#include "common/Paging.h"
#include "store/LocalStore.h"
#include "store/ReadAheadVfs.h"

#include <QFileInfo>
#include <limits>

FindReader::Stamp FindReader::stampOf(const QString& path) {
    // Only looked at, never opened: closing a file of our own on the database would drop every lock that this
    // process's connections hold on it (POSIX locks belong to the process and the file, not to a descriptor).
    Stamp stamp;
    const QFileInfo file(path);
    if (file.exists()) {
        stamp.size = file.size();
        stamp.modified = file.lastModified();
    }
    const QFileInfo log(path + QStringLiteral("-wal"));
    if (log.exists()) {
        stamp.logSize = log.size();
        stamp.logModified = log.lastModified();
    }
    return stamp;
}

FindReader::FindReader(QString storePath)
    : m_storePath(std::move(storePath)) {}

FindReader::~FindReader() {
    stop();
}

bool FindReader::open(Sqlite::Connection& db, const QString& storePath) {
    return db.open(storePath, Sqlite::Connection::Open::ReadOnly, LocalStore::busyTimeoutMs, ReadAheadVfs::name());
}

StoreFailure FindReader::failureOf(Sqlite::Connection& db) {
    if (!db.isOpen())
        return db.failure() == StoreFailure::WriteFailed ? StoreFailure::CannotOpen : db.failure();
    // A statement refused for want of its table or a column is a file that isn't ours, as the store calls it.
    return (db.lastFailureCode() & 0xff) == SQLITE_ERROR ? StoreFailure::Damaged : db.explainFailure();
}

void FindReader::close() {
    stop();
    m_db.close();
}

void FindReader::start() {
    if (m_thread.joinable())
        return;
    // Opened here, on the finder's thread, so that stop() never interrupts a connection that is being opened.
    if (!m_db.isOpen())
        open(m_db, m_storePath);
    Sqlite::Connection& db = m_db;
    m_stop.store(false);
    m_read = Read();
    m_thread = std::thread([this, &db] {
        m_read = readUsers(db, m_storePath, m_stop);
        db.releaseMemory(); // the pages read are no use to the checks of a match
    });
}

FindReader::Read FindReader::take() {
    if (!m_thread.joinable())
        start();
    m_thread.join();
    return std::exchange(m_read, Read());
}

void FindReader::stop() {
    if (!m_thread.joinable())
        return;
    m_stop.store(true);
    m_db.interrupt();
    m_thread.join();
    m_read = Read();
}

FindReader::Read FindReader::readUsers(Sqlite::Connection& db, const QString& storePath,
                                       const std::atomic<bool>& stop) {
    Read read;
    read.stamp = stampOf(storePath);
    const auto failed = [&] {
        read.failure = failureOf(db);
        read.version.reset();
        return std::move(read); // holds no index yet, and an index is never copied
    };
    if (!db.isOpen())
        return failed();
    // The fields and the version that dates them from one state of the file.
    const Sqlite::ReadTransaction snapshot(db);
    if (!snapshot.isActive() || !(read.version = db.dataVersion()))
        return failed();
    // The span of the ids sizes the index for the common table without gaps; a table with gaps grows it.
    Sqlite::Statement ends(db, "SELECT (SELECT min(id) FROM allusers), (SELECT max(id) FROM allusers)");
    if (!ends.isValid() || !ends.next())
        return failed();
    const qint64 span = ends.isNull(0) ? 0 : qBound<qint64>(0, ends.int64(1) - ends.int64(0) + 1, maxReachableUsers);
    ends = Sqlite::Statement();
    // Each user is handed to the index from inside the statement's own loop over the table, in id order, as the file
    // holds its fields (UTF-8): no step and no call for each value of each of hundreds of thousands of users. The
    // function answers yes, and so ends the statement, at the last user that a page can reach.
    struct Reading {
        FindIndex index;
        const std::atomic<bool>* stop;
        qint64 lastId;
    } reading{FindIndex(), &stop, std::numeric_limits<qint64>::min()};
    reading.index.reserve(span, span * 64);
    const auto indexUser = [](void* context, sqlite3_value** values) {
        using Answer = Sqlite::Function::Answer;
        auto& r = *static_cast<Reading*>(context);
        const qint64 id = Sqlite::Function::int64(values[0]);
        // Out of id order the positions would name the wrong users: never, from this statement, but not trusted.
        if (r.stop->load(std::memory_order_relaxed) || id <= r.lastId)
            return Answer::Failed;
        r.lastId = id;
        r.index.append(id, Sqlite::Function::utf8(values[1]), Sqlite::Function::utf8(values[2]),
                       Sqlite::Function::utf8(values[3]), Sqlite::Function::utf8(values[4]));
        return r.index.size() == maxReachableUsers ? Answer::Yes : Answer::No;
    };
    const Sqlite::Function function(db, "marvolen_index_user", 5, indexUser, &reading);
    if (!function.isValid())
        return failed();
    Sqlite::Statement users(
        db,
        "SELECT 1 FROM allusers WHERE marvolen_index_user(id, userid, username, bnumber, gongb) ORDER BY id LIMIT 1");
    if (!users.isValid())
        return failed();
    users.next();
    if (stop.load())
        return Read();
    if (users.failed())
        return failed();
    FindIndex& index = reading.index;
    if (db.usesWriteAheadLog())
        read.version.reset();
    index.squeeze();
    read.index = std::move(index);
    return read;
}
