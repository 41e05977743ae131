// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/LocalStore.h"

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

    // The log is the file's, but how a connection syncs and folds it is the connection's own: a writer that opens a
    // connection of its own while the log is on calls this on it. Its settings end with the connection.
    static void join(Sqlite::Connection& db);

private:
    Sqlite::Connection& m_db;
    bool m_on = false;
    int m_synchronous = 2; // FULL, SQLite's own default
};
