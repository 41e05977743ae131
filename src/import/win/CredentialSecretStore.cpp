// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/win/CredentialSecretStore.h"

#include "import/CredentialBlob.h"

#include <windows.h>
// After windows.h, which it needs.
#include <wincred.h>

namespace {

// Wipes a buffer that held a secret before it is given back, so that the password does not linger in freed memory.
void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty())
        ::SecureZeroMemory(bytes.data(), static_cast<SIZE_T>(bytes.size()));
}

} // namespace

CredentialSecretStore::CredentialSecretStore(QString service)
    : m_service(std::move(service)) {}

std::optional<QString> CredentialSecretStore::read(const QString& key) {
    const std::wstring target = CredentialBlob::targetName(m_service, key).toStdWString();
    PCREDENTIALW found = nullptr;
    if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found))
        return std::nullopt; // none kept (ERROR_NOT_FOUND), or the store can't be asked: the operator is asked
    const auto* blob = reinterpret_cast<const char*>(found->CredentialBlob);
    std::optional<QString> secret =
        CredentialBlob::toSecret(QByteArrayView(blob, static_cast<qsizetype>(found->CredentialBlobSize)));
    if (found->CredentialBlob && found->CredentialBlobSize > 0)
        ::SecureZeroMemory(found->CredentialBlob, found->CredentialBlobSize);
    ::CredFree(found);
    return secret;
}

void CredentialSecretStore::write(const QString& key, const QString& secret) {
    std::optional<QByteArray> blob = CredentialBlob::fromSecret(secret);
    if (!blob)
        return; // too long for a credential: kept in memory for this run only, as where there is no store
    std::wstring target = CredentialBlob::targetName(m_service, key).toStdWString();
    std::wstring user = key.toStdWString();
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob->size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob->data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    // A refusal (a policy that forbids stored credentials) leaves the password in memory for this run only.
    ::CredWriteW(&credential, 0);
    wipe(*blob);
}

std::unique_ptr<SecretStore> desktopSecretStore(const QString& service) {
    return std::make_unique<CredentialSecretStore>(service);
}
