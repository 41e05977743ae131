// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/KeychainSecretStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

// A secret store that does not answer must not hang the import: give up and ask the operator instead.
constexpr int storeWaitMs = 3000;

// The Secret Service (GNOME Keyring, KeePassXC, KWallet 5.97+) and KWallet's own names, which QtKeychain uses on
// desktops without libsecret.
const char* const secretServices[] = {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5",
                                      "org.kde.kwalletd"};

// Runs a keychain job to its end (or the wait's) in a local event loop, as the job needs one. The loop takes no
// input from the operator: keys and clicks wait until the job is done.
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
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished && job.error() == QKeychain::NoError;
}

} // namespace

bool SecretService::secretServiceRunning() {
    return secretServiceOn(QDBusConnection::sessionBus());
}

bool SecretService::secretServiceOn(const QDBusConnection& bus) {
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon)
        return false;
    for (const char* name : secretServices) {
        const QDBusReply<bool> registered = daemon->isServiceRegistered(QLatin1String(name));
        if (registered.isValid() && registered.value())
            return true;
    }
    // Not running yet, but the bus starts it on the first call.
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    if (activatable.isValid())
        for (const char* name : secretServices)
            if (activatable.value().contains(QLatin1String(name)))
                return true;
    return false;
}

KeychainSecretStore::KeychainSecretStore(QString service, std::function<bool()> serviceRunning)
    : m_service(std::move(service))
    , m_serviceRunning(std::move(serviceRunning)) {}

std::optional<QString> KeychainSecretStore::read(const QString& key) {
    if (!m_serviceRunning())
        return std::nullopt;
    QKeychain::ReadPasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // never a password in a plain file
    job.setKey(key);
    if (!runJob(job))
        return std::nullopt;
    return job.textData();
}

void KeychainSecretStore::write(const QString& key, const QString& secret) {
    if (!m_serviceRunning())
        return;
    QKeychain::WritePasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
    job.setTextData(secret);
    runJob(job); // without a secret store the password stays in memory for this run only
}

std::unique_ptr<SecretStore> desktopSecretStore(const QString& service) {
    return std::make_unique<KeychainSecretStore>(service);
}
