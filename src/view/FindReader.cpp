// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/FindReader.h"

#include "common/Paging.h"
#include "store/LocalStore.h"
#include "store/ReadAheadVfs.h"

#include <QFileInfo>
#include <algorithm>
#include <new>
#include <optional>
#include <thread>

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

namespace {

bool openForReading(Sqlite::Connection& db, const QString& storePath, int busyTimeoutMs) {
    if (!db.open(storePath, Sqlite::Connection::Open::ReadOnly, busyTimeoutMs, ReadAheadVfs::name()))
        return false;
    // The pages of a read are read once, in order, and a check of a match reads a handful: SQLite's usual cache of
    // two megabytes would only add to the program's memory.
    db.exec("PRAGMA cache_size = -128");
    return true;
}

} // namespace

bool FindReader::open(Sqlite::Connection& db, const QString& storePath) {
    return openForReading(db, storePath, LocalStore::busyTimeoutMs);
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
        if (m_read.index)
            m_read.index->filterGramsInBackground();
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

namespace {

// One connection's share of a read: the users with ids in [first, last].
struct Share {
    FindIndex index;
    qint64 first;
    qint64 last;
    const std::atomic<bool>* stop;
    std::atomic<bool>* giveUp; // set by either share when it fails, so that the other one ends too
    std::optional<qint64> lastId = std::nullopt;
    bool failed = false;
    bool outOfMemory = false;
};

// Reads a share on `db`, in id order. Each user is handed to the index from inside the statement's own loop over the
// table, as the file holds its fields (UTF-8): no step and no call for each value of each of hundreds of thousands of
// users. The function answers yes, and so ends the statement, at the last user that a page can reach.
void readShare(Sqlite::Connection& db, Share& share) {
    const auto indexUser = [](void* context, sqlite3_value** values) {
        using Answer = Sqlite::Function::Answer;
        auto& r = *static_cast<Share*>(context);
        const qint64 id = Sqlite::Function::int64(values[0]);
        if (r.stop->load(std::memory_order_relaxed) || r.giveUp->load(std::memory_order_relaxed))
            return Answer::Failed;
        // Out of id order, or outside the share, the positions would name the wrong users: never, from this
        // statement, but not trusted.
        if ((r.lastId && id <= *r.lastId) || id < r.first || id > r.last)
            return Answer::Failed;
        r.lastId = id;
        r.index.append(id, Sqlite::Function::utf8(values[1]), Sqlite::Function::utf8(values[2]),
                       Sqlite::Function::utf8(values[3]), Sqlite::Function::utf8(values[4]));
        return r.index.size() == maxReachableUsers ? Answer::Yes : Answer::No;
    };
    try {
        const Sqlite::Function function(db, "marvolen_index_user", 5, indexUser, &share);
        Sqlite::Statement users(db, "SELECT 1 FROM allusers WHERE marvolen_index_user(id, userid, username, bnumber, "
                                    "gongb) AND id BETWEEN ?1 AND ?2 ORDER BY id LIMIT 1");
        share.failed = !function.isValid() || !users.isValid() || !users.bindInt64(1, share.first) ||
                       !users.bindInt64(2, share.last) || (users.next(), users.failed());
    } catch (const std::bad_alloc&) {
        share.failed = true;
        share.outOfMemory = true;
    }
    if (share.failed)
        share.giveUp->store(true);
}

} // namespace

FindReader::Read FindReader::readUsers(Sqlite::Connection& db, const QString& storePath, const std::atomic<bool>& stop,
                                       qint64 twoSharesFrom) {
    Read read;
    read.stamp = stampOf(storePath);
    const auto failed = [&](Sqlite::Connection& on) {
        read.failure = failureOf(on);
        read.version.reset();
        return std::move(read); // holds no index yet, and an index is never copied
    };
    if (!db.isOpen())
        return failed(db);
    // The fields and the version that dates them from one state of the file.
    const Sqlite::ReadTransaction snapshot(db);
    if (!snapshot.isActive() || !(read.version = db.dataVersion()))
        return failed(db);
    Sqlite::Statement ends(db, "SELECT (SELECT min(id) FROM allusers), (SELECT max(id) FROM allusers)");
    if (!ends.isValid() || !ends.next())
        return failed(db);
    const qint64 firstId = ends.isNull(0) ? 0 : ends.int64(0);
    const qint64 lastId = ends.isNull(0) ? -1 : ends.int64(1);
    ends = Sqlite::Statement();
    const bool log = db.usesWriteAheadLog();
    // The span of the ids sizes the index for the common table without gaps; a table with gaps grows it. (Ids can lie
    // further apart than a qint64 counts.)
    const quint64 width = quint64(lastId) - quint64(firstId);
    const qint64 span = lastId < firstId ? 0 : qint64(std::min<quint64>(width, maxReachableUsers - 1) + 1);

    // A long list is read in two shares at once, the later one on a second connection. Its read transaction begins
    // while this one's holds the file: with the ordinary journal nobody can commit in between, so both read the same
    // state. A write-ahead log lets writers commit beside readers, so a file with one is read in one share.
    std::atomic<bool> giveUp{false};
    Share early{FindIndex(), firstId, lastId, &stop, &giveUp};
    std::optional<Share> late;
    Sqlite::Connection other;
    std::optional<Sqlite::ReadTransaction> otherSnapshot;
    if (GrowingBlock::adjoinsInPlace && !log && span >= twoSharesFrom && openForReading(other, storePath, 0)) {
        // No wait for a lock: one that isn't free at once leaves the read to this connection alone.
        otherSnapshot.emplace(other);
        if (otherSnapshot->isActive() && other.dataVersion()) {
            early.last = firstId + qint64(width / 2);
            late.emplace(Share{FindIndex(), early.last + 1, lastId, &stop, &giveUp});
        }
    }
    // The first share keeps room for every user's place, so that joining the second one's costs no second list.
    early.index.reserve(span, (late ? span / 2 : span) * 64);
    std::thread lateReader;
    if (late) {
        late->index.reserve(span - span / 2, (span - span / 2) * 64);
        lateReader = std::thread([&] { readShare(other, *late); });
    }
    readShare(db, early);
    if (lateReader.joinable())
        lateReader.join();
    if (stop.load())
        return Read();
    if (early.outOfMemory || (late && late->outOfMemory))
        throw std::bad_alloc(); // as a read in one share would
    if (early.failed)
        return failed(db);
    if (late && late->failed)
        return failed(other);
    // What the shares reserved beyond what they read goes: the second share's with the share, the first's here, when
    // it is the only one (a block joined to another is not resized again).
    if (late)
        early.index.adjoin(std::move(late->index), maxReachableUsers - early.index.size());
    else
        early.index.squeeze();
    if (log)
        read.version.reset();
    read.index = std::move(early.index);
    return read;
}
