// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "common/ImportWindow.h"
#include "view/CopyChain.h"
#include "view/FieldWalk.h"

#include <QMainWindow>
#include <memory>

class ClickableLabel;
class Clipboard;
class Dialogs;
class FindCommands;
class GlobalKey;
class GlobalKeySwitch;
class ImportCommands;
class PageController;
class PasteSender;
class PasteSwitch;
class RecordGrid;
class SecretStore;
struct OpeningView;

// Form1: the topmost main window. It lays out the controls and the menus and wires them to the pieces that do the
// work: the page controller, the copy chain, the find commands, the global key's switch and the import commands.
class MainWindow final : public QMainWindow, private ImportWindow {
    Q_OBJECT
public:
    // dialogs: the seam for questions (a scripted one in tests); storePath: the database file; secrets: where the
    // area server's password is kept between runs (the desktop's store in the program). Without one it is kept in
    // memory for the run, so a window built in a test never reaches the desktop's keyring.
    explicit MainWindow(Dialogs* dialogs = nullptr, const QString& storePath = QString(),
                        SecretStore* secrets = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Restores the saved page and slot. False when the database can't be used; the operator has then been told why
    // and the program should end.
    bool load();
    // The same with the store read already, perhaps on another thread while the window was being built.
    bool load(const OpeningView& view);

    CopyChain& chain() { return *m_chain; }
    // Sets the page box from the program; the page is always shown afresh, even when the text is unchanged.
    void showPage(const QString& pageText) override;
    // The key that copies the next field from anywhere on the desktop (the desktop's own by default); a test hands
    // in a double. Switched off, as at start.
    void setGlobalKey(std::unique_ptr<GlobalKey> key);
    // What sends Ctrl+V after the global key has copied (the desktop's own by default); a test hands in a double.
    // Switched off, as at start.
    void setPasteSender(std::unique_ptr<PasteSender> sender);

public Q_SLOTS:
    // A click on a slot's field copies it; a user number also saves the slot and starts the copy chain, a
    // longitude its second step.
    void copyUserNumber(int slot);
    void copyName(int slot);
    void copyLongitude(int slot);
    void copyLatitude(int slot);
    void copyDueLongitude(); // the chain's countdowns ran out: the copy a click would have made
    void copyDueLatitude();
    void hideStopwatch();

    void importCopiedReport();
    void importFromAreaServer();
    void askToExit();
    void openSettings();
    void clearAllCustomers();
    void showBriefInstructions();
    void showAboutSoftware();
    void showAboutAuthor();
    void copyNextField(); // the global key: the field after the one copied last, as a click on it; then pasted

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTitle(const QString& title) override { setWindowTitle(title); }
    void buildControls(QWidget* client);
    void buildMenus();
    void fieldClicked(Field field, int slot);
    bool copyField(Field field, int slot); // false when the slot is off the page

    std::unique_ptr<Dialogs> m_ownDialogs;
    Dialogs* m_dialogs;
    QString m_storePath;
    CopyChain* m_chain;
    std::unique_ptr<Clipboard> m_clipboard;

    RecordGrid* m_grid = nullptr;
    ClickableLabel* m_stopwatch = nullptr;
    PageController* m_pages = nullptr;
    std::unique_ptr<FindCommands> m_find;
    std::unique_ptr<ImportCommands> m_imports;
    GlobalKeySwitch* m_globalKey = nullptr;
    PasteSwitch* m_paste = nullptr;
};
