// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "import/AreaConnection.h"
#include "import/AreaRowReader.h"
#include "import/AreaServerSettings.h"
#include "import/AreaServerStatus.h"
#include "import/AreaStatement.h"

#include <QList>
#include <QString>
#include <QStringList>

// The area server for the length of one import: the connection, its statement and the reader of the statement's
// rows, used on the thread that opened them, with one account of what went wrong. Released (and the connection
// closed) when the object goes.
class AreaServer final {
public:
    using Failure = AreaServerFailure;
    using Diagnostic = OdbcDiagnostic;
    using QueryTimeout = AreaStatement::QueryTimeout;

    // What a failed connection attempt means, from its diagnostic records alone.
    static Failure classify(const QList<Diagnostic>& diagnostics) { return AreaConnection::classify(diagnostics); }
    static bool setQueryTimeout(void* statement, int seconds) {
        return AreaStatement::setQueryTimeout(statement, seconds);
    }

    explicit AreaServer(const AreaServerSettings& settings, QueryTimeout queryTimeout = setQueryTimeout);
    AreaServer(const AreaServer&) = delete;
    AreaServer& operator=(const AreaServer&) = delete;

    // Connects and logs in, and readies the statement with its query timeout: nothing is asked of the operator or
    // changed before all of that has worked.
    Failure open(const QString& password);
    // The harmless query of the administrator's check: no row of allusers, only its fields. The fields the import
    // reads that the table lacks go to `missing`. False when the query failed.
    bool inspectTable(QStringList* missing);
    // Runs the area statement with the area name bound to the LIKE. False when it failed.
    bool selectArea(const QString& area);
    // The next row in box, getid order, replacing the one before. False at the end, or when the rows broke off (then
    // failure() is Broken).
    bool next(AreaRow* row) { return m_rows.next(row); }
    bool rowsInHand() const { return m_rows.rowsInHand(); }
    qint64 rowsRead() const { return m_rows.rowsRead(); }
    qint64 rowsRefused() const { return m_rows.rowsRefused(); }
    QList<qint64> refusedRows() const { return m_rows.refusedRows(); }
    Failure failure() const { return m_status.failure; }
    // What the driver said last, for the developer's eyes (never holds the password); also logged to lcAreaServer.
    QString driverMessage() const { return m_status.driverMessage; }
    // After SettingUnusable: which setting.
    QString refusedSetting() const { return m_status.refusedSetting; }

private:
    // They go in the reverse order: the statement before the buffers its columns are bound to, the connection last.
    AreaServerSettings m_settings;
    QueryTimeout m_queryTimeout;
    AreaServerStatus m_status;
    AreaConnection m_connection;
    AreaRowReader m_rows;
    AreaStatement m_statement;
};
