#pragma once

#include "app/Dialogs.h"

#include <QString>
#include <optional>

// The area server's password. It is never in the code, on disk in the clear, in a log or in a message: it lives
// in the desktop's secret store (QtKeychain). When the store holds none, or the server refuses it, the operator is
// asked in a masked box; a password the server accepted is put into the store. Where no secret store runs, the
// password is asked once per run and kept in this object's memory only.
class AreaPassword final {
public:
    // useSecretStore false keeps the password in memory only (tests, and machines without a desktop session).
    explicit AreaPassword(bool useSecretStore = true);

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
    std::optional<QString> readStore(const QString& account) const;
    void writeStore(const QString& account, const QString& password) const;
    std::optional<QString> ask(Dialogs& dialogs);

    bool m_useSecretStore;
    QString m_account;
    QString m_kept;
    bool m_fromOperator = false;
};
