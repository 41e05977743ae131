// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "import/AreaConnection.h"
#include "import/AreaRowReader.h"
#include "import/AreaServerSession.h"
#include "import/AreaServerSettings.h"
#include "import/AreaServerStatus.h"
#include "import/AreaStatement.h"

#include <QList>
#include <QString>
#include <QStringList>

// The area server for the length of one import: the connection, its statement and the reader of the statement's
// rows, used on the thread that opened them, with one account of what went wrong. Released (and the connection
// closed) when the object goes. Part of the area-server module: the program reaches it through AreaServerModule.
class AreaServer final : public AreaServerSession {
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

    Failure open(const QString& password) override;
    bool inspectTable(QStringList* missing) override;
    bool selectArea(const QString& area) override;
    bool next(AreaRow* row) override { return m_rows.next(row); }
    bool rowsInHand() const override { return m_rows.rowsInHand(); }
    qint64 rowsRead() const override { return m_rows.rowsRead(); }
    qint64 rowsRefused() const override { return m_rows.rowsRefused(); }
    QList<qint64> refusedRows() const override { return m_rows.refusedRows(); }
    Failure failure() const override { return m_status.failure; }
    // Also logged to lcAreaServer.
    QString driverMessage() const override { return m_status.driverMessage; }
    QString refusedSetting() const override { return m_status.refusedSetting; }

private:
    // They go in the reverse order: the statement before the buffers its columns are bound to, the connection last.
    AreaServerSettings m_settings;
    QueryTimeout m_queryTimeout;
    AreaServerStatus m_status;
    AreaConnection m_connection;
    AreaRowReader m_rows;
    AreaStatement m_statement;
};
