// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "import/AreaServerSettings.h"
#include "import/AreaServerStatus.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The one statement handle of a connection to the area server, forward-only and read-only, with the query timeout
// that keeps a server that stops answering from hanging the import. It runs the administrator's harmless query and
// the area statement; the rows of the latter are the row reader's to fetch. Freed before its connection.
class AreaStatement final {
public:
    // Sets the query timeout on an ODBC statement handle; true when the driver took exactly that. Replaceable, so a
    // test can stand in for a driver that refuses it.
    using QueryTimeout = std::function<bool(void* statement, int seconds)>;
    static bool setQueryTimeout(void* statement, int seconds);

    AreaStatement(const AreaServerSettings& settings, AreaServerStatus& status);
    ~AreaStatement();
    AreaStatement(const AreaStatement&) = delete;
    AreaStatement& operator=(const AreaStatement&) = delete;

    // Makes the statement on the open connection (SQLHDBC) with its query timeout. False when either failed: the
    // status then says QueryFailed or NoQueryTimeout.
    bool prepare(void* connection, const QueryTimeout& queryTimeout);
    // The names of the fields of allusers, without a row of it. False when the query failed.
    bool tableFields(QStringList* names);
    // Runs the area statement with the area name bound to the LIKE: its rows are ready to be fetched from handle().
    // False when it failed.
    bool selectArea(const QString& area);
    // The ODBC statement handle (SQLHSTMT), null before prepare() has worked.
    void* handle() const;

private:
    bool fail();

    const AreaServerSettings& m_settings;
    AreaServerStatus& m_status;
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};
