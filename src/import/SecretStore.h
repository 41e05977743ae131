// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

// Where the area server's password is kept between runs. The program uses the desktop's secret store; tests use
// one in memory, so that no test ever writes to the keyring of the desktop it runs on.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The secret kept under this key; nothing when there is none or the store can't be asked.
    virtual std::optional<QString> read(const QString& key) = 0;
    // Keeps the secret under this key; where there is no store it is simply not kept.
    virtual void write(const QString& key, const QString& secret) = 0;
};

// Secrets for the length of one run, in this object's memory only.
class MemorySecretStore final : public SecretStore {
public:
    std::optional<QString> read(const QString& key) override {
        const auto found = m_secrets.constFind(key);
        return found == m_secrets.cend() ? std::nullopt : std::optional(*found);
    }
    void write(const QString& key, const QString& secret) override { m_secrets.insert(key, secret); }

private:
    QHash<QString, QString> m_secrets;
};

// True when the bus has, or can start, a secret service: an owner of org.freedesktop.secrets or of KWallet.
// Answers at once; without a bus there is none.
namespace SecretService {
bool secretServiceOn(const QDBusConnection& bus);
// The same for the session bus.
bool secretServiceRunning();
} // namespace SecretService

// The desktop's secret store through QtKeychain, never a plain file; part of the area-server module (the program
// holds a DesktopSecretStore, see AreaServerModule.h). Where no secret service runs it is not asked at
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
