// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/MainWindow.h"

#include "app/FindCommands.h"
#include "app/GlobalKeySwitch.h"
#include "app/MessageBoxDialogs.h"
#include "app/PasteSwitch.h"
#include "common/Texts.h"
#include "platform/DesktopClipboard.h"
#include "platform/GlobalKey.h"
#include "platform/PasteSender.h"
#include "store/LocalStore.h"
#include "view/ImportCommands.h"
#include "view/PageQuery.h"
#include "view/widgets/ClickableLabel.h"
#include "view/widgets/Colours.h"
#include "view/widgets/Fonts.h"
#include "view/widgets/PageController.h"
#include "view/widgets/Pictures.h"
#include "view/widgets/RecordGrid.h"
#include "view/widgets/SettingsDialog.h"
#include "view/widgets/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace {

// The sizes are in twips divided by 15, giving pixels: 332 by 497, with the remainders dropped.
constexpr QSize clientSize{4980 / 15, 7455 / 15};

} // namespace

MainWindow::MainWindow(Dialogs* dialogs, const QString& storePath, SecretStore* secrets, QWidget* parent)
    : QMainWindow(parent)
    , m_dialogs(dialogs)
    , m_storePath(storePath.isEmpty() ? LocalStore::defaultPath() : storePath)
    , m_chain(new CopyChain(this))
    , m_clipboard(std::make_unique<DesktopClipboard>()) {
    // With no dialogs handed in, the window owns message boxes parented to itself. m_dialogs
    // points at whichever set is in use.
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
    // This must come before FindCommands and ImportCommands: it creates m_pages and m_grid, which
    // they and the menus use.
    buildControls(client);
    m_find =
        std::make_unique<FindCommands>(m_storePath, *m_dialogs, *m_pages, [this](int slot) { copyUserNumber(slot); });
    // ImportCommands shares the finder held by m_find, so m_find is built first. The cast picks
    // the private ImportWindow base, which only this class can reach.
    m_imports = std::make_unique<ImportCommands>(*m_dialogs, static_cast<ImportWindow&>(*this), *m_clipboard,
                                                 m_find->finder(), m_storePath, secrets);
    // This creates m_globalKey and m_paste. setGlobalKey below dereferences m_globalKey, so the
    // order matters.
    buildMenus();
    // With the fixed size constraint, the window takes its layout's size and can't be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The position is also in twips divided by 15: 30 and 71 pixels.
    move(450 / 15, 1065 / 15);

    setGlobalKey(GlobalKey::forThisDesktop());
    // m_stopwatch exists only after buildControls. The chain shows and hides it, and its due
    // signals make the copies a click would have made.
    connect(m_chain, &CopyChain::stopwatchVisibleChanged, m_stopwatch, &QWidget::setVisible);
    connect(m_chain, &CopyChain::longitudeDue, this, &MainWindow::copyDueLongitude);
    connect(m_chain, &CopyChain::latitudeDue, this, &MainWindow::copyDueLatitude);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls(QWidget* client) {
    auto* background = new QLabel(client);
    background->setObjectName(QStringLiteral("Image1"));
    background->setPixmap(Pictures::background());
    // The top of -120 twips puts the picture partly above the client area.
    background->setGeometry(twips(0, -120, 7020, 8400));
    background->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_grid = new RecordGrid(client);
    // Every click on a grid field goes through fieldClicked.
    connect(m_grid, &RecordGrid::clicked, this, &MainWindow::fieldClicked);

    // Created in tab order: the page box first, so it has the focus when the window opens.
    auto* pageBox = new QLineEdit(QStringLiteral("0"), client);
    pageBox->setObjectName(QStringLiteral("page"));
    pageBox->setGeometry(twips(1440, 6360, 615, 285));
    pageBox->setFont(Fonts::song(12));

    auto* previous = new QPushButton(Texts::previousPage, client);
    previous->setObjectName(QStringLiteral("Command1"));
    previous->setGeometry(twips(240, 6360, 1095, 255));

    auto* next = new QPushButton(Texts::nextPage, client);
    next->setObjectName(QStringLiteral("Command2"));
    next->setGeometry(twips(2160, 6360, 1095, 255));
    setTabOrder(pageBox, previous);
    setTabOrder(previous, next);

    auto* counter = new QLabel(Texts::emptyCounter, client);
    counter->setObjectName(QStringLiteral("Label1"));
    counter->setGeometry(twips(240, 6720, 3015, 255));
    counter->setAlignment(Qt::AlignCenter);
    QPalette palette = counter->palette();
    palette.setColor(QPalette::Window, Colours::lightGrey);
    counter->setPalette(palette);
    // Without auto-fill, the counter's palette colour would not be painted.
    counter->setAutoFillBackground(true);

    m_stopwatch = new ClickableLabel(client);
    m_stopwatch->setObjectName(QStringLiteral("Image2"));
    m_stopwatch->setPixmap(Pictures::stopwatch());
    m_stopwatch->setScaledContents(true);
    m_stopwatch->setGeometry(twips(3240, 240, 1305, 1665));
    m_stopwatch->hide();
    connect(m_stopwatch, &ClickableLabel::clicked, this, &MainWindow::hideStopwatch);

    background->lower();
    // Built last, from the widgets it drives, so that all of them exist.
    m_pages = new PageController({pageBox, previous, next, m_grid, counter}, m_storePath, *m_dialogs, this);
}

void MainWindow::buildMenus() {
    // A null handler leaves the action unconnected: the caller then connects a lambda or disables
    // it.
    const auto addItem = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut,
                                void (MainWindow::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        if (handler)
            connect(action, &QAction::triggered, this, handler);
        return action;
    };
    const auto addMenu = [this](const char* name, const QString& caption) {
        QMenu* menu = menuBar()->addMenu(caption);
        menu->setObjectName(QLatin1String(name));
        return menu;
    };

    QMenu* file = addMenu("yujytyerd", Texts::menuFile);
    // A disabled item that serves as a divider line.
    addItem(file, "hkjhrdrfj", Texts::divider, {}, nullptr)->setEnabled(false);
    addItem(file, "tgyjhgfeetr", Texts::itemReportImport, QKeySequence(Qt::CTRL | Qt::Key_V),
            &MainWindow::importCopiedReport);
    addItem(file, "jhrgefderfswde", Texts::itemAreaImport, QKeySequence(Qt::CTRL | Qt::Key_L),
            &MainWindow::importFromAreaServer);
    // Finding works on the list the two imports above fill, so it stands beside them; 设置 keeps the switches.
    connect(addItem(file, "findUser", Texts::itemFind, QKeySequence(Qt::CTRL | Qt::Key_F), nullptr),
            &QAction::triggered, this, [this] { m_find->findCustomer(); });
    connect(addItem(file, "findNext", Texts::itemFindNext, QKeySequence(Qt::Key_F3), nullptr), &QAction::triggered,
            this, [this] { m_find->findNextCustomer(); });
    addItem(file, "tgfrdefgse", Texts::divider, {}, nullptr)->setEnabled(false);
    addItem(file, "lisifejlef", Texts::itemExit, QKeySequence(Qt::CTRL | Qt::Key_Q), &MainWindow::askToExit);

    QMenu* settings = addMenu("jksledfj", Texts::menuSettings);
    addItem(settings, "ytuhrteterfrg", Texts::itemSettings, QKeySequence(Qt::CTRL | Qt::Key_S),
            &MainWindow::openSettings);
    addItem(settings, "tgsedserg", Texts::itemClear, QKeySequence(Qt::CTRL | Qt::Key_D),
            &MainWindow::clearAllCustomers);
    // The key is shown beside the item, not given to it: pressed in this window it would switch the item off.
    QAction* globalKeyItem = settings->addAction(Texts::itemGlobalKey);
    globalKeyItem->setObjectName(QStringLiteral("globalCopyNext"));
    // GlobalKeySwitch makes the item checkable and sets its text itself, once a key is set.
    m_globalKey = new GlobalKeySwitch(globalKeyItem, *m_dialogs, this);
    connect(m_globalKey, &GlobalKeySwitch::pressed, this, &MainWindow::copyNextField);
    QAction* pasteItem = settings->addAction(Texts::itemPasteAfterCopy);
    pasteItem->setObjectName(QStringLiteral("pasteAfterCopy"));
    // PasteSwitch follows the switched signal of m_globalKey, so it is built after it. It starts
    // with the desktop's own sender.
    m_paste = new PasteSwitch(pasteItem, *m_globalKey, PasteSender::forThisDesktop(), *m_clipboard, this);
    settings->setToolTipsVisible(true); // why the paste item can't be switched on

    QMenu* help = addMenu("helpljslfesedf", Texts::menuHelp);
    addItem(help, "htgfsdefdg", Texts::itemBrief, {}, &MainWindow::showBriefInstructions);
    addItem(help, "ghfsefthgdrfd", Texts::itemAboutSoftware, {}, &MainWindow::showAboutSoftware);
    addItem(help, "jlkjslkdfsldefje", Texts::itemAboutAuthor, {}, &MainWindow::showAboutAuthor);
}

bool MainWindow::load() {
    // The opening view is read here, on the calling thread.
    return load(PageQuery::readOpeningView(m_storePath));
}

bool MainWindow::load(const OpeningView& view) {
    return m_pages->load(view);
}

void MainWindow::showPage(const QString& pageText) {
    m_pages->showPage(pageText);
}

void MainWindow::setGlobalKey(std::unique_ptr<GlobalKey> key) {
    m_globalKey->setKey(std::move(key));
}

void MainWindow::setPasteSender(std::unique_ptr<PasteSender> sender) {
    m_paste->setSender(std::move(sender));
}

bool MainWindow::copyField(Field field, int slot) {
    // A slot off the page is not highlighted: nothing is copied and nothing beeps.
    if (!m_grid->highlight(field, slot))
        return false;
    // The text shown in the field's label goes to the clipboard, and the beep tells the operator
    // the copy was made.
    m_clipboard->setText(m_grid->label(field, slot)->text());
    QApplication::beep();
    return true;
}

void MainWindow::fieldClicked(Field field, int slot) {
    switch (field) {
    case Field::UserNumber:
        copyUserNumber(slot);
        break;
    case Field::Name:
        copyName(slot);
        break;
    case Field::Longitude:
        copyLongitude(slot);
        break;
    case Field::Latitude:
        copyLatitude(slot);
        break;
    }
}

void MainWindow::copyUserNumber(int slot) {
    if (!copyField(Field::UserNumber, slot))
        return;
    // Only a user number saves the slot, and only once the copy was made.
    m_pages->saveSlot(slot, m_find->finder());
    // This starts the chain; its later longitudeDue and latitudeDue signals arrive at
    // copyDueLongitude and copyDueLatitude.
    m_chain->userNumberCopied(slot);
}

void MainWindow::copyName(int slot) {
    copyField(Field::Name, slot);
}

void MainWindow::copyLongitude(int slot) {
    // A longitude copy moves the chain on; a name or latitude copy leaves it as it is.
    if (copyField(Field::Longitude, slot))
        m_chain->longitudeCopied(slot);
}

void MainWindow::copyLatitude(int slot) {
    copyField(Field::Latitude, slot);
}

void MainWindow::copyDueLongitude() {
    // takeLongitude hands over the slot the chain has been waiting to copy.
    copyLongitude(m_chain->takeLongitude());
}

void MainWindow::copyDueLatitude() {
    copyLatitude(m_chain->takeLatitude());
}

void MainWindow::hideStopwatch() {
    m_stopwatch->hide();
}

void MainWindow::importCopiedReport() {
    m_imports->importCopiedReport();
}

void MainWindow::importFromAreaServer() {
    m_imports->importFromAreaServer();
}

void MainWindow::clearAllCustomers() {
    m_imports->clearAllCustomers();
}

void MainWindow::copyNextField() {
    const qint64 first = m_pages->firstIndexShown();
    // More users lie past this page and are within reach. For example, a page starting at 40 with
    // 10 slots shown and 60 users gives 50 < 60, which is true. The count is capped at
    // maxReachableUsers.
    const bool moreUsers = first + m_grid->slotsShown() < qMin(m_pages->users(), maxReachableUsers);
    // No step at all means there is no field after the last one. nextPage means the next field is
    // on the following page.
    const auto step = FieldWalk::nextField(m_grid->highlighted(), m_grid->slotsShown(), moreUsers);
    if (!step)
        return;
    if (step->nextPage)
        m_pages->showPageNumber(first / slotsPerPage + 2);
    // Done as a click, so a user number also saves the slot and starts the chain.
    fieldClicked(step->place.field, step->place.slot);
    // The text is pasted only when the highlight landed on the field asked for, that is, when the
    // copy was made.
    if (m_grid->highlighted() == step->place) // copied
        m_paste->copied(m_grid->label(step->place.field, step->place.slot)->text());
}

void MainWindow::askToExit() {
    if (m_dialogs->ask(Texts::exitQuestion, Texts::exitTitle))
        QCoreApplication::exit(0); // at once: no close question a second time
}

void MainWindow::openSettings() {
    // Modal, on the stack; it works on the chain directly.
    SettingsDialog dialog(*m_chain, *m_dialogs, this);
    dialog.exec();
}

void MainWindow::showBriefInstructions() {
    m_dialogs->tell(Texts::briefInstructions);
}

void MainWindow::showAboutSoftware() {
    m_dialogs->tell(Texts::aboutSoftware);
}

void MainWindow::showAboutAuthor() {
    m_dialogs->tell(Texts::aboutAuthor);
}

void MainWindow::showEvent(QShowEvent* event) {
    // If the native window exists but is not exposed yet, the read waits in eventFilter for its
    // Expose. Otherwise it is queued at once. A zero-delay timer runs it after the current event
    // has been handled.
    QMainWindow::showEvent(event);
    // The users' fields are read for the find while the operator looks at the window, so that the first Ctrl+F
    // meets them read: once the window is on the screen, so that the reading takes no core from its way there.
    if (QWindow* window = windowHandle(); window && !window->isExposed())
        window->installEventFilter(this);
    else
        QTimer::singleShot(0, this, [this] { m_find->finder().readAhead(); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only the Expose that makes this window's handle visible counts. The filter is removed, so
    // the read is queued once for it.
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { m_find->finder().readAhead(); });
    }
    // The event is always passed on, never consumed here.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Refusing ignores the close, so the window stays open.
    if (m_dialogs->ask(Texts::exitQuestion, Texts::exitTitle))
        event->accept();
    else
        event->ignore();
}
