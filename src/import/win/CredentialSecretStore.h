// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "import/SecretStore.h"

// The Windows Credential Manager: one generic credential per key, kept on this PC for this Windows account
// (persisted "local machine", which is not roamed to other PCs), readable by this account's programs only. Windows
// encrypts it with the account's logon secret; nothing is written to a plain file.
class CredentialSecretStore final : public SecretStore {
public:
    explicit CredentialSecretStore(QString service);

    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& secret) override;

private:
    QString m_service;
};
