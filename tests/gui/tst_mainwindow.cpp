// SPDX-License-Identifier: GPL-3.0-or-later

// The main window on the offscreen platform with real database files: start-up states, the layout, click-to-copy,
// the paging buttons, clearing, the help texts, the close question and the store's failures.

#include "app/MainWindow.h"
#include "common/Texts.h"
#include "store/LocalStore.h"
#include "support/FileChecks.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFile.h"
#include "support/StoredUsers.h"
#include "view/widgets/ClickableLabel.h"
#include "view/widgets/Colours.h"

#include <QAction>
#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

using FileChecks::hashOf;
using StoreFile::execOn;
using StoreFile::scalar;

// The four label kinds, in the order the window names its labels "kind_slot". Each helper below
// walks kind first, then slot 0..9, so greenLabels lists names in that order too.
const QStringList kinds{QStringLiteral("userid"), QStringLiteral("username"), QStringLiteral("jing"),
                        QStringLiteral("wei")};

// A file with users 0..count-1 (user i: number "03" + i in 8 digits, a 12-character name) and a saved position.
void makeStore(const QString& path, int count, int gopage = 0, int goid = 0) {
    // QVERIFY inside this helper returns from makeStore only. The failure is still recorded
    // against the running test, whose own checks then go on. For example, i = 7 gives number
    // "0300000007", a name ending "第007号" (12 characters), asset "ZC7", longitude "113.7",
    // latitude "23.7" and an address ending "路7".
    QVERIFY(StoredUsers::add(path, count, [](int i) {
        return UserWrite{QStringLiteral("03%1").arg(i, 8, 10, QLatin1Char('0')),
                         QStringLiteral("供电所用户名称第%1号").arg(i, 3, 10, QLatin1Char('0')),
                         QStringLiteral("ZC%1").arg(i),
                         QStringLiteral("113.%1").arg(i),
                         QStringLiteral("23.%1").arg(i),
                         QStringLiteral("广东省Kestrava市路%1").arg(i),
                         std::nullopt};
    }));
    // The saved position goes through the program's own store after the users are added. The
    // myconfig row then holds gopage and goid just as the window would write them.
    LocalStore store(path);
    QVERIFY(store.savePosition(gopage, goid));
}

// Must format exactly as in makeStore, so that slot 0 of a page can be matched to a user. For
// example, userNumber(20) is "0300000020", the first user on page 3.
QString userNumber(int i) {
    return QStringLiteral("03%1").arg(i, 8, 10, QLatin1Char('0'));
}

} // namespace

// Each private slot is one test, or one test per data row. Every test opens its own MainWindow on
// a file in a fresh directory, answering its dialogs from a ScriptedDialogs.
class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void layoutNamesAndMenus();
    void startupStates_data();
    void startupStates();
    void clickToCopyEveryLabel();
    void pagingButtons();
    void clearing_data();
    void clearing();
    void helpTexts();
    void closeQuestion();
    void startupRefusesUnusableFile_data();
    void startupRefusesUnusableFile();
    void lockedFileDuringEvents();

private:
    // The store file inside the current test's directory. Some tests load the window without
    // making it, so the file need not exist yet.
    QString path() const { return m_dir->filePath(LocalStore::fileName()); }
    // Looks a label up by object name, for example kind "jing" and slot 3 give "jing_3". The
    // result is null when no child has that name.
    ClickableLabel* label(MainWindow& w, const QString& kind, int slot) {
        return w.findChild<ClickableLabel*>(kind + QLatin1Char('_') + QString::number(slot));
    }
    QLineEdit* pageBox(MainWindow& w) { return w.findChild<QLineEdit*>(QStringLiteral("page")); }
    QString counter(MainWindow& w) { return w.findChild<QLabel*>(QStringLiteral("Label1"))->text(); }
    // Number of slots shown, 0 to 10. It is -1 when any slot has some of its four labels shown and
    // others hidden, so a count comparison also catches a half-drawn slot.
    int visibleSlots(MainWindow& w);
    // Object names of every label whose background is pale green, visible or not.
    QStringList greenLabels(MainWindow& w);
    // Every label that isn't highlighted has its neutral colour.
    bool othersNeutral(MainWindow& w);

    // Replaced in init before every test. The previous directory and its files go away when the
    // old pointer is dropped.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTest calls init before each test function and before each data row, so no test or row sees
// another's file.
void TestMainWindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// isVisibleTo(&w) judges visibility relative to the window, so the count also works on windows
// that are never shown. With 25 users on page 3, slots 0 to 4 are shown and this returns 5.
int TestMainWindow::visibleSlots(MainWindow& w) {
    int count = 0;
    for (int s = 0; s < 10; ++s) {
        const bool shown = label(w, QStringLiteral("userid"), s)->isVisibleTo(&w);
        for (const QString& kind : kinds)
            if (label(w, kind, s)->isVisibleTo(&w) != shown)
                return -1; // a slot is shown or hidden as a whole
        // The bool adds 0 or 1.
        count += shown;
    }
    return count;
}

QStringList TestMainWindow::greenLabels(MainWindow& w) {
    QStringList names;
    for (const QString& kind : kinds)
        for (int s = 0; s < 10; ++s)
            if (label(w, kind, s)->background() == Colours::paleGreen)
                names << label(w, kind, s)->objectName();
    return names;
}

// The neutral colour depends on the kind: light grey for jing and wei, white for userid and
// username. Green is let through here, so tests pair this with greenLabels to pin down which label
// is green.
bool TestMainWindow::othersNeutral(MainWindow& w) {
    for (const QString& kind : kinds)
        for (int s = 0; s < 10; ++s) {
            const QColor c = label(w, kind, s)->background();
            const QColor neutral =
                kind == QStringLiteral("jing") || kind == QStringLiteral("wei") ? Colours::lightGrey : Colours::white;
            if (c != neutral && c != Colours::paleGreen)
                return false;
        }
    return true;
}

// No store is made first, so load here succeeds on a path where no file exists yet.
void TestMainWindow::layoutNamesAndMenus() {
    ScriptedDialogs dialogs;
    MainWindow w(&dialogs, path());
    QVERIFY(w.load());
    QCOMPARE(w.objectName(), QStringLiteral("Form1"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Marvolen工具 v1.3"));
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.centralWidget()->size(), QSize(332, 497));
    QCOMPARE(w.centralWidget()->palette().color(QPalette::Window), Colours::lightGrey);

    // Place and size in pixels (twips / 15), in the client area.
    const struct {
        const char* name;
        QRect rect;
    } controls[] = {
        {"userid_0", {16, 16, 99, 17}}, {"username_0", {114, 16, 99, 17}}, {"jing_0", {16, 32, 99, 17}},
        {"wei_9", {114, 392, 99, 17}},  {"userid_9", {16, 376, 99, 17}},   {"Command1", {16, 424, 73, 17}},
        {"page", {96, 424, 41, 19}},    {"Command2", {144, 424, 73, 17}},  {"Label1", {16, 448, 201, 17}},
        {"Image2", {216, 16, 87, 111}}, {"Image1", {0, -8, 468, 560}},
    };
    for (const auto& c : controls) {
        auto* widget = w.findChild<QWidget*>(QLatin1String(c.name));
        QVERIFY2(widget, c.name);
        QCOMPARE(QRect(widget->mapTo(w.centralWidget(), QPoint()), widget->size()), c.rect);
    }
    QCOMPARE(w.findChild<QPushButton*>(QStringLiteral("Command1"))->text(), QStringLiteral("<< 上页"));
    QCOMPARE(w.findChild<QPushButton*>(QStringLiteral("Command2"))->text(), QStringLiteral("下页 >>"));
    QCOMPARE(pageBox(w)->text(), QStringLiteral("0"));
    QCOMPARE(pageBox(w)->font().pointSize(), 12);
    // Image2 starts hidden.
    QVERIFY(!w.findChild<QWidget*>(QStringLiteral("Image2"))->isVisibleTo(&w));
    // The pictures are bare pixels shown as they are stored: a wrong size shows nothing, a wrong byte order
    // swaps red and blue. The colours are those of the drawn pictures at these points.
    const QImage background = w.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().toImage();
    QCOMPARE(background.size(), QSize(468, 560));
    QCOMPARE(background.pixel(0, 0), qRgb(0xee, 0xf6, 0xe9));
    QCOMPARE(background.pixel(200, 300), qRgb(0xe4, 0xf1, 0xdf));
    const QImage stopwatch = w.findChild<QLabel*>(QStringLiteral("Image2"))->pixmap().toImage();
    QCOMPARE(stopwatch.size(), QSize(143, 183));
    QCOMPARE(stopwatch.pixel(71, 108), qRgb(0x2f, 0x2f, 0x31));
    QCOMPARE(stopwatch.pixel(5, 5), qRgb(0xff, 0xff, 0xff));
    QCOMPARE(w.windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
    // The chain's two settings are checked as 16-bit values.
    QCOMPARE(w.chain().autoCopyAfterUserNumber, qint16(-4000));
    QCOMPARE(w.chain().autoCopyAfterLongitude, qint16(-2000));
    // Tab order: the page box, then the two buttons; the labels take no focus.
    QCOMPARE(pageBox(w)->nextInFocusChain(), w.findChild<QWidget*>(QStringLiteral("Command1")));
    QCOMPARE(w.findChild<QWidget*>(QStringLiteral("Command1"))->nextInFocusChain(),
             w.findChild<QWidget*>(QStringLiteral("Command2")));
    QCOMPARE(label(w, QStringLiteral("userid"), 0)->focusPolicy(), Qt::NoFocus);

    // Each item is an object name, caption, shortcut and enabled flag. Separator rows are disabled
    // actions whose caption is 22 hyphens. Items are compared index by index, so adding or moving
    // a menu entry changes every later row.
    const struct {
        const char* menu;
        QString menuCaption;
        QList<std::tuple<const char*, QString, QKeySequence, bool>> items;
    } menus[] = {
        {"yujytyerd",
         QStringLiteral("文件(&F)"),
         {{"hkjhrdrfj", QString(22, QLatin1Char('-')), QKeySequence(), false},
          {"tgyjhgfeetr", QStringLiteral("报表全选复制后导入数据(&V)"), QKeySequence(QStringLiteral("Ctrl+V")), true},
          {"jhrgefderfswde", QStringLiteral("从服务器导入变台数据(&L)"), QKeySequence(QStringLiteral("Ctrl+L")), true},
          // Our own additions: finding a customer.
          {"findUser", QStringLiteral("查找用户(&F)"), QKeySequence(QStringLiteral("Ctrl+F")), true},
          {"findNext", QStringLiteral("查找下一个(&N)"), QKeySequence(QStringLiteral("F3")), true},
          {"tgfrdefgse", QString(22, QLatin1Char('-')), QKeySequence(), false},
          {"lisifejlef", QStringLiteral("退出软件(&Q)"), QKeySequence(QStringLiteral("Ctrl+Q")), true}}},
        {"jksledfj",
         QStringLiteral("设置(&M)"),
         {{"ytuhrteterfrg", QStringLiteral("主要设置(&S)"), QKeySequence(QStringLiteral("Ctrl+S")), true},
          {"tgsedserg", QStringLiteral("清空所有数据(&D)"), QKeySequence(QStringLiteral("Ctrl+D")), true},
          // Ours too: the global key, which the offscreen desktop can't give; the key is shown, not bound.
          {"globalCopyNext", QStringLiteral("全局快捷键复制下一项（当前桌面不支持）\tCtrl+Alt+N"), QKeySequence(),
           false},
          // And the paste after it, which needs the key (its tooltip says why it is off).
          {"pasteAfterCopy", QStringLiteral("复制后自动粘贴"), QKeySequence(), false}}},
        {"helpljslfesedf",
         QStringLiteral("帮助(&Z)"),
         {{"htgfsdefdg", QStringLiteral("简要说明(&H)"), QKeySequence(), true},
          {"ghfsefthgdrfd", QStringLiteral("关于软件"), QKeySequence(), true},
          {"jlkjslkdfsldefje", QStringLiteral("关于作者"), QKeySequence(), true}}},
    };
    // Exactly three menus, in bar order, each matched against the table above.
    const QList<QAction*> bar = w.menuBar()->actions();
    QCOMPARE(bar.size(), 3);
    for (int m = 0; m < 3; ++m) {
        QMenu* menu = bar.at(m)->menu();
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QLatin1String(menus[m].menu));
        QCOMPARE(menu->title(), menus[m].menuCaption);
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), menus[m].items.size());
        for (int i = 0; i < actions.size(); ++i) {
            const auto& [name, caption, shortcut, enabled] = menus[m].items.at(i);
            QCOMPARE(actions.at(i)->objectName(), QLatin1String(name));
            QCOMPARE(actions.at(i)->text(), caption);
            QCOMPARE(actions.at(i)->shortcut(), shortcut);
            QCOMPARE(actions.at(i)->isEnabled(), enabled);
        }
    }
}

// gopage and goid go straight into an UPDATE statement, so "NULL" stores a NULL column. Rows with
// configRow false delete the row, and these two columns are not used.
void TestMainWindow::startupStates_data() {
    QTest::addColumn<int>("users");
    QTest::addColumn<bool>("configRow");
    QTest::addColumn<QString>("gopage"); // SQL literal
    QTest::addColumn<QString>("goid");   // SQL literal
    QTest::addColumn<QString>("pageText");
    QTest::addColumn<int>("firstUser"); // in slot 0, -1 when all hidden
    QTest::addColumn<int>("slots");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QStringList>("green");

    // 25 users at ten per page gives 3 pages.
    const QString c25 = QStringLiteral("共3页 25条记录");
    // With no users nothing is shown and the counter is empty, whatever position is saved.
    QTest::newRow("no users") << 0 << true << "3"
                              << "4"
                              << "0" << -1 << 0 << Texts::emptyCounter << QStringList();
    // With users but no myconfig row, the box reads "0" and no slot is shown.
    QTest::newRow("users, no myconfig row") << 25 << false << ""
                                            << ""
                                            << "0" << -1 << 0 << Texts::emptyCounter << QStringList();
    // The box already holds "0": the first ten show all the same.
    QTest::newRow("users, gopage 0") << 25 << true << "0"
                                     << "3"
                                     << "0" << 0 << 10 << c25 << QStringList{QStringLiteral("userid_3")};
    // Page 2 starts at user 10, and goid 6 turns userid_6 green.
    QTest::newRow("users, gopage 2") << 25 << true << "2"
                                     << "6"
                                     << "2" << 10 << 10 << c25 << QStringList{QStringLiteral("userid_6")};
    // The highlight falls on a hidden slot: nothing visible is green.
    QTest::newRow("gopage 1, goid 7 on five users")
        << 5 << true << "1"
        << "7"
        << "1" << 0 << 5 << QStringLiteral("共1页 5条记录") << QStringList{QStringLiteral("userid_7")};
    // A NULL goid gives no highlight. Page 3 holds users 20 to 24, five slots.
    QTest::newRow("goid without a value") << 25 << true << "3"
                                          << "NULL"
                                          << "3" << 20 << 5 << c25 << QStringList();
    // goid 12 falls outside 0..9, so nothing turns green.
    QTest::newRow("goid outside 0..9") << 25 << true << "1"
                                       << "12"
                                       << "1" << 0 << 10 << c25 << QStringList();
    // A NULL gopage shows the box as "0" with the first ten users, while goid 2 still highlights.
    QTest::newRow("gopage without a value") << 25 << true << "NULL"
                                            << "2"
                                            << "0" << 0 << 10 << c25 << QStringList{QStringLiteral("userid_2")};
    // The box shows 40000 as stored, but the view falls back to the first ten users.
    QTest::newRow("gopage past 16 bits shows the first ten")
        << 25 << true << "40000"
        << "1"
        << "40000" << 0 << 10 << c25 << QStringList{QStringLiteral("userid_1")};
}

void TestMainWindow::startupStates() {
    QFETCH(int, users);
    QFETCH(bool, configRow);
    QFETCH(QString, gopage);
    QFETCH(QString, goid);
    QFETCH(QString, pageText);
    QFETCH(int, firstUser);
    QFETCH(int, slots);
    QFETCH(QString, counter);
    QFETCH(QStringList, green);
    makeStore(path(), users);
    // For example, the "gopage without a value" row runs "UPDATE myconfig SET gopage = NULL, goid
    // = 2".
    const QByteArray sql = configRow
                               ? QStringLiteral("UPDATE myconfig SET gopage = %1, goid = %2").arg(gopage, goid).toUtf8()
                               : QByteArray("DELETE FROM myconfig");
    QVERIFY(execOn(path(), sql.constData()));
    // The hash is taken after the edit, so the comparison at the end only sees what the window
    // writes.
    const QByteArray before = hashOf(path());

    ScriptedDialogs dialogs;
    MainWindow w(&dialogs, path());
    QVERIFY(w.load());
    // No row of this table shows any dialog at start-up.
    QVERIFY(dialogs.shown.isEmpty());
    QCOMPARE(pageBox(w)->text(), pageText);
    QCOMPARE(visibleSlots(w), slots);
    QCOMPARE(this->counter(w), counter);
    QCOMPARE(greenLabels(w), green);
    QVERIFY(othersNeutral(w));
    // Rows with -1 have nothing in slot 0 to compare.
    if (firstUser >= 0)
        QCOMPARE(label(w, QStringLiteral("userid"), 0)->text(), userNumber(firstUser));
    // Start-up reads; it never writes.
    QCOMPARE(hashOf(path()), before);
}

// The window is shown and exposed before any real mouse click is sent to it.
void TestMainWindow::clickToCopyEveryLabel() {
    makeStore(path(), 25, 1, 0);
    ScriptedDialogs dialogs;
    MainWindow w(&dialogs, path());
    QVERIFY(w.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The last userid slot clicked. Clicks on other kinds leave the saved goid alone. It starts at
    // 0 to match makeStore's goid. For example, after userid_9, the clicks on username_0 through
    // wei_9 all still expect goid 9.
    int savedSlot = 0;
    for (const QString& kind : kinds) {
        for (int s = 0; s < 10; ++s) {
            // Something else on the clipboard first, in two formats: the copy replaces all of it.
            auto* mime = new QMimeData;
            mime->setText(QStringLiteral("before"));
            mime->setHtml(QStringLiteral("<b>before</b>"));
            clipboard->setMimeData(mime);
            ClickableLabel* target = label(w, kind, s);
            QTest::mouseClick(target, Qt::LeftButton);
            QCOMPARE(greenLabels(w), QStringList{target->objectName()});
            QVERIFY(othersNeutral(w));
            QCOMPARE(clipboard->text(), target->text());
            QVERIFY(!clipboard->mimeData()->hasHtml());
            if (kind == QStringLiteral("userid"))
                savedSlot = s;
            // The file is read right after the click, so the slot must already be saved when the
            // click returns.
            QCOMPARE(scalar(path(), "SELECT goid FROM myconfig"), savedSlot);
        }
    }
    // What the labels show is what is copied: the user number, the shortened name, the coordinates.
    QTest::mouseClick(label(w, QStringLiteral("userid"), 4), Qt::LeftButton);
    QCOMPARE(clipboard->text(), userNumber(4));
    QTest::mouseClick(label(w, QStringLiteral("username"), 4), Qt::LeftButton);
    // The copy is the name's first eight characters. The tooltip joins the full name with "路4"
    // from the address by a hyphen.
    QCOMPARE(clipboard->text(), QStringLiteral("供电所用户名称第"));
    QCOMPARE(label(w, QStringLiteral("username"), 4)->toolTip(), QStringLiteral("供电所用户名称第004号-路4"));
    // The user number's tooltip is the asset number.
    QCOMPARE(label(w, QStringLiteral("userid"), 4)->toolTip(), QStringLiteral("ZC4"));
    QTest::mouseClick(label(w, QStringLiteral("jing"), 4), Qt::LeftButton);
    QCOMPARE(clipboard->text(), QStringLiteral("113.4"));
    QTest::mouseClick(label(w, QStringLiteral("wei"), 4), Qt::LeftButton);
    QCOMPARE(clipboard->text(), QStringLiteral("23.4"));
    // A second click on the highlighted label copies again and keeps it highlighted.
    clipboard->setText(QStringLiteral("other"));
    QTest::mouseClick(label(w, QStringLiteral("wei"), 4), Qt::LeftButton);
    QCOMPARE(clipboard->text(), QStringLiteral("23.4"));
    QCOMPARE(greenLabels(w), QStringList{QStringLiteral("wei_4")});
    // With the chain off (after start-up) no timer starts and the stopwatch stays hidden.
    QVERIFY(!w.chain().longitudeTimer().isActive());
    QVERIFY(!w.findChild<QWidget*>(QStringLiteral("Image2"))->isVisible());
    // The page on show is never saved.
    QCOMPARE(scalar(path(), "SELECT gopage FROM myconfig"), 1);
    QVERIFY(dialogs.shown.isEmpty());

    // Without a myconfig row a click copies as usual and stores nothing.
    QVERIFY(execOn(path(), "DELETE FROM myconfig"));
    QTest::mouseClick(label(w, QStringLiteral("userid"), 2), Qt::LeftButton);
    QCOMPARE(clipboard->text(), userNumber(2));
    QCOMPARE(scalar(path(), "SELECT count(*) FROM myconfig"), 0);
    QVERIFY(dialogs.shown.isEmpty());
}

void TestMainWindow::pagingButtons() {
    // The view starts on page 1. The jing_1 click makes a highlight that the first page change
    // must drop.
    makeStore(path(), 25, 1, 0);
    ScriptedDialogs dialogs;
    MainWindow w(&dialogs, path());
    QVERIFY(w.load());
    auto* previous = w.findChild<QPushButton*>(QStringLiteral("Command1"));
    auto* next = w.findChild<QPushButton*>(QStringLiteral("Command2"));
    QTest::mouseClick(label(w, QStringLiteral("jing"), 1), Qt::LeftButton);

    const struct {
        QPushButton* button;
        QString page;
        int firstUser;
        int slots;
    } steps[] = {
        {next, QStringLiteral("2"), 10, 10},     {next, QStringLiteral("3"), 20, 5},
        {next, QStringLiteral("4"), -1, 0},      {previous, QStringLiteral("3"), 20, 5},
        {previous, QStringLiteral("2"), 10, 10}, {previous, QStringLiteral("1"), 0, 10},
        {previous, QStringLiteral("0"), 0, 10},  {previous, QStringLiteral("0"), 0, 10},
    };
    for (const auto& step : steps) {
        QTest::mouseClick(step.button, Qt::LeftButton);
        QCOMPARE(pageBox(w)->text(), step.page);
        QCOMPARE(visibleSlots(w), step.slots);
        QCOMPARE(counter(w), QStringLiteral("共3页 25条记录"));
        if (step.firstUser >= 0)
            QCOMPARE(label(w, QStringLiteral("userid"), 0)->text(), userNumber(step.firstUser));
        QVERIFY(greenLabels(w).isEmpty()); // every page change drops the highlight
    }
    // A box without a number counts as page 1; typing shows each page as it is typed.
    pageBox(w)->setText(QStringLiteral("abc"));
    QCOMPARE(visibleSlots(w), 10);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(pageBox(w)->text(), QStringLiteral("2"));
    pageBox(w)->clear();
    // Typing alone changes the page: "3" puts user 20 in slot 0 with no button press.
    QTest::keyClicks(pageBox(w), QStringLiteral("3"));
    QCOMPARE(label(w, QStringLiteral("userid"), 0)->text(), userNumber(20));
    // From 32767, the largest signed 16-bit value, Next leaves the box at 32767.
    pageBox(w)->setText(QStringLiteral("32767"));
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(pageBox(w)->text(), QStringLiteral("32767"));
    // Paging never writes: gopage is still makeStore's 1.
    QCOMPARE(scalar(path(), "SELECT gopage FROM myconfig"), 1);
    QVERIFY(dialogs.shown.isEmpty());
}

void TestMainWindow::clearing_data() {
    QTest::addColumn<int>("users");
    QTest::addColumn<bool>("configRow");
    QTest::addColumn<bool>("yes");
    // One row per answer, plus an empty users table and a missing myconfig row, both answered Yes.
    QTest::newRow("Yes") << 25 << true << true;
    QTest::newRow("No") << 25 << true << false;
    QTest::newRow("Yes on an empty table") << 0 << true << true;
    QTest::newRow("Yes, myconfig without a row") << 25 << false << true;
}

void TestMainWindow::clearing() {
    QFETCH(int, users);
    QFETCH(bool, configRow);
    QFETCH(bool, yes);
    // A saved position of page 2, slot 5 makes the reset to 0 visible in the file.
    makeStore(path(), users, 2, 5);
    if (!configRow)
        QVERIFY(execOn(path(), "DELETE FROM myconfig"));
    ScriptedDialogs dialogs;
    MainWindow w(&dialogs, path());
    QVERIFY(w.load());
    // The box is set to "0" before clearing, so the checks after Yes show the view empties even
    // when the box text does not change.
    pageBox(w)->setText(QStringLiteral("0"));
    const QByteArray before = hashOf(path());
    const int slotsBefore = visibleSlots(w);
    // One scripted answer, used up by the confirmation question.
    dialogs.answers = {yes};
    w.clearAllCustomers();
    // Yes shows the question and then a message. No shows the question only.
    QCOMPARE(dialogs.shown.size(), yes ? 2 : 1);
    QCOMPARE(dialogs.shown.at(0).kind, ScriptedDialogs::Shown::Ask);
    QCOMPARE(dialogs.shown.at(0).text, QStringLiteral("确定要清空数据?"));
    QCOMPARE(dialogs.shown.at(0).title, QStringLiteral("是否要清空数据"));
    if (!yes) {
        // After No, the file is unchanged byte for byte and the view keeps its slots.
        QCOMPARE(hashOf(path()), before);
        QCOMPARE(visibleSlots(w), slotsBefore);
        return;
    }
    QCOMPARE(dialogs.told(), QStringList{QStringLiteral("数据已清空!")});
    QCOMPARE(scalar(path(), "SELECT count(*) FROM allusers"), 0);
    // Clearing creates no myconfig row when there was none. An existing row has gopage and goid
    // reset to 0.
    QCOMPARE(scalar(path(), "SELECT count(*) FROM myconfig"), configRow ? 1 : 0);
    if (configRow) {
        QCOMPARE(scalar(path(), "SELECT gopage FROM myconfig"), 0);
        QCOMPARE(scalar(path(), "SELECT goid FROM myconfig"), 0);
    }
    // The box held "0" already: the view is emptied all the same.
    QCOMPARE(pageBox(w)->text(), QStringLiteral("0"));
    QCOMPARE(visibleSlots(w), 0);
    QCOMPARE(counter(w), Texts::emptyCounter);
}

// No store file is made. Each text uses CRLF line breaks and is compared whole.
void TestMainWindow::helpTexts() {
    ScriptedDialogs dialogs;
    MainWindow w(&dialogs, path());
    QVERIFY(w.load());
    const QString crlf = QStringLiteral("\r\n");
    const QString brief =
        QStringLiteral("   简要说明   ") + crlf +
        QStringLiteral("1、把WPS打开的excel报表全选并复制，然后在本软件先导入，必要时先清空以前的数据。表头必须有用户编"
                       "号、用户名称、资产编号、用户地址、经度、纬度（经纬度是非加偏移坐标）..") +
        crlf + QStringLiteral("2、点击数据即可复制到剪贴板，在需要粘贴的地方点出光标直接粘贴CTRL+V即可。") + crlf +
        QStringLiteral("3、数据保存在独立数据库中，如果关闭软件，所在的页数及记录在下次启动软件时可以恢复显示。") +
        crlf + QStringLiteral("4、软件窗口默认在最顶上，不会被其它窗口盖住，方便操作。") + crlf +
        QStringLiteral("5、鼠标箭头在用户编号上悬停显示资产编号，在用户名称上悬念显示地址信息。");
    // Four calls with the brief text twice. told keeps call order, so the first and last entries
    // must be identical.
    w.showBriefInstructions();
    w.showAboutSoftware();
    w.showAboutAuthor();
    w.showBriefInstructions();
    const QStringList told = dialogs.told();
    QCOMPARE(told.size(), 4);
    QCOMPARE(told.at(0), brief);
    QCOMPARE(told.at(1), QStringLiteral("   关于软件   \r\n"));
    // The author line: "作者：" + a name + a number in full-width parentheses, no blanks.
    QVERIFY(told.at(2).startsWith(QStringLiteral("   关于作者   \r\n作者：")));
    // The heading and its line break are cut off, and the rest must match a pattern. It begins
    // with "作者：", then one or more characters that are neither blanks nor full-width parentheses,
    // then digits and hyphens inside full-width parentheses, with nothing after.
    const QString authorLine = told.at(2).mid(QStringLiteral("   关于作者   \r\n").size());
    QVERIFY2(QRegularExpression(QStringLiteral("^作者：[^\\s（）]+（[0-9-]+）$")).match(authorLine).hasMatch(),
             qPrintable(authorLine));
    QCOMPARE(told.at(3), brief);
    // Four texts and nothing else.
    QCOMPARE(dialogs.shown.size(), 4); // nothing else: no question, no second box
}

void TestMainWindow::closeQuestion() {
    // Three users, so the window has something to show.
    makeStore(path(), 3);
    ScriptedDialogs dialogs;
    MainWindow w(&dialogs, path());
    QVERIFY(w.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    dialogs.answers = {false};
    // Answering No makes close return false and leaves the window visible.
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(dialogs.asked(), QStringList{QStringLiteral("您确定要退出Marvolen软件吗？")});
    QCOMPARE(dialogs.shown.at(0).title, QStringLiteral("是否退出软件"));
    // The exit command answered No does nothing either.
    dialogs.answers = {false};
    // The exit command asks the same question with the same title.
    w.askToExit();
    QVERIFY(w.isVisible());
    QCOMPARE(dialogs.asked().size(), 2);
    QCOMPARE(dialogs.shown.at(1).title, QStringLiteral("是否退出软件"));
    // Yes lets close go through and hides the window.
    dialogs.answers = {true};
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
}

void TestMainWindow::startupRefusesUnusableFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // Twenty header bytes, as the row name describes, followed by 2048 zero bytes.
    QByteArray jet = QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20);
    jet.append(QByteArray(2048, '\x00'));
    QTest::newRow("Access file") << jet << Texts::storeDamaged;
    QTest::newRow("random text") << QByteArray(3000, 'x') << Texts::storeDamaged;
    // An empty byte array marks the case that builds a valid SQLite file with an unrelated table
    // in place of raw bytes.
    QTest::newRow("foreign SQLite file") << QByteArray() << Texts::storeDamaged;
}

void TestMainWindow::startupRefusesUnusableFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    if (bytes.isEmpty()) {
        QVERIFY(execOn(path(), "CREATE TABLE t (a); INSERT INTO t VALUES (1);"));
    } else {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A refused start-up must leave the file byte for byte as it was.
    const QByteArray before = hashOf(path());
    ScriptedDialogs dialogs;
    MainWindow w(&dialogs, path());
    // load returns false after exactly one message.
    QVERIFY(!w.load());
    QCOMPARE(dialogs.told(), QStringList{message});
    QCOMPARE(hashOf(path()), before);
}

void TestMainWindow::lockedFileDuringEvents() {
    makeStore(path(), 25, 1, 2);
    ScriptedDialogs dialogs;
    MainWindow w(&dialogs, path());
    QVERIFY(w.load());
    // A second connection holding an exclusive transaction blocks the window's writes, and also a
    // second window's start-up.
    auto other = std::make_unique<StoreFile::Connection>(path());
    QVERIFY(other->exec("BEGIN EXCLUSIVE"));
    const QByteArray before = hashOf(path());

    // A click still copies; saving the slot fails with a message, and the window stays usable.
    QTest::mouseClick(label(w, QStringLiteral("userid"), 5), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), userNumber(5));
    QCOMPARE(dialogs.told(), QStringList{Texts::storeBusy});
    // Clearing, answered Yes, meets the same lock. Its second message is storeBusy, not the
    // cleared notice.
    dialogs.answers = {true};
    w.clearAllCustomers();
    QCOMPARE(dialogs.told().size(), 2);
    QCOMPARE(dialogs.told().at(1), Texts::storeBusy);
    // Start-up against a locked file refuses with the same message.
    ScriptedDialogs startDialogs;
    // A new window with its own dialogs refuses to load and shows only storeBusy.
    MainWindow second(&startDialogs, path());
    QVERIFY(!second.load());
    QCOMPARE(startDialogs.told(), QStringList{Texts::storeBusy});

    // Rolling back and closing the other connection releases the lock. The file is then unchanged:
    // all 25 users remain, and goid is still makeStore's 2, not the clicked 5.
    QVERIFY(other->exec("ROLLBACK"));
    other.reset();
    QCOMPARE(hashOf(path()), before);
    QCOMPARE(scalar(path(), "SELECT count(*) FROM allusers"), 25);
    QCOMPARE(scalar(path(), "SELECT goid FROM myconfig"), 2);
}

// QTEST_MAIN builds the application object and runs every private slot. The moc include is needed
// because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
