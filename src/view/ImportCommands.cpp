// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/ImportCommands.h"

#include "common/Clipboard.h"
#include "common/Dialogs.h"
#include "common/ImportWindow.h"
#include "common/Texts.h"
#include "import/AreaImport.h"
#include "import/AreaPassword.h"
#include "import/ReportImport.h"
#include "import/SecretStore.h"
#include "store/LocalStore.h"
#include "view/CustomerFinder.h"

ImportCommands::ImportCommands(Dialogs& dialogs, ImportWindow& window, Clipboard& clipboard, CustomerFinder& finder,
                               const QString& storePath, SecretStore* secrets)
    : m_dialogs(dialogs)
    , m_window(window)
    , m_clipboard(clipboard)
    , m_finder(finder)
    , m_storePath(storePath) {
    // Without a store, one kept in memory for the run is made and owned here; m_ownSecrets is
    // declared before m_areaPassword, so it is destroyed after it.
    if (!secrets) {
        m_ownSecrets = std::make_unique<MemorySecretStore>();
        secrets = m_ownSecrets.get();
    }
    m_areaPassword = std::make_unique<AreaPassword>(*secrets);
}

// Defaulted here, where AreaPassword and SecretStore are complete, so that the unique_ptr members
// can delete them.
ImportCommands::~ImportCommands() = default;

void ImportCommands::importCopiedReport() {
    // A read for the finder would hold the import's writes up; it is made again once the import is done.
    m_finder.stopReading();
    ReportImport(m_dialogs, m_window, m_clipboard, m_storePath).run();
    // Called whatever the import's outcome, so the finder's next read sees the file as the import
    // left it.
    m_finder.forget();
}

void ImportCommands::importFromAreaServer() {
    m_finder.stopReading();
    AreaImport(m_dialogs, m_window, *m_areaPassword, m_storePath).run();
    m_finder.forget();
}

void ImportCommands::clearAllCustomers() {
    // Declining changes nothing, and the finder's read is left running.
    if (!m_dialogs.ask(Texts::clearQuestion, Texts::clearTitle))
        return;
    m_finder.stopReading();
    {
        LocalStore store(m_storePath);
        if (!store.isOpen() || !store.clearAll()) {
            m_finder.forget();
            m_dialogs.tell(store.errorMessage());
            return;
        }
    }
    m_finder.forget();
    m_window.showPage(QStringLiteral("0"));
    m_dialogs.tell(Texts::cleared);
}
