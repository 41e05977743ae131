// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/StoreFailure.h"

#include <QByteArrayView>
#include <QLoggingCategory>
#include <QString>
#include <optional>
#include <sqlite3.h>
#include <string_view>

// The one way into the database file: a connection, its prepared statements and its transactions, over SQLite's
// C API. A connection is used by one thread at a time: the thread that opened it, or a thread it has been handed to
// for a stretch of work that the owner waits for before touching it again. Another thread that needs the file at
// the same time opens its own.
// Every failure of SQLite, with its own words and extended code, for an operator's report to be diagnosed. Off
// unless QT_LOGGING_RULES turns it on ("marvolen.store.debug=true" or "marvolen.store=true").
Q_DECLARE_LOGGING_CATEGORY(storeLog)

namespace Sqlite {

// What a result code means for the operator. SQLITE_OK means nothing went wrong.
StoreFailure failureOf(int resultCode);
// Whether a failed statement took more than itself: the disk, the file or the memory let the write down, rather
// than the database refusing this one change (a constraint, a value too big). What such a failure began with is
// to be written again, not skipped.
bool failureIsTransient(int resultCode);

class Connection final {
public:
    enum class Open {
        Existing,         // a file that isn't there is an error, never made by the opening
        ExistingOrCreate, // SQLite makes the file when it is missing
        ReadOnly          // an existing file, only read: no journal is ever rolled back or made through it
    };

    Connection() = default;
    // Open() with the same arguments.
    Connection(const QString& path, Open mode, int busyTimeoutMs, const char* vfs = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the file read-write (SQLite falls back to read-only by itself when the file can't be written); a file
    // locked by another connection is waited for up to busyTimeoutMs at each statement. The connection is defensive
    // and trusts no schema: triggers and views can't write SQLite's shadow tables nor use its virtual tables and
    // functions with side effects. False when it could not be opened: failure() says why. `vfs` names a VFS that
    // SQLite has registered (null: its default), for tests that put the file's every call through their own.
    bool open(const QString& path, Open mode, int busyTimeoutMs, const char* vfs = nullptr);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // The VFS it was opened through, for another connection to the same file; null: SQLite's default.
    const char* vfsName() const { return m_vfs.isEmpty() ? nullptr : m_vfs.constData(); }

    // Runs statements without values or rows (one or several, separated by semicolons).
    bool exec(const char* sql);
    // Whether the file was opened read-only.
    bool isReadOnly() const;
    // Whether a transaction is open; a failure inside one may end it (a full disk, say).
    bool inTransaction() const;
    // Whether the file this connection reads is no longer the one its path names (renamed, deleted or replaced): a
    // connection kept open for long would otherwise go on reading a file nobody else sees.
    bool hasMoved();
    // Whether the file keeps a write-ahead log (as this connection last saw it).
    bool usesWriteAheadLog();
    // Has the disk take what was written to the file's write-ahead log or journal (the one this connection has
    // open), whatever the connection's synchronous setting let it skip. True when there is none open.
    bool syncLog();
    // The same for the database file itself: what was copied into it reaches the disk now rather than at a later
    // sync, which then has less to wait for.
    bool syncFile();
    // Stops the statement running on this connection as soon as it can (it fails with SQLITE_INTERRUPT). Safe from
    // another thread, as long as the connection is neither opened nor closed meanwhile.
    void interrupt();
    // Gives the pages it keeps in memory, and doesn't need now, back to the heap.
    void releaseMemory() {
        if (m_db)
            sqlite3_db_release_memory(m_db);
    }
    // A number that changes whenever another connection has committed to the file since it was last asked, and
    // never for this connection's own commits; nothing when it can't be read.
    std::optional<qint64> dataVersion();
    // Inside a transaction that has read the file and written nothing: the header bytes that SQLite itself compares
    // to learn whether another connection has changed the file since (the change counter, the page count, the free
    // list, and the version the page count is valid for). Every commit in rollback-journal mode changes them. Nothing
    // in write-ahead-log mode, whose commits leave them alone, outside such a transaction, or when the read fails.
    // beforeOwnWrites: inside a write transaction that has written nothing yet, the stamp of the file as committed.
    std::optional<QByteArray> changeStamp(bool beforeOwnWrites = false);
    // The stamp that a commit of this library turns `before` into when it changes no page of the file's size or
    // free list (a row updated in place): the change counter one up, and this version of SQLite as its writer.
    static QByteArray stampAfterOwnCommit(const QByteArray& before);

    // The code and the kind of the last failure on this connection; a later success doesn't clear them.
    int lastFailureCode() const { return m_lastFailure; }
    StoreFailure failure() const { return failureOf(m_lastFailure); }
    // What the operator is told about the last failure of a call that failed: never None. A file that reads as
    // damaged is looked at again through a connection of its own; when that finds it whole, the damage was a read
    // that failed on the way, and is told as one.
    StoreFailure explainFailure(); // Remembers a failed call's result code (the extended one, when SQLite has it).
    bool fail(int resultCode);

private:
    friend class Statement;
    friend class Function;
    friend class Transaction;
    friend class ReadTransaction;

    bool sync(int whichFile); // SQLITE_FCNTL_FILE_POINTER or SQLITE_FCNTL_JOURNAL_POINTER

    sqlite3* m_db = nullptr;
    int m_lastFailure = SQLITE_OK;
    QByteArray m_vfs; // empty: SQLite's default
};

// One prepared statement with its bound values. Texts are bound as UTF-8, the file's own encoding.
class Statement final {
public:
    enum class Lifetime {
        Once,      // run a few times and let go
        Persistent // kept for a long run of lines: SQLite then avoids its lookaside memory for it
    };

    Statement() = default;
    // Invalid when SQLite refuses the statement; the connection remembers why.
    Statement(Connection& db, std::string_view sql, Lifetime lifetime = Lifetime::Once);
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return m_statement != nullptr; }

    // The bytes are not copied: they must stay put until the statement has run and been reset. An empty text stays
    // text, never NULL.
    bool bindText(int index, QByteArrayView utf8) {
        static const char empty[] = "";
        const char* data = utf8.isEmpty() ? empty : utf8.data();
        return check(sqlite3_bind_text(m_statement, index, data, static_cast<int>(utf8.size()), SQLITE_STATIC));
    }
    bool bindInt64(int index, qint64 value) { return check(sqlite3_bind_int64(m_statement, index, value)); }

    // Steps once: true when a row is in hand. False at the end and on failure; failed() tells the two apart.
    bool next() {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        m_failed = rc != SQLITE_DONE;
        if (m_failed)
            m_db->fail(rc);
        return false;
    }
    // Runs a statement that gives no rows, or only looks at its first: true unless it failed.
    bool run() {
        next();
        return !m_failed;
    }
    bool failed() const { return m_failed; }
    // Ready to run again, the bound values kept.
    void reset() {
        sqlite3_reset(m_statement);
        m_failed = false;
    }
    void clearBindings() { sqlite3_clear_bindings(m_statement); }

    // The row in hand; a column out of range or without a value reads as 0 or empty text.
    bool hasRow() const { return sqlite3_data_count(m_statement) > 0; }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    qint64 int64(int column) const { return sqlite3_column_int64(m_statement, column); }
    int int32(int column) const { return sqlite3_column_int(m_statement, column); }
    QString text(int column) const;
    // The column's UTF-8 bytes as SQLite holds them, without a copy: valid until the next step or reset.
    QByteArrayView utf8(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return QByteArrayView(data, data ? sqlite3_column_bytes(m_statement, column) : 0);
    }

private:
    bool check(int rc) { return rc == SQLITE_OK || m_db->fail(rc); }

    Connection* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    bool m_failed = false;
};

// A function of ours that the statements of one connection can call while this lives. A statement that hands each of
// its rows to such a function in its WHERE clause does a whole table's work in SQLite's own loop, without a step and a
// call for each value of each row.
class Function final {
public:
    enum class Answer { No, Yes, Failed };
    // Gets the context given and the values of the call's arguments; Failed fails the statement.
    using Call = Answer (*)(void* context, sqlite3_value** values);

    // Invalid when SQLite refuses it; the connection remembers why.
    Function(Connection& db, const char* name, int arguments, Call call, void* context);
    ~Function();
    Function(const Function&) = delete;
    Function& operator=(const Function&) = delete;

    bool isValid() const { return m_valid; }

    // A value's UTF-8 bytes, without a copy: valid while the call lasts. NULL reads as empty text.
    static QByteArrayView utf8(sqlite3_value* value) {
        const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return QByteArrayView(data, data ? sqlite3_value_bytes(value) : 0);
    }
    static qint64 int64(sqlite3_value* value) { return sqlite3_value_int64(value); }

private:
    struct Target {
        Call call;
        void* context;
    };
    static void called(sqlite3_context* context, int count, sqlite3_value** values);

    Connection& m_db;
    QByteArray m_name;
    int m_arguments;
    Target m_target;
    bool m_valid = false;
};

// BEGIN IMMEDIATE on construction: the write lock is taken now (waiting out the busy timeout), not at the first
// write. Whatever is not committed when the guard goes is rolled back.
class Transaction final {
public:
    explicit Transaction(Connection& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // False when BEGIN failed; the connection says why.
    bool isActive() const { return m_active; }
    // False when the commit failed; what it held is rolled back.
    bool commit();
    void rollback();

private:
    Connection& m_db;
    bool m_active = false;
};

// A plain BEGIN on construction, ended when the guard goes: the statements in between read one state of the file,
// however many they are, as no other connection can commit while it lasts (or, with a write-ahead log, none of its
// commits is seen). Inside a transaction already open on the connection it does nothing: that one holds the state.
class ReadTransaction final {
public:
    explicit ReadTransaction(Connection& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

    // False when BEGIN failed; the connection says why.
    bool isActive() const { return m_active; }

private:
    Connection& m_db;
    bool m_own = false; // began here, not inside another
    bool m_active = false;
};

} // namespace Sqlite
