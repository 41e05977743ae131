// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Another program changes the file in the middle of the program's own reading, at a moment chosen by statement.
// The program's connections are found as they open (through SQLite's automatic extensions, so the program opens
// nothing up for the test), and just before the chosen statement starts on one, the other program's statements run
// on a connection of their own, which waits for no lock. Whether they got through, or were refused because the program
// held the file, is for the test to look at; what matters is what the program then shows.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <optional>
#include <sqlite3.h>

namespace CommitBetween {

class Hook {
public:
    // Watches every connection opened while it lives; before the `nth` statement (from 1) on them whose text holds
    // `marker`, runs `sql` on the file at `path`. With no `sql` it only counts those statements.
    Hook(const QString& path, QByteArray sql, QByteArray marker, int nth)
        : m_path(QFile::encodeName(path))
        , m_sql(std::move(sql))
        , m_marker(std::move(marker))
        , m_nth(nth) {
        current() = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Hook::opened));
    }
    ~Hook() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Hook::opened));
        current() = nullptr;
    }
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;

    bool ran() const { return m_result.has_value(); }
    // SQLite's result for the other program's statements: SQLITE_OK when they were committed.
    int result() const { return m_result.value_or(-1); }
    // How many statements holding the marker have started so far.
    int seen() const { return m_seen; }

private:
    static Hook*& current() {
        static Hook* hook = nullptr;
        return hook;
    }

    static int opened(sqlite3* db, const char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Hook::started, nullptr);
        return SQLITE_OK;
    }

    static int started(unsigned, void*, void* statement, void*) {
        Hook* hook = current();
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        // The other program's own statements are not watched.
        if (!hook || committing() || !sql || !QByteArray(sql).contains(hook->m_marker))
            return 0;
        if (++hook->m_seen == hook->m_nth && !hook->m_sql.isEmpty())
            hook->commit();
        return 0;
    }

    // Set on the thread that runs the other program's statements, while it runs them: the program's own statements
    // may start on other threads meanwhile, and count.
    static bool& committing() {
        static thread_local bool flag = false;
        return flag;
    }

    void commit() {
        committing() = true;
        sqlite3* other = nullptr;
        int rc = sqlite3_open_v2(m_path.constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(other, m_sql.constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK && sqlite3_get_autocommit(other) == 0)
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(other);
        m_result = rc;
        committing() = false;
    }

    QByteArray m_path;
    QByteArray m_sql;
    QByteArray m_marker;
    int m_nth;
    std::atomic<int> m_seen{0};
    std::optional<int> m_result; // written by the thread of the nth statement, read once the program's reads ended
};

} // namespace CommitBetween
