// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/Sqlite.h"

#include <QtEndian>
#include <new>
#include <utility>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Every event opens the file afresh, and closing the connection gives its lookaside and page cache (about a quarter
// of a megabyte) back to the heap. glibc returns a free top of the heap to the kernel once it passes 128 KB, so each
// page change would take the same memory from the kernel again and fault it in page by page: a sixth of its time.
// Keeping a few megabytes of free heap costs nothing next to that.
void keepFreedConnectionMemory() {
#if defined(__GLIBC__)
    [[maybe_unused]] static const bool kept = mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024) == 1;
#endif
}

// SQLite counts every allocation of every connection under one process-wide lock, for sqlite3_memory_used() and heap
// limits, which this program never asks for; a large import makes several allocations a line and paid a twentieth
// of its instructions for the count. It can only be turned off before SQLite starts, which the first open does.
void skipMemoryStatistics() {
    [[maybe_unused]] static const bool skipped = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
}

} // namespace

// Warnings and below are off until a rule turns them on: an operator's log stays quiet unless asked.
Q_LOGGING_CATEGORY(storeLog, "marvolen.store", QtCriticalMsg)

namespace Sqlite {

StoreFailure failureOf(int resultCode) {
    switch (resultCode & 0xff) {
    case SQLITE_OK:
        return StoreFailure::None;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StoreFailure::Busy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return StoreFailure::ReadOnly;
    case SQLITE_FULL:
        return StoreFailure::DiskFull;
    case SQLITE_IOERR:
        return StoreFailure::ReadWriteFailed;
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

bool failureIsTransient(int resultCode) {
    switch (resultCode & 0xff) {
    case SQLITE_CONSTRAINT:
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
        return false;
    default:
        return true;
    }
}

Connection::Connection(const QString& path, Open mode, int busyTimeoutMs, const char* vfs) {
    open(path, mode, busyTimeoutMs, vfs);
}

Connection::~Connection() {
    close();
}

bool Connection::open(const QString& path, Open mode, int busyTimeoutMs, const char* vfs) {
    close();
    keepFreedConnectionMemory();
    skipMemoryStatistics();
    m_vfs = vfs ? QByteArray(vfs) : QByteArray();
    int flags = (mode == Open::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX |
                SQLITE_OPEN_PRIVATECACHE;
    if (mode == Open::ExistingOrCreate)
        flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, vfs);
    if (rc != SQLITE_OK) {
        fail(rc);
        close();
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    // A file can come from anywhere (a copy from another machine, one left in a shared folder): the triggers and
    // views in its schema must not reach SQLite's shadow tables, its virtual tables or functions with side effects.
    // A connection that can't be held to that is not used at all.
    int defensive = 0;
    int trustedSchema = 1;
    const int guarded = sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive);
    const int distrusted =
        guarded == SQLITE_OK ? sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trustedSchema) : guarded;
    if (distrusted != SQLITE_OK || defensive != 1 || trustedSchema != 0) {
        fail(distrusted != SQLITE_OK ? distrusted : SQLITE_CANTOPEN);
        close();
        return false;
    }
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    return true;
}

void Connection::close() {
    // Statements still alive keep the connection until they go (the _v2 close waits for them).
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool Connection::fail(int resultCode) {
    // A statement's own code can be the plain one; the connection may know the extended code behind it.
    const int extended = m_db ? sqlite3_extended_errcode(m_db) : SQLITE_OK;
    m_lastFailure = (extended & 0xff) == (resultCode & 0xff) ? extended : resultCode;
    if (m_lastFailure == SQLITE_OK)
        m_lastFailure = SQLITE_ERROR;
    qCWarning(storeLog, "SQLite failed with %d (%s): %s; file %s", m_lastFailure, sqlite3_errstr(m_lastFailure),
              m_db ? sqlite3_errmsg(m_db) : "not open", m_db ? sqlite3_db_filename(m_db, "main") : "none");
    return false;
}

StoreFailure Connection::explainFailure() {
    const StoreFailure failure = failureOf(m_lastFailure);
    if (failure == StoreFailure::None)
        return StoreFailure::WriteFailed;
    const char* file = m_db ? sqlite3_db_filename(m_db, "main") : nullptr;
    if (failure != StoreFailure::Damaged || !file || !*file)
        return failure;
    // A read that came back short gives SQLite a page of zeros, which it takes for damage. Whether the file itself
    // is damaged is asked again from the start, through the same VFS, without a lock of ours in the way for long.
    sqlite3* fresh = nullptr;
    bool whole = false;
    if (sqlite3_open_v2(file, &fresh, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE,
                        m_vfs.isEmpty() ? nullptr : m_vfs.constData()) == SQLITE_OK) {
        sqlite3_busy_timeout(fresh, 200);
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(fresh, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW) {
            const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            whole = answer && qstrcmp(answer, "ok") == 0;
        }
        sqlite3_finalize(check);
    }
    sqlite3_close_v2(fresh);
    qCWarning(storeLog, "SQLite's failure %d on %s: the file checks %s", m_lastFailure, file,
              whole ? "whole: a read failed" : "damaged, or could not be checked");
    return whole ? StoreFailure::ReadWriteFailed : StoreFailure::Damaged;
}

bool Connection::exec(const char* sql) {
    if (!m_db)
        return fail(SQLITE_MISUSE);
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK || fail(rc);
}

bool Connection::isReadOnly() const {
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

bool Connection::inTransaction() const {
    return m_db && !sqlite3_get_autocommit(m_db);
}

bool Connection::hasMoved() {
    int moved = 0;
    return m_db && sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

bool Connection::usesWriteAheadLog() {
    Statement mode(*this, "PRAGMA journal_mode");
    return mode.isValid() && mode.next() && mode.utf8(0) == QByteArrayView("wal");
}

bool Connection::syncLog() {
    return sync(SQLITE_FCNTL_JOURNAL_POINTER);
}

bool Connection::syncFile() {
    return sync(SQLITE_FCNTL_FILE_POINTER);
}

bool Connection::sync(int whichFile) {
    if (!m_db)
        return false;
    sqlite3_file* file = nullptr;
    const int found = sqlite3_file_control(m_db, "main", whichFile, &file);
    if (found != SQLITE_OK)
        return fail(found);
    if (!file || !file->pMethods)
        return true;
    const int synced = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
    return synced == SQLITE_OK || fail(synced);
}

void Connection::interrupt() {
    if (m_db)
        sqlite3_interrupt(m_db);
}

std::optional<qint64> Connection::dataVersion() {
    Statement version(*this, "PRAGMA data_version");
    if (!version.isValid() || !version.next())
        return std::nullopt;
    return version.int64(0);
}

std::optional<QByteArray> Connection::changeStamp(bool beforeOwnWrites) {
    const int state = m_db ? sqlite3_txn_state(m_db, "main") : SQLITE_TXN_NONE;
    if (state != SQLITE_TXN_READ && !(beforeOwnWrites && state == SQLITE_TXN_WRITE))
        return std::nullopt;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return std::nullopt;
    // The file as it lies on disk under the shared lock this transaction holds, not as this connection caches it.
    constexpr int headerSize = 100;
    char header[headerSize];
    if (file->pMethods->xRead(file, header, headerSize, 0) != SQLITE_OK)
        return std::nullopt;
    constexpr int walVersion = 2;
    if (header[18] == walVersion || header[19] == walVersion)
        return std::nullopt;
    return QByteArray(header + 24, 16) + QByteArray(header + 92, 8);
}

QByteArray Connection::stampAfterOwnCommit(const QByteArray& before) {
    QByteArray after = before;
    if (after.size() != 24)
        return after;
    // The counter at offset 24 of the header, the version it is valid for at 92, and the writer's version at 96.
    const quint32 counter = qFromBigEndian<quint32>(before.constData()) + 1;
    qToBigEndian(counter, after.data());
    qToBigEndian(counter, after.data() + 16);
    qToBigEndian(quint32(sqlite3_libversion_number()), after.data() + 20);
    return after;
}

Statement::Statement(Connection& db, std::string_view sql, Lifetime lifetime)
    : m_db(&db) {
    if (!db.m_db) {
        db.fail(SQLITE_MISUSE);
        return;
    }
    const unsigned flags = lifetime == Lifetime::Persistent ? SQLITE_PREPARE_PERSISTENT : 0;
    const int rc = sqlite3_prepare_v3(db.m_db, sql.data(), static_cast<int>(sql.size()), flags, &m_statement, nullptr);
    if (rc != SQLITE_OK) {
        db.fail(rc);
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db)
    , m_statement(std::exchange(other.m_statement, nullptr))
    , m_failed(other.m_failed) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_db = other.m_db;
        m_statement = std::exchange(other.m_statement, nullptr);
        m_failed = other.m_failed;
    }
    return *this;
}

QString Statement::text(int column) const {
    // SQLite's own conversion, as the file's readers have always seen it; NULL reads as empty text.
    const auto* data = static_cast<const QChar*>(sqlite3_column_text16(m_statement, column));
    return data ? QString(data, sqlite3_column_bytes16(m_statement, column) / qsizetype(sizeof(QChar))) : QString();
}

Function::Function(Connection& db, const char* name, int arguments, Call call, void* context)
    : m_db(db)
    , m_name(name)
    , m_arguments(arguments)
    , m_target{call, context} {
    if (!db.m_db) {
        db.fail(SQLITE_MISUSE);
        return;
    }
    // Only for our statements: neither a view nor a trigger in the file may call it.
    const int rc = sqlite3_create_function_v2(db.m_db, name, arguments, SQLITE_UTF8 | SQLITE_DIRECTONLY, &m_target,
                                              called, nullptr, nullptr, nullptr);
    m_valid = rc == SQLITE_OK || db.fail(rc);
}

Function::~Function() {
    if (m_valid && m_db.m_db)
        sqlite3_create_function_v2(m_db.m_db, m_name.constData(), m_arguments, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
}

void Function::called(sqlite3_context* context, int, sqlite3_value** values) {
    const auto* target = static_cast<const Target*>(sqlite3_user_data(context));
    // Nothing may be thrown through SQLite's C.
    Answer answer = Answer::Failed;
    try {
        answer = target->call(target->context, values);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (answer == Answer::Failed)
        sqlite3_result_error(context, "refused by a function of the program", -1);
    else
        sqlite3_result_int(context, answer == Answer::Yes ? 1 : 0);
}

Transaction::Transaction(Connection& db)
    : m_db(db)
    , m_active(db.exec("BEGIN IMMEDIATE")) {}

Transaction::~Transaction() {
    rollback();
}

bool Transaction::commit() {
    if (!m_active)
        return false;
    m_active = false;
    if (m_db.exec("COMMIT"))
        return true;
    // A commit that failed may leave the transaction open (a busy reader, say): nothing of it is kept.
    if (m_db.inTransaction()) {
        const int why = m_db.m_lastFailure;
        m_db.exec("ROLLBACK");
        m_db.m_lastFailure = why;
    }
    return false;
}

void Transaction::rollback() {
    if (!m_active)
        return;
    m_active = false;
    // A failure inside the transaction may have ended it already.
    if (m_db.inTransaction()) {
        const int why = m_db.m_lastFailure;
        m_db.exec("ROLLBACK");
        m_db.m_lastFailure = why;
    }
}

ReadTransaction::ReadTransaction(Connection& db)
    : m_db(db)
    , m_own(!db.inTransaction()) {
    m_active = !m_own || db.exec("BEGIN");
}

ReadTransaction::~ReadTransaction() {
    if (!m_own || !m_active || !m_db.inTransaction())
        return;
    // Nothing was written: ending it only lets the file go. The failure of a read inside stays the one remembered.
    const int why = m_db.m_lastFailure;
    if (!m_db.exec("COMMIT"))
        m_db.exec("ROLLBACK");
    m_db.m_lastFailure = why;
}

} // namespace Sqlite
