// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "import/AreaServerSession.h"
#include "import/SecretStore.h"

#include <QString>
#include <memory>
#include <optional>

struct AreaServerSettings;

// The area server's side of the program: the ODBC connection and its rows, the TLS offer check, the desktop's
// secret store. On Linux it needs the ODBC driver manager, Qt's network library and QtKeychain, which together cost
// a start of the window more than anything else it loads, and the window needs none of them until the area import
// or the server check runs. So on Linux they live in a module of their own (marvolen-areaserver.so, in the program's
// private library folder), loaded on first use; the Windows build links the same code into the program.
class AreaServerModule {
public:
    // Raised whenever this interface changes, so that a module of another build is refused instead of called.
    static constexpr int interfaceVersion = 1;

    virtual ~AreaServerModule() = default;

    // A session with the server of these settings, not yet connected.
    virtual std::unique_ptr<AreaServerSession> session(const AreaServerSettings& settings) = 0;
    // The desktop's secret store under this service name (desktopSecretStore() of SecretStore.h).
    virtual std::unique_ptr<SecretStore> desktopSecretStore(const QString& service) = 0;
    // The module keeps its own copy of the program's freetds.conf (FreeTdsConf::use): handed over on each get().
    virtual void useFreeTdsConf(const QString& path) = 0;

    // The module, loaded on the first call and kept to the end of the process; nullptr when it can't be loaded (a
    // broken installation), with the loader's reason in *why for the administrator. Main thread only.
    static AreaServerModule* get(QString* why = nullptr);
    // The file get() loads; empty where the module is linked into the program.
    static QString file();
    // Loads this file from now on instead (a test's missing or broken module); forgets the module loaded so far.
    static void useFile(const QString& path);
};

// The desktop's secret store as the program holds it from its start: the module is loaded only once a secret is
// read or kept. Without the module nothing is kept; the import and the check then say that the installation is
// broken before they ask for a password.
class DesktopSecretStore final : public SecretStore {
public:
    explicit DesktopSecretStore(QString service);
    ~DesktopSecretStore() override;

    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& secret) override;

private:
    SecretStore* store();

    QString m_service;
    std::unique_ptr<SecretStore> m_store;
};

// The module's one exported function: the module for a program of this interfaceVersion, else nullptr.
extern "C" {
using AreaServerModuleEntry = AreaServerModule* (*)(int hostInterfaceVersion);
}
inline constexpr char areaServerModuleEntryName[] = "marvolen_area_server_module";
