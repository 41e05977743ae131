// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/AreaServerStatus.h"

// At QtInfoMsg the category lets info-level lines through by default, so the qCInfo in
// noteDriverMessage is shown without extra logging rules.
Q_LOGGING_CATEGORY(lcAreaServer, "marvolen.areaserver", QtInfoMsg)

AreaServerFailure AreaServerStatus::fail(AreaServerFailure failure) {
    this->failure = failure;
    return failure;
}

void AreaServerStatus::noteDriverMessage(const QString& message) {
    QString logged = message;
    // Every exact, case-sensitive occurrence of the password becomes "***"; before maskInMessages
    // has been given a password, the message is kept and logged as it came.
    if (!m_password.isEmpty())
        logged.replace(m_password, QStringLiteral("***"));
    driverMessage = logged;
    qCInfo(lcAreaServer).noquote() << "server" << m_settings.address << m_settings.port << "database"
                                   << m_settings.database << "- the driver says:" << logged;
}
