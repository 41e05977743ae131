// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/MainWindow.h"

#include "app/MessageBoxDialogs.h"
#include "common/Texts.h"
#include "import/AreaImport.h"
#include "import/AreaPassword.h"
#include "import/ReportImport.h"
#include "import/SecretStore.h"
#include "platform/DesktopClipboard.h"
#include "platform/GlobalKey.h"
#include "store/LocalStore.h"
#include "view/PageQuery.h"
#include "view/widgets/ClickableLabel.h"
#include "view/widgets/Colours.h"
#include "view/widgets/Pictures.h"
#include "view/widgets/RecordGrid.h"
#include "view/widgets/SettingsDialog.h"
#include "view/widgets/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

constexpr QSize clientSize{4980 / 15, 7455 / 15};

QFont songFont(int pointSize) {
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

MainWindow::MainWindow(Dialogs* dialogs, const QString& storePath, SecretStore* secrets, QWidget* parent)
    : QMainWindow(parent)
    , m_dialogs(dialogs)
    , m_storePath(storePath.isEmpty() ? LocalStore::defaultPath() : storePath)
    , m_chain(new CopyChain(this))
    , m_clipboard(std::make_unique<DesktopClipboard>())
    , m_finder(m_storePath) {
    if (!secrets) {
        m_ownSecrets = std::make_unique<MemorySecretStore>();
        secrets = m_ownSecrets.get();
    }
    m_areaPassword = std::make_unique<AreaPassword>(*secrets);
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<MessageBoxDialogs>(this);
        m_dialogs = m_ownDialogs.get();
    }
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Texts::windowCaption);
    setWindowIcon(Pictures::windowIcon());
    // Topmost from the start, with no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(clientSize);
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, Colours::lightGrey);
    client->setPalette(palette);
    client->setAutoFillBackground(true);
    setCentralWidget(client);
    buildControls(client);
    buildMenus();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(450 / 15, 1065 / 15);

    setGlobalKey(GlobalKey::forThisDesktop());
    connect(m_chain, &CopyChain::stopwatchVisibleChanged, m_stopwatch, &QWidget::setVisible);
    connect(m_chain, &CopyChain::longitudeDue, this, &MainWindow::Timer1_Timer);
    connect(m_chain, &CopyChain::latitudeDue, this, &MainWindow::Timer2_Timer);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls(QWidget* client) {
    m_background = new QLabel(client);
    m_background->setObjectName(QStringLiteral("Image1"));
    m_background->setPixmap(Pictures::background());
    m_background->setGeometry(twips(0, -120, 7020, 8400));
    m_background->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_grid = new RecordGrid(client);
    connect(m_grid, &RecordGrid::clicked, this, &MainWindow::recordClicked);

    // Created in tab order: the page box first, so it has the focus when the window opens.
    m_page = new QLineEdit(QStringLiteral("0"), client);
    m_page->setObjectName(QStringLiteral("page"));
    m_page->setGeometry(twips(1440, 6360, 615, 285));
    m_page->setFont(songFont(12));
    m_page->installEventFilter(this);
    connect(m_page, &QLineEdit::textChanged, this, &MainWindow::page_Change);

    m_previous = new QPushButton(Texts::previousPage, client);
    m_previous->setObjectName(QStringLiteral("Command1"));
    m_previous->setGeometry(twips(240, 6360, 1095, 255));
    connect(m_previous, &QPushButton::clicked, this, &MainWindow::Command1_Click);

    m_next = new QPushButton(Texts::nextPage, client);
    m_next->setObjectName(QStringLiteral("Command2"));
    m_next->setGeometry(twips(2160, 6360, 1095, 255));
    connect(m_next, &QPushButton::clicked, this, &MainWindow::Command2_Click);
    setTabOrder(m_page, m_previous);
    setTabOrder(m_previous, m_next);

    m_counter = new QLabel(Texts::emptyCounter, client);
    m_counter->setObjectName(QStringLiteral("Label1"));
    m_counter->setGeometry(twips(240, 6720, 3015, 255));
    m_counter->setAlignment(Qt::AlignCenter);
    QPalette palette = m_counter->palette();
    palette.setColor(QPalette::Window, Colours::lightGrey);
    m_counter->setPalette(palette);
    m_counter->setAutoFillBackground(true);

    m_stopwatch = new ClickableLabel(client);
    m_stopwatch->setObjectName(QStringLiteral("Image2"));
    m_stopwatch->setPixmap(Pictures::stopwatch());
    m_stopwatch->setScaledContents(true);
    m_stopwatch->setGeometry(twips(3240, 240, 1305, 1665));
    m_stopwatch->hide();
    connect(m_stopwatch, &ClickableLabel::clicked, this, &MainWindow::Image2_Click);

    m_background->lower();
}

void MainWindow::buildMenus() {
    const auto addItem = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut,
                                void (MainWindow::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        if (handler)
            connect(action, &QAction::triggered, this, handler);
        else
            action->setEnabled(false); // a divider
        return action;
    };
    const auto addMenu = [this](const char* name, const QString& caption) {
        QMenu* menu = menuBar()->addMenu(caption);
        menu->setObjectName(QLatin1String(name));
        return menu;
    };

    QMenu* file = addMenu("yujytyerd", Texts::menuFile);
    addItem(file, "hkjhrdrfj", Texts::divider, {}, nullptr);
    addItem(file, "tgyjhgfeetr", Texts::itemReportImport, QKeySequence(Qt::CTRL | Qt::Key_V),
            &MainWindow::tgyjhgfeetr_Click);
    addItem(file, "jhrgefderfswde", Texts::itemAreaImport, QKeySequence(Qt::CTRL | Qt::Key_L),
            &MainWindow::jhrgefderfswde_Click);
    // Finding works on the list the two imports above fill, so it stands beside them; 设置 keeps the switches.
    addItem(file, "findUser", Texts::itemFind, QKeySequence(Qt::CTRL | Qt::Key_F), &MainWindow::findCustomer);
    addItem(file, "findNext", Texts::itemFindNext, QKeySequence(Qt::Key_F3), &MainWindow::findNextCustomer);
    addItem(file, "tgfrdefgse", Texts::divider, {}, nullptr);
    addItem(file, "lisifejlef", Texts::itemExit, QKeySequence(Qt::CTRL | Qt::Key_Q), &MainWindow::lisifejlef_Click);

    QMenu* settings = addMenu("jksledfj", Texts::menuSettings);
    addItem(settings, "ytuhrteterfrg", Texts::itemSettings, QKeySequence(Qt::CTRL | Qt::Key_S),
            &MainWindow::ytuhrteterfrg_Click);
    addItem(settings, "tgsedserg", Texts::itemClear, QKeySequence(Qt::CTRL | Qt::Key_D), &MainWindow::tgsedserg_Click);
    // The key is shown beside the item, not given to it: pressed in this window it would switch the item off.
    m_globalKeyItem = settings->addAction(Texts::itemGlobalKey);
    m_globalKeyItem->setObjectName(QStringLiteral("globalCopyNext"));
    m_globalKeyItem->setCheckable(true);
    connect(m_globalKeyItem, &QAction::toggled, this, &MainWindow::switchGlobalKey);

    QMenu* help = addMenu("helpljslfesedf", Texts::menuHelp);
    addItem(help, "htgfsdefdg", Texts::itemBrief, {}, &MainWindow::htgfsdefdg_Click);
    addItem(help, "ghfsefthgdrfd", Texts::itemAboutSoftware, {}, &MainWindow::ghfsefthgdrfd_Click);
    addItem(help, "jlkjslkdfsldefje", Texts::itemAboutAuthor, {}, &MainWindow::jlkjslkdfsldefje_Click);
}

void MainWindow::reportStoreFailure(const LocalStore& store) {
    m_dialogs->tell(store.errorMessage());
}

bool MainWindow::load() {
    return load(PageQuery::readOpeningView(m_storePath));
}

bool MainWindow::load(const OpeningView& view) {
    m_grid->clear();
    if (!view.storeFailure.isEmpty()) {
        m_dialogs->tell(view.storeFailure);
        return false;
    }
    if (view.pageText) {
        {
            // The page has been read already: the box's change must not read it again.
            const QSignalBlocker quiet(m_page);
            m_page->setText(*view.pageText);
        }
        if (view.page)
            showContent(*view.page);
        else
            m_dialogs->tell(view.pageFailure);
        // After the page, whose run resets every colour.
        if (const auto goid = view.goid)
            m_grid->highlight(Field::UserId, *goid);
    }
    return true;
}

void MainWindow::showPage(const QString& pageText) {
    if (m_page->text() == pageText)
        page_Change();
    else
        m_page->setText(pageText);
}

void MainWindow::page_Change() {
    m_grid->clear();
    LocalStore store(m_storePath);
    const auto content = PageQuery::loadPage(store, m_page->text());
    if (!content) {
        reportStoreFailure(store);
        return;
    }
    showContent(*content);
}

void MainWindow::showContent(const PageContent& content) {
    m_grid->show(content.slots);
    m_users = content.users;
    m_counter->setText(PageRules::counterText(content.users));
}

void MainWindow::Command1_Click() {
    if (const auto page = PageRules::previousPage(m_page->text()))
        showPage(QString::number(*page));
}

void MainWindow::Command2_Click() {
    if (const auto page = PageRules::nextPage(m_page->text()))
        showPage(QString::number(*page));
}

bool MainWindow::copyField(Field field, int index) {
    if (!m_grid->highlight(field, index))
        return false;
    m_clipboard->setText(m_grid->label(field, index)->text());
    QApplication::beep();
    return true;
}

void MainWindow::recordClicked(Field field, int slot) {
    switch (field) {
    case Field::UserId:
        userid_Click(slot);
        break;
    case Field::UserName:
        username_Click(slot);
        break;
    case Field::Jing:
        jing_Click(slot);
        break;
    case Field::Wei:
        wei_Click(slot);
        break;
    }
}

void MainWindow::userid_Click(int index) {
    if (!copyField(Field::UserId, index))
        return;
    // Only the saved position changes: what the finder has read of the users stays good.
    m_finder.keepThrough([&] {
        LocalStore store(m_storePath);
        if (!store.isOpen() || !store.saveSlot(index))
            reportStoreFailure(store);
    });
    m_chain->userNumberCopied(index);
}

void MainWindow::username_Click(int index) {
    copyField(Field::UserName, index);
}

void MainWindow::jing_Click(int index) {
    if (copyField(Field::Jing, index))
        m_chain->longitudeCopied(index);
}

void MainWindow::wei_Click(int index) {
    copyField(Field::Wei, index);
}

void MainWindow::Timer1_Timer() {
    jing_Click(m_chain->takeLongitude());
}

void MainWindow::Timer2_Timer() {
    wei_Click(m_chain->takeLatitude());
}

void MainWindow::Image2_Click() {
    m_stopwatch->hide();
}

namespace {

// What the imports show of the main window: its title and its page box.
class WindowForImports final : public ImportWindow {
public:
    explicit WindowForImports(MainWindow& window)
        : m_window(window) {}
    void setTitle(const QString& title) override { m_window.setWindowTitle(title); }
    void showPage(const QString& pageText) override { m_window.showPage(pageText); }

private:
    MainWindow& m_window;
};

} // namespace

void MainWindow::tgyjhgfeetr_Click() {
    WindowForImports window(*this);
    ReportImport(*m_dialogs, window, *m_clipboard, m_storePath).run();
    m_finder.forget();
}

void MainWindow::jhrgefderfswde_Click() {
    WindowForImports window(*this);
    AreaImport(*m_dialogs, window, *m_areaPassword, m_storePath).run();
    m_finder.forget();
}

void MainWindow::findCustomer() {
    const QString text = m_dialogs->input(Texts::findPrompt, Texts::findTitle);
    if (text.isEmpty())
        return;
    m_findText = text;
    findNextCustomer();
}

void MainWindow::findNextCustomer() {
    if (m_findText.isEmpty()) {
        findCustomer();
        return;
    }
    // From the customer marked last on this page; with none marked, from the page's first.
    const qint64 first = PageRules::firstIndexOfPage(m_page->text());
    const auto highlighted = m_grid->highlighted();
    const CustomerFinder::Result found =
        m_finder.findNext(m_findText, highlighted ? first + highlighted->slot : first - 1);
    if (!found.storeFailure.isEmpty()) {
        m_dialogs->tell(found.storeFailure);
        return;
    }
    if (!found.position) {
        m_dialogs->tell(Texts::findNothing(m_findText));
        return;
    }
    // As the operator would have reached it: its page in the box, then a click on its user number.
    showPage(QString::number(*found.position / slotsPerPage + 1));
    userid_Click(static_cast<int>(*found.position % slotsPerPage));
}

void MainWindow::setGlobalKey(std::unique_ptr<GlobalKey> key) {
    m_globalKeyItem->setChecked(false);
    m_globalKey = std::move(key);
    connect(m_globalKey.get(), &GlobalKey::pressed, this, &MainWindow::copyNextField);
    connect(m_globalKey.get(), &GlobalKey::lost, this, [this](GlobalKey::Grab why) {
        const QSignalBlocker quiet(m_globalKeyItem); // the key has let itself go already
        m_globalKeyItem->setChecked(false);
        const QString keyText = m_globalKey->key().toString(QKeySequence::NativeText);
        m_dialogs->tell(why == GlobalKey::Grab::HeldByAnother ? Texts::globalKeyLostToAnother(keyText)
                                                              : Texts::globalKeyLostWithLayout(keyText));
    });
    const QString keyText = m_globalKey->key().toString(QKeySequence::NativeText);
    m_globalKeyItem->setText(Texts::itemGlobalKey +
                             (m_globalKey->possible() ? QString() : Texts::globalKeyNotPossible) + u'\t' + keyText);
    m_globalKeyItem->setEnabled(m_globalKey->possible());
}

void MainWindow::switchGlobalKey(bool on) {
    if (!m_globalKey)
        return;
    if (!on) {
        m_globalKey->release();
        return;
    }
    const GlobalKey::Grab grab = m_globalKey->grab();
    if (grab == GlobalKey::Grab::Taken)
        return;
    const QSignalBlocker quiet(m_globalKeyItem);
    m_globalKeyItem->setChecked(false);
    if (grab == GlobalKey::Grab::HeldByAnother)
        m_dialogs->tell(Texts::globalKeyHeld(m_globalKey->key().toString(QKeySequence::NativeText)));
}

void MainWindow::copyNextField() {
    if (!m_globalKeyItem->isChecked())
        return; // a press already on its way when the key was let go
    const qint64 first = PageRules::firstIndexOfPage(m_page->text());
    const qint64 shownPage = first / slotsPerPage + 1;
    const bool moreUsers = first + m_grid->slotsShown() < qMin(m_users, maxReachableUsers);
    const auto step = FieldWalk::nextField(m_grid->highlighted(), m_grid->slotsShown(), moreUsers);
    if (!step)
        return;
    if (step->nextPage)
        showPage(QString::number(shownPage + 1));
    recordClicked(step->place.field, step->place.slot);
}

void MainWindow::lisifejlef_Click() {
    if (m_dialogs->ask(Texts::exitQuestion, Texts::exitTitle))
        QCoreApplication::exit(0); // at once: no close question a second time
}

void MainWindow::ytuhrteterfrg_Click() {
    SettingsDialog dialog(*m_chain, *m_dialogs, this);
    dialog.exec();
}

void MainWindow::tgsedserg_Click() {
    if (!m_dialogs->ask(Texts::clearQuestion, Texts::clearTitle))
        return;
    {
        LocalStore store(m_storePath);
        if (!store.isOpen() || !store.clearAll()) {
            reportStoreFailure(store);
            return;
        }
    }
    m_finder.forget();
    showPage(QStringLiteral("0"));
    m_dialogs->tell(Texts::cleared);
}

void MainWindow::htgfsdefdg_Click() {
    m_dialogs->tell(Texts::briefInstructions);
}

void MainWindow::ghfsefthgdrfd_Click() {
    m_dialogs->tell(Texts::aboutSoftware);
}

void MainWindow::jlkjslkdfsldefje_Click() {
    m_dialogs->tell(Texts::aboutAuthor);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_dialogs->ask(Texts::exitQuestion, Texts::exitTitle))
        event->accept();
    else
        event->ignore();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The page box claims Ctrl+V for pasting; refusing its claim lets the import command's accelerator win.
    if (watched == m_page && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
