// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "import/SecretStore.h"

#include <QDBusConnection>
#include <functional>

// True when the bus has, or can start, a secret service: an owner of org.freedesktop.secrets or of KWallet.
// Answers at once; without a bus there is none.
namespace SecretService {
bool secretServiceOn(const QDBusConnection& bus);
// The same for the session bus.
bool secretServiceRunning();
} // namespace SecretService

// The desktop's secret store through QtKeychain, never a plain file. Where no secret service runs it is not asked at
// all, so the operator is asked for the password at once instead of after the store's wait. While a job runs, the
// windows take no input: a second command can't start in the middle of the first.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service,
                                 std::function<bool()> serviceRunning = SecretService::secretServiceRunning);

    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& secret) override;

private:
    QString m_service;
    std::function<bool()> m_serviceRunning;
};
