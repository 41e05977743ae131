// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/AreaPassword.h"

#include "common/Texts.h"
#include "import/SecretStore.h"

AreaPassword::AreaPassword(SecretStore& store)
    : m_store(store) {}

// Tries the password kept from the last accepted login for this account first, then a non-empty
// stored one, and asks only when neither exists; the first two clear the operator flag.
std::optional<QString> AreaPassword::current(Dialogs& dialogs, const QString& account) {
    if (account == m_account && !m_kept.isEmpty()) {
        m_fromOperator = false;
        return m_kept;
    }
    if (const auto stored = m_store.read(account); stored && !stored->isEmpty()) {
        m_fromOperator = false;
        return stored;
    }
    return ask(dialogs);
}

std::optional<QString> AreaPassword::askAgain(Dialogs& dialogs, const QString& account) {
    if (account == m_account)
        m_kept.clear();
    return ask(dialogs);
}

void AreaPassword::accepted(const QString& account, const QString& password) {
    const bool changed = account != m_account || password != m_kept;
    m_account = account;
    m_kept = password;
    // Writes to the store only a password the operator typed that differs from the kept one or
    // belongs to a new account.
    if (changed && m_fromOperator)
        m_store.write(account, password);
}

std::optional<QString> AreaPassword::ask(Dialogs& dialogs) {
    m_fromOperator = true;
    const QString answer = dialogs.input(Texts::areaPasswordPrompt, Texts::areaPasswordTitle, true);
    // An empty answer counts as cancelling, so an empty password is never tried.
    if (answer.isEmpty())
        return std::nullopt;
    return answer;
}
