// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "common/Dialogs.h"

#include <QString>
#include <optional>

class SecretStore;

// The area server's password. It is never in the code, on disk in the clear, in a log or in a message: it lives
// in a secret store (the desktop's in the program: QtKeychain on Linux, the Credential Manager on Windows). When the
// store holds none, or the server refuses it, the operator is asked in a masked box; a password the server accepted
// is put into the store. Where no secret store runs, the password is asked once per run and kept in this object's
// memory only.
class AreaPassword final {
public:
    // The service the password is kept under in the desktop's secret store.
    static QString keychainService() { return QStringLiteral("Marvolen工具 area server"); }

    // store: where the password is kept between runs; it must outlive this object.
    explicit AreaPassword(SecretStore& store);

    // account: which server the password is for (login@address:port), its key in the secret store.

    // The password to try first: the one kept from earlier in this run, else the secret store's, else the
    // operator's answer. Nothing when the operator cancels or enters nothing.
    std::optional<QString> current(Dialogs& dialogs, const QString& account);
    // After a refusal: forgets the password and asks the operator. Nothing when the operator cancels.
    std::optional<QString> askAgain(Dialogs& dialogs, const QString& account);
    // The server took it: keep it for this run and in the secret store.
    void accepted(const QString& account, const QString& password);

    bool cameFromOperator() const { return m_fromOperator; }

private:
    std::optional<QString> ask(Dialogs& dialogs);

    SecretStore& m_store;
    QString m_account;
    QString m_kept;
    bool m_fromOperator = false;
};
