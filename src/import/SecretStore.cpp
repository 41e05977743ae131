// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/SecretStore.h"

// An absent key gives nothing; a key kept with an empty secret gives that empty string back.
std::optional<QString> MemorySecretStore::read(const QString& key) {
    const auto found = m_secrets.constFind(key);
    if (found == m_secrets.cend())
        return std::nullopt;
    return *found;
}

void MemorySecretStore::write(const QString& key, const QString& secret) {
    // A second write under the same key replaces the first secret.
    m_secrets.insert(key, secret);
}
