// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/WriteAheadLog.h"

#include <system_error>
#include <utility>

namespace {

// The settings that belong to a connection rather than to the file.
void tuneForLog(Sqlite::Connection& db) {
    // A commit appends to the log and goes on; the log reaches the disk when it is folded in.
    db.exec("PRAGMA synchronous = NORMAL");
    // Folded when the import asks for it, on a thread of its own, and once at the end, instead of by the writer
    // every thousand pages, waiting for the disk each time.
    db.exec("PRAGMA wal_autocheckpoint = 0");
}

} // namespace

WriteAheadLog::WriteAheadLog(LocalStore& store)
    : m_db(store.connection())
    , m_path(store.path())
    , m_vfs(m_db.vfsName()) {
    if (!m_db.isOpen())
        return;
    {
        Sqlite::Statement mode(m_db, "PRAGMA journal_mode = WAL");
        m_on = mode.isValid() && mode.next() && mode.text(0) == QStringLiteral("wal");
    }
    if (m_on) {
        Sqlite::Statement sync(m_db, "PRAGMA synchronous");
        if (sync.isValid() && sync.next())
            m_synchronous = sync.int32(0);
        sync = Sqlite::Statement();
        tuneForLog(m_db);
    }
}

WriteAheadLog::~WriteAheadLog() {
    end();
}

bool WriteAheadLog::end() {
    // The folding connection goes first: while it is open the log could not be folded in and taken away.
    stopFolding();
    if (!m_on || std::exchange(m_ended, true))
        return true;
    const QByteArray restore = "PRAGMA synchronous = " + QByteArray::number(m_synchronous);
    m_db.exec(restore.constData());
    // The fold syncs the log, copies it into the file and syncs that. A connection still reading the file keeps it
    // from happening; the groups, committed without waiting for the disk, would then not be on it when the import
    // says they are stored: the log is synced instead. A fold that the disk failed is not made good by a sync that
    // then succeeds: the system may have dropped what the failed one was to write.
    const bool switched = m_db.exec("PRAGMA journal_mode = DELETE");
    if (switched && !m_db.usesWriteAheadLog())
        return true;
    const bool diskFailed = !switched && (m_db.lastFailureCode() & 0xff) == SQLITE_IOERR;
    return m_db.syncLog() && !diskFailed;
}

void WriteAheadLog::foldSoon() {
    if (!m_on || m_noFolder)
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_foldAsked = true;
    }
    if (m_folder.joinable()) {
        m_wake.notify_one();
        return;
    }
    try {
        m_folder = std::thread([this] { fold(); });
    } catch (const std::system_error&) {
        // No thread to be had: the fold at the end does it all, as it would for a short import.
        m_noFolder = true;
    }
}

void WriteAheadLog::fold() {
    // Opened on this thread, which alone uses it, through the same VFS as the import's connection. It only folds,
    // and that never waits for a lock.
    Sqlite::Connection db(m_path, Sqlite::Connection::Open::Existing, 0, m_vfs.isEmpty() ? nullptr : m_vfs.constData());
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_foldAsked; });
        if (m_stop)
            return;
        m_foldAsked = false;
        lock.unlock();
        // Passive: it copies what no reader still needs, and never waits for the writer nor holds it up. SQLite
        // syncs the file only after a fold that reached the log's end, which the writer's newer groups keep this one
        // from: what it copied reaches the disk here instead, and the last fold waits for the last groups only. A
        // failure (a full disk, say) leaves the log as it was, for the last fold.
        if (db.isOpen() && db.exec("PRAGMA wal_checkpoint(PASSIVE)"))
            db.syncFile();
        lock.lock();
    }
}

void WriteAheadLog::stopFolding() {
    if (!m_folder.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_folder.join();
}

void WriteAheadLog::join(Sqlite::Connection& db) {
    Sqlite::Statement mode(db, "PRAGMA journal_mode");
    const bool on = mode.isValid() && mode.next() && mode.text(0) == QStringLiteral("wal");
    mode = Sqlite::Statement();
    if (on)
        tuneForLog(db);
}
