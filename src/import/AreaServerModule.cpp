// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/AreaServerModule.h"

#include "import/FreeTdsConf.h"

#include <QLibrary>

#ifdef MARVOLEN_AREA_SERVER_LINKED_IN
// Where the module is linked in, load() calls this entry directly instead of going through
// QLibrary.
extern "C" AreaServerModule* marvolen_area_server_module(int hostInterfaceVersion);
#endif

namespace {

struct Loaded {
#ifdef MARVOLEN_AREA_SERVER_LINKED_IN
    QString file;
#else
    // Where the build or the package puts it: an absolute path, never one looked up at run time.
    QString file = QStringLiteral(MARVOLEN_AREA_SERVER_MODULE);
#endif
    AreaServerModule* module = nullptr;
};

Loaded& loaded() {
    static Loaded state;
    return state;
}

AreaServerModule* load(const QString& file, QString* why) {
#ifdef MARVOLEN_AREA_SERVER_LINKED_IN
    // An empty file selects the module linked into the program.
    if (file.isEmpty())
        return marvolen_area_server_module(AreaServerModule::interfaceVersion);
#endif
    QLibrary library(file);
    // Its objects outlive any QLibrary: a session or a secret store may be in use when this one goes.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        *why = library.errorString();
        return nullptr;
    }
    // The entry checks the interface version itself and answers nullptr for another build's
    // version, which becomes the reason below.
    const auto entry = reinterpret_cast<AreaServerModuleEntry>(library.resolve(areaServerModuleEntryName));
    if (!entry) {
        *why = library.errorString();
        return nullptr;
    }
    AreaServerModule* module = entry(AreaServerModule::interfaceVersion);
    if (!module)
        *why = file + QStringLiteral(": built for another version of the program");
    return module;
}

} // namespace

AreaServerModule* AreaServerModule::get(QString* why) {
    Loaded& state = loaded();
    QString reason;
    // A load happens only while no module is held. A failed load leaves nullptr and is tried again
    // on the next call; once a module is loaded, the reason stays empty.
    if (!state.module)
        state.module = load(state.file, &reason);
    if (why)
        *why = reason;
    // The conf path goes to the module on every successful get(), not only the first.
    if (state.module)
        state.module->useFreeTdsConf(FreeTdsConf::path());
    return state.module;
}

QString AreaServerModule::file() {
    return loaded().file;
}

void AreaServerModule::useFile(const QString& path) {
    // The next get() loads this path. A library loaded before stays in memory, since load() asks
    // that it never be unloaded.
    loaded() = Loaded{path, nullptr};
}

DesktopSecretStore::DesktopSecretStore(QString service)
    : m_service(std::move(service)) {}

DesktopSecretStore::~DesktopSecretStore() = default;

SecretStore* DesktopSecretStore::store() {
    // The module is asked only on first use. Without a module, m_store stays empty and is sought
    // again next time.
    if (!m_store)
        if (AreaServerModule* module = AreaServerModule::get())
            m_store = module->desktopSecretStore(m_service);
    return m_store.get();
}

std::optional<QString> DesktopSecretStore::read(const QString& key) {
    SecretStore* secrets = store();
    // Without the module nothing is read, and write() below drops the secret.
    return secrets ? secrets->read(key) : std::nullopt;
}

void DesktopSecretStore::write(const QString& key, const QString& secret) {
    if (SecretStore* secrets = store())
        secrets->write(key, secret);
}
