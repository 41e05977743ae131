// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// How a secret is laid out in a generic entry of the Windows Credential Manager: the entry's name is the service and
// the key, and its blob the secret's UTF-16 code units, as Windows' own tools keep a password. Plain C++, so that
// the layout is the same, and tested, whatever system builds it.
namespace CredentialBlob {

// The most bytes a credential's blob may hold (CRED_MAX_CREDENTIAL_BLOB_SIZE: five 512-byte sectors).
constexpr qsizetype largestBlob = 5 * 512;

// The entry's name: "service/key".
QString targetName(const QString& service, const QString& key);

// The secret as UTF-16 (little-endian, no terminator); nothing when it is too long for a credential, so that it is
// not kept rather than kept cut short.
std::optional<QByteArray> fromSecret(const QString& secret);

// The secret from a blob; nothing when the blob can't be UTF-16 text (an odd length, too long), as a secret read
// wrongly would be sent to the server as the password.
std::optional<QString> toSecret(QByteArrayView blob);

} // namespace CredentialBlob
