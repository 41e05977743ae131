// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/WriteAheadLog.h"

namespace {

// The settings that belong to a connection rather than to the file.
void tuneForLog(Sqlite::Connection& db) {
    // A commit appends to the log and goes on; the log reaches the disk when it is folded in.
    db.exec("PRAGMA synchronous = NORMAL");
    // One fold of the log at the end instead of one every thousand pages, each waiting for the disk.
    db.exec("PRAGMA wal_autocheckpoint = 0");
}

} // namespace

WriteAheadLog::WriteAheadLog(LocalStore& store)
    : m_db(store.connection()) {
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
    if (!m_on)
        return;
    const QByteArray restore = "PRAGMA synchronous = " + QByteArray::number(m_synchronous);
    m_db.exec(restore.constData());
    // The fold syncs the log, copies it into the file and syncs that. A connection still reading the file keeps it
    // from happening; the groups, committed without waiting for the disk, would then not be on it when the import
    // says they are stored.
    if (!m_db.exec("PRAGMA journal_mode = DELETE") || m_db.usesWriteAheadLog())
        m_db.syncLog();
}

void WriteAheadLog::join(Sqlite::Connection& db) {
    Sqlite::Statement mode(db, "PRAGMA journal_mode");
    const bool on = mode.isValid() && mode.next() && mode.text(0) == QStringLiteral("wal");
    mode = Sqlite::Statement();
    if (on)
        tuneForLog(db);
}
