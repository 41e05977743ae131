// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/AreaServer.h"
#include "import/AreaServerModule.h"
#include "import/FreeTdsConf.h"
#include "import/SecretStore.h"

namespace {

// Forwards each call to the code built into the same binary.
class LinkedAreaServerModule final : public AreaServerModule {
public:
    std::unique_ptr<AreaServerSession> session(const AreaServerSettings& settings) override {
        return std::make_unique<AreaServer>(settings);
    }
    std::unique_ptr<SecretStore> desktopSecretStore(const QString& service) override {
        return ::desktopSecretStore(service);
    }
    void useFreeTdsConf(const QString& path) override { FreeTdsConf::use(path); }
};

} // namespace

extern "C" Q_DECL_EXPORT AreaServerModule* marvolen_area_server_module(int hostInterfaceVersion) {
    // There is one module per process. A host whose interfaceVersion differs gets nullptr, which
    // load() reports as built for another version of the program.
    static LinkedAreaServerModule module;
    return hostInterfaceVersion == AreaServerModule::interfaceVersion ? &module : nullptr;
}
