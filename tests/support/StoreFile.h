// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Statements on a database file through a connection of the test's own, over SQLite's C API rather than the
// program's classes: for set-ups the program would never make, and for checks that don't trust its reading.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <sqlite3.h>

namespace StoreFile {

// One connection to the file, for as long as the object lives (a lock taken by a statement is held that long).
class Connection {
public:
    explicit Connection(const QString& path) {
        if (sqlite3_open(QFile::encodeName(path).constData(), &m_db) != SQLITE_OK)
            fail();
    }
    ~Connection() { sqlite3_close_v2(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs the statement (one, or several without values); each value is bound as text to the next `?`, a null
    // QString as NULL.
    bool exec(const char* sql, const QStringList& values = {}) {
        if (!m_ok)
            return false;
        if (values.isEmpty())
            return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK || fail();
        return query(sql, values, {});
    }
    // Runs one statement once for each list of values, in one transaction.
    bool execEach(const char* sql, const QList<QStringList>& valueRows) {
        bool ok = exec("BEGIN");
        for (const QStringList& values : valueRows)
            ok = ok && query(sql, values, {});
        return ok ? exec("COMMIT") : (exec("ROLLBACK"), false);
    }

    // Every row of the query, each value as text; NULL as `null`.
    QList<QStringList> rows(const char* sql, const QStringList& values = {}, const QString& null = {}) {
        QList<QStringList> result;
        query(sql, values, null, &result);
        return result;
    }

    bool ok() const { return m_ok; }

private:
    bool query(const char* sql, const QStringList& values, const QString& null, QList<QStringList>* rows = nullptr) {
        sqlite3_stmt* q = nullptr;
        if (!m_ok || sqlite3_prepare_v2(m_db, sql, -1, &q, nullptr) != SQLITE_OK)
            return m_ok && fail();
        for (int i = 0; i < values.size(); ++i) {
            const QByteArray utf8 = values.at(i).toUtf8();
            if (values.at(i).isNull())
                sqlite3_bind_null(q, i + 1);
            else
                sqlite3_bind_text(q, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; rows && c < sqlite3_column_count(q); ++c) {
                // The stored bytes as they are, NUL characters and all.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q, c));
                row << (text ? QString::fromUtf8(text, sqlite3_column_bytes(q, c)) : null);
            }
            if (rows)
                rows->append(row);
        }
        sqlite3_finalize(q);
        return rc == SQLITE_DONE || fail();
    }
    bool fail() {
        qWarning("sqlite: %s", m_db ? sqlite3_errmsg(m_db) : "out of memory");
        m_ok = false;
        return false;
    }

    sqlite3* m_db = nullptr;
    bool m_ok = true;
};

// Runs statements on a connection of the test's own; values are bound as text to the `?` in turn.
inline bool execOn(const QString& path, const char* sql, const QStringList& values = {}) {
    return Connection(path).exec(sql, values);
}

// The rows of a query, each one's values joined by '|'; NULL as `null`.
inline QStringList rowsOf(const QString& path, const char* sql, const QString& null = {}) {
    QStringList lines;
    for (const QStringList& row : Connection(path).rows(sql, {}, null))
        lines << row.join(u'|');
    return lines;
}

// One integer from the file: -999 when the query failed or gave no row, -1000 for NULL.
inline int scalar(const QString& path, const char* sql) {
    const QList<QStringList> rows = Connection(path).rows(sql, {}, QStringLiteral("-1000"));
    return rows.isEmpty() || rows.first().isEmpty() ? -999 : rows.first().first().toInt();
}

} // namespace StoreFile
