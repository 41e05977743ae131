// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/CredentialBlob.h"

#include <QtEndian>

namespace CredentialBlob {

QString targetName(const QString& service, const QString& key) {
    return service + QLatin1Char('/') + key;
}

std::optional<QByteArray> fromSecret(const QString& secret) {
    if (secret.size() * 2 > largestBlob)
        return std::nullopt;
    QByteArray blob(secret.size() * 2, Qt::Uninitialized);
    if (secret.isEmpty())
        return blob; // no bytes to turn: an empty secret's characters may be no array at all
    qToLittleEndian<char16_t>(secret.utf16(), secret.size(), blob.data());
    return blob;
}

std::optional<QString> toSecret(QByteArrayView blob) {
    if (blob.size() % 2 != 0 || blob.size() > largestBlob)
        return std::nullopt;
    QString secret(blob.size() / 2, Qt::Uninitialized);
    if (blob.isEmpty())
        return secret; // an empty view may point nowhere, and Qt copies even nothing with memcpy
    qFromLittleEndian<char16_t>(blob.data(), secret.size(), secret.data());
    return secret;
}

} // namespace CredentialBlob
