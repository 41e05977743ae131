// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "import/AreaServerSession.h"
#include "import/AreaServerSettings.h"

#include <QList>
#include <QLoggingCategory>
#include <QString>

// What the ODBC driver says when a connection or a statement fails, for the developer (never a password).
Q_DECLARE_LOGGING_CATEGORY(lcAreaServer)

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
