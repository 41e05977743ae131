#include "import/AreaPassword.h"

#include "app/Texts.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {
const QString serviceName = QStringLiteral("Marvolen工具 area server");
// A secret store that does not answer must not hang the import: give up and ask the operator instead.
constexpr int storeWaitMs = 3000;

// Runs a keychain job to its end (or the wait's), in a local event loop as the job needs one.
bool runJob(QKeychain::Job& job) {
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(storeWaitMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished)
        loop.exec();
    return finished && job.error() == QKeychain::NoError;
}
} // namespace

AreaPassword::AreaPassword(bool useSecretStore)
    : m_useSecretStore(useSecretStore) {}

std::optional<QString> AreaPassword::current(Dialogs& dialogs, const QString& account) {
    if (account == m_account && !m_kept.isEmpty()) {
        m_fromOperator = false;
        return m_kept;
    }
    if (const auto stored = readStore(account); stored && !stored->isEmpty()) {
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
    if (changed && m_fromOperator)
        writeStore(account, password);
}

std::optional<QString> AreaPassword::ask(Dialogs& dialogs) {
    m_fromOperator = true;
    const QString answer = dialogs.input(Texts::areaPasswordPrompt, Texts::areaPasswordTitle, true);
    if (answer.isEmpty())
        return std::nullopt;
    return answer;
}

std::optional<QString> AreaPassword::readStore(const QString& account) const {
    if (!m_useSecretStore)
        return std::nullopt;
    QKeychain::ReadPasswordJob job(serviceName);
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // never a password in a plain file
    job.setKey(account);
    if (!runJob(job))
        return std::nullopt;
    return job.textData();
}

void AreaPassword::writeStore(const QString& account, const QString& password) const {
    if (!m_useSecretStore)
        return;
    QKeychain::WritePasswordJob job(serviceName);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(account);
    job.setTextData(password);
    runJob(job); // without a secret store the password stays in memory for this run only
}
