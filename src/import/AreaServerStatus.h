// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "import/AreaServerSettings.h"

#include <QList>
#include <QLoggingCategory>
#include <QString>

// What the ODBC driver says when a connection or a statement fails, for the developer (never a password).
Q_DECLARE_LOGGING_CATEGORY(lcAreaServer)

// Why the work with the area server stopped.
enum class AreaServerFailure {
    None,
    NoDriver,           // the configured ODBC driver is not installed
    NoPrivateConf,      // the freetds.conf that carries the CA file could not be written (see FreeTdsConf)
    Unreachable,        // no answer, refused, or the login took longer than the login timeout
    LoginRefused,       // the server said no to the login or password
    NoDatabase,         // the server has no database of the configured name, or the login may not open it
    PasswordUnusable,   // the driver can't carry the password (for FreeTDS: it holds "};"): never sent
    SettingUnusable,    // the same for a value of areaserver.ini: see AreaServerStatus::refusedSetting
    NoEncryption,       // encryption is required and the server offers none: no login was sent
    CertificateRefused, // the server's certificate did not pass the check against the CA file
    TlsFailed,          // the server offers TLS but the handshake failed
    NoQueryTimeout,     // the driver would not take the query timeout: a silent server would hang the import
    QueryFailed,        // the area statement could not be run
    Broken,             // the connection broke or timed out while the rows were read
};

// One diagnostic record of the driver or the driver manager.
struct OdbcDiagnostic {
    QString state; // SQLSTATE, five characters
    int native = 0;
    QString message;
};

// How the work with the area server went, kept in one place for the connection, the statement and the row reader
// alike: the failure, what the driver said last (for the developer's eyes, never holding the password), and after
// SettingUnusable which setting it was.
class AreaServerStatus final {
public:
    explicit AreaServerStatus(const AreaServerSettings& settings)
        : m_settings(settings) {}

    AreaServerFailure failure = AreaServerFailure::None;
    QString driverMessage;
    QString refusedSetting;

    // Sets the failure and hands it back, for `return status.fail(…)`.
    AreaServerFailure fail(AreaServerFailure failure);
    // Keeps what the driver said and logs it to lcAreaServer, with the password masked: a driver could echo the
    // connection string back.
    void noteDriverMessage(const QString& message);
    // The password of the login, only to keep it out of what is logged.
    void maskInMessages(const QString& password) { m_password = password; }

private:
    const AreaServerSettings& m_settings;
    QString m_password;
};
