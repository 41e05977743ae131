// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <memory>

class AreaPassword;
class Clipboard;
class CustomerFinder;
class Dialogs;
class ImportWindow;
class SecretStore;

// The commands that replace the stored customers: the import of a copied report, the import of an area from the
// area server, and clearing them all. Each leaves the finder to read the file afresh. No widget: the window is
// reached through ImportWindow, the questions through Dialogs.
class ImportCommands final {
public:
    // secrets: where the area server's password is kept between runs; without one it is kept in memory for the
    // run, so that a window built in a test never reaches the desktop's keyring.
    ImportCommands(Dialogs& dialogs, ImportWindow& window, Clipboard& clipboard, CustomerFinder& finder,
                   const QString& storePath, SecretStore* secrets = nullptr);
    ~ImportCommands();

    void importCopiedReport();
    void importFromAreaServer();
    void clearAllCustomers(); // asks first; all go, or none do

private:
    Dialogs& m_dialogs;
    ImportWindow& m_window;
    Clipboard& m_clipboard;
    CustomerFinder& m_finder;
    QString m_storePath;
    std::unique_ptr<SecretStore> m_ownSecrets;
    std::unique_ptr<AreaPassword> m_areaPassword; // the area server's password, kept for this run once accepted
};
