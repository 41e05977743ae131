// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "view/CopyChain.h"
#include "view/CustomerFinder.h"
#include "view/FieldWalk.h"
#include "view/PageRules.h"

#include <QMainWindow>
#include <array>
#include <memory>

class AreaPassword;
class GlobalKey;
class QAction;
class ClickableLabel;
class Clipboard;
class RecordGrid;
class Dialogs;
class LocalStore;
struct OpeningView;
struct PageContent;
class QLabel;
class QLineEdit;
class QPushButton;
class SecretStore;

// Form1: the topmost main window. A layout and a switchboard: each handler keeps the name it has always had and
// hands its work to the piece that does it.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // dialogs: the seam for questions (a scripted one in tests); storePath: the database file; secrets: where the
    // area server's password is kept between runs (the desktop's store in the program). Without one it is kept in
    // memory for the run, so a window built in a test never reaches the desktop's keyring.
    explicit MainWindow(Dialogs* dialogs = nullptr, const QString& storePath = QString(),
                        SecretStore* secrets = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Form_Load: restores the saved page and slot. False when the database can't be used; the operator has then
    // been told why and the program should end.
    bool load();
    // The same with the store read already, perhaps on another thread while the window was being built.
    bool load(const OpeningView& view);

    CopyChain& chain() { return *m_chain; }
    // Sets the page box from the program; the page is always shown afresh, even when the text is unchanged.
    void showPage(const QString& pageText);
    // The key that copies the next field from anywhere on the desktop (the desktop's own by default); a test hands
    // in a double. Switched off, as at start.
    void setGlobalKey(std::unique_ptr<GlobalKey> key);

public Q_SLOTS:
    void page_Change();    // the page box's text changed: show that page
    void Command1_Click(); // << 上页
    void Command2_Click(); // 下页 >>
    void userid_Click(int index);
    void username_Click(int index);
    void jing_Click(int index);
    void wei_Click(int index);
    void Timer1_Timer();
    void Timer2_Timer();
    void Image2_Click();

    void tgyjhgfeetr_Click();      // import of a copied report
    void jhrgefderfswde_Click();   // import from the area server
    void lisifejlef_Click();       // exit
    void ytuhrteterfrg_Click();    // settings dialog
    void tgsedserg_Click();        // clear all data
    void htgfsdefdg_Click();       // brief instructions
    void ghfsefthgdrfd_Click();    // about the software
    void jlkjslkdfsldefje_Click(); // about the author

    // Our own commands.
    void findCustomer();     // 查找用户 (Ctrl+F): asks for a text and finds the next customer holding it
    void findNextCustomer(); // 查找下一个 (F3): the same text again
    void copyNextField();    // the global key: the field after the one copied last, as a click on it

protected:
    void closeEvent(QCloseEvent* event) override; // Form_Unload
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls(QWidget* client);
    void buildMenus();
    void recordClicked(Field field, int slot);
    void switchGlobalKey(bool on);
    bool copyField(Field field, int index); // false when the slot is off the page
    void reportStoreFailure(const LocalStore& store);
    void showContent(const PageContent& content); // fills the slots (hidden beforehand) and the counter

    std::unique_ptr<Dialogs> m_ownDialogs;
    Dialogs* m_dialogs;
    QString m_storePath;
    CopyChain* m_chain;
    std::unique_ptr<SecretStore> m_ownSecrets;
    std::unique_ptr<AreaPassword> m_areaPassword; // the area server's password, kept for this run once accepted

    std::unique_ptr<Clipboard> m_clipboard;
    CustomerFinder m_finder;
    QString m_findText;
    std::unique_ptr<GlobalKey> m_globalKey;
    QAction* m_globalKeyItem = nullptr;

    RecordGrid* m_grid = nullptr;
    qint64 m_users = 0; // as the counter shows them
    QLineEdit* m_page = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QLabel* m_counter = nullptr;
    ClickableLabel* m_stopwatch = nullptr;
    QLabel* m_background = nullptr;
};
