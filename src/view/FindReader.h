// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/Sqlite.h"
#include "store/StoreFailure.h"
#include "view/FindIndex.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <optional>
#include <thread>

// The finder's own read-only connection to the file, and the thread that reads the users' fields through it ahead
// of the first find. The connection is the reading thread's while a read runs; the finder uses it again (to check a
// match, to date what was read) only once it has waited for that thread.
class FindReader final {
public:
    // What tells one state of the file from another without opening it: the sizes and times of the file and its
    // write-ahead log. It can be fooled, and dates what was read only while the file keeps a log (see Read).
    struct Stamp {
        qint64 size = -1;
        QDateTime modified;
        qint64 logSize = -1;
        QDateTime logModified;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& path);

    struct Read {
        std::optional<FindIndex> index; // nothing when the read failed or was stopped
        // SQLite's data version of the connection, from the read's own transaction: while the connection stays
        // open and the number stays the same, nobody has committed since. Nothing for a file with a write-ahead
        // log, whose reader lets the file go after each read (an idle reader would keep the log from being folded
        // in): the stamp, taken before the read began, dates it then.
        std::optional<qint64> version;
        Stamp stamp;
        StoreFailure failure = StoreFailure::None;
    };

    explicit FindReader(QString storePath);
    ~FindReader(); // stops a read under way and waits for its thread
    FindReader(const FindReader&) = delete;
    FindReader& operator=(const FindReader&) = delete;

    // Starts a read on a thread of its own, unless one is under way. The index read has its filter built behind it
    // (FindIndex::filterGramsInBackground).
    void start();
    bool isReading() const { return m_thread.joinable(); }
    // Waits for the read under way (starting one when none is) and hands over what it read.
    Read take();
    // Stops a read under way at its next row and waits for it; what it had read is dropped.
    void stop();

    // The connection the last read ran on, for use between reads (nothing runs on it then). A connection closed
    // since is not opened again here: what it dated is not dated by a new one.
    Sqlite::Connection& connection() { return m_db; }
    // Lets the file go; the next read opens it again.
    void close();
    // The store's failure for the last failure on `db`.
    static StoreFailure failureOf(Sqlite::Connection& db);

    // Opens `db` on the file as the finder reads it: read-only, through the VFS that reads ahead.
    static bool open(Sqlite::Connection& db, const QString& storePath);
    // Lists with at least this span of ids are read in two shares at once, on two threads and connections.
    static constexpr qint64 twoSharesFromUsers = 32768;
    // One read of the first users the page box can reach, in id order, on `db` (a connection open on the file),
    // until `stop` is set. The work of the reading thread.
    static Read readUsers(Sqlite::Connection& db, const QString& storePath, const std::atomic<bool>& stop,
                          qint64 twoSharesFrom = twoSharesFromUsers);

private:
    QString m_storePath;
    Sqlite::Connection m_db;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    Read m_read; // the reading thread's result, taken once it has been joined
};
