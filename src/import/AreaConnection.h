// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "import/AreaServerSettings.h"
#include "import/AreaServerStatus.h"

#include <QList>
#include <QString>
#include <memory>

// The connection to the area server: its own ODBC environment and connection (unixODBC's driver manager and the
// configured driver, without a DSN), opened with SQLDriverConnectW from the connection string, with the TLS
// settings and the login and connection timeouts, and used on the thread that opened it. When the login fails it
// tells why, asking the server's PRELOGIN answer where the drivers don't say. Disconnected when the object goes.
class AreaConnection final {
public:
    AreaConnection(const AreaServerSettings& settings, AreaServerStatus& status);
    ~AreaConnection();
    AreaConnection(const AreaConnection&) = delete;
    AreaConnection& operator=(const AreaConnection&) = delete;

    // What a failed connection attempt means, from its diagnostic records alone.
    static AreaServerFailure classify(const QList<OdbcDiagnostic>& diagnostics);

    // Connects and logs in; the failure also goes to the status.
    AreaServerFailure open(const QString& password);
    // The ODBC connection handle (SQLHDBC) once open() has worked, else null.
    void* handle() const;

private:
    bool connectDriver(const QString& connectionString, QList<OdbcDiagnostic>* diagnostics);
    AreaServerFailure explainConnectFailure(const QList<OdbcDiagnostic>& diagnostics) const;

    const AreaServerSettings& m_settings;
    AreaServerStatus& m_status;
    struct Handles;
    std::unique_ptr<Handles> m_handles;
};
