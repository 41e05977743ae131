// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QString>
#include <memory>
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
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& secret) override;

private:
    QHash<QString, QString> m_secrets;
};

// The secret store of this desktop, the secrets kept under `service`: the Secret Service or KWallet through
// QtKeychain on Linux, the Credential Manager on Windows. Built for one system only; the rest of the program sees
// this function and the interface above.
std::unique_ptr<SecretStore> desktopSecretStore(const QString& service);
