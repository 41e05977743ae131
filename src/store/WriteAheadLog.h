// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/LocalStore.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// While an import stores its lines the file keeps a write-ahead log. A group's commit then appends to the log instead
// of waiting for the disk two or three times, which is what a large import would otherwise spend its time on. A crash
// of the program loses no committed group, and a power loss still leaves a sound file (at worst without the groups
// committed since the log was last folded into it). Afterwards the file goes back to its ordinary journal, which
// folds the log in; should that fail (another program reading), the file simply stays in log mode, which SQLite
// opens as well, with its log synced to the disk.
class WriteAheadLog final {
public:
    explicit WriteAheadLog(LocalStore& store);
    ~WriteAheadLog();
    WriteAheadLog(const WriteAheadLog&) = delete;
    WriteAheadLog& operator=(const WriteAheadLog&) = delete;

    // Has what the groups have committed so far folded into the file by a thread and a connection of its own, while
    // the import goes on writing on this one: the fold at the end then only has the last groups left to copy and to
    // sync. A fold still running is not asked twice. Each fold syncs the log before it copies it and the file after,
    // as the one at the end does; one that fails leaves it all to that one.
    void foldSoon();

    // Folds the log into the file and goes back to the ordinary journal, as going does (once: going then does
    // nothing more). False when the groups committed are not known to be on the disk: the fold failed for want of the
    // disk or the system, or it could not run and the sync of the log failed too.
    bool end();

    // The log is the file's, but how a connection syncs and folds it is the connection's own: a writer that opens a
    // connection of its own while the log is on calls this on it. Its settings end with the connection.
    static void join(Sqlite::Connection& db);

private:
    void fold();
    void stopFolding();

    Sqlite::Connection& m_db;
    QString m_path;
    QByteArray m_vfs; // empty: SQLite's default
    bool m_on = false;
    bool m_ended = false;
    int m_synchronous = 2; // FULL, SQLite's own default

    std::thread m_folder;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_foldAsked = false;
    bool m_stop = false;
    bool m_noFolder = false; // no thread could be started for it
};
