// SPDX-License-Identifier: GPL-3.0-or-later

// The main window's parts on their own, each over bare controls and a real database file: the page controller, the
// find commands and the global key's switch.
#include "app/FindCommands.h"
#include "app/GlobalKeySwitch.h"
#include "common/Texts.h"
#include "store/LocalStore.h"
#include "support/FakeGlobalKey.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFile.h"
#include "support/StoredUsers.h"
#include "view/CustomerFinder.h"
#include "view/PageQuery.h"
#include "view/widgets/ClickableLabel.h"
#include "view/widgets/PageController.h"
#include "view/widgets/RecordGrid.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The controls a page controller drives, as bare widgets in one parent.
struct Pages {
    // Declared first, so it is destroyed last. The controls below are created with new as its
    // children and deleted with it, after the controller and dialogs that use them.
    QWidget client;
    // The page box starts at "0", which shows the first ten users like page 1.
    QLineEdit* box = new QLineEdit(u"0"_s, &client);
    QPushButton* previous = new QPushButton(&client);
    QPushButton* next = new QPushButton(&client);
    RecordGrid* grid = new RecordGrid(&client);
    QLabel* counter = new QLabel(&client);
    ScriptedDialogs dialogs;
    PageController controller;

    explicit Pages(const QString& path)
        : controller({box, previous, next, grid, counter}, path, dialogs) {}

    // Reads the user-number label of each slot the grid currently shows, top to bottom.
    QStringList shownUserNumbers() const {
        QStringList numbers;
        for (int slot = 0; slot < grid->slotsShown(); ++slot)
            numbers << grid->label(Field::UserNumber, slot)->text();
        return numbers;
    }
};

} // namespace

class TestWindowParts : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Seeded once with 25 users and shared by every slot. loadRestoresThePageAndSlot and savedSlot
    // write their position into this same file.
    QString m_path;

private Q_SLOTS:
    void initTestCase() {
        m_path = m_dir.filePath(LocalStore::fileName());
        QVERIFY(StoredUsers::add(m_path, 25));
    }

    // Ten users fit on a page, so 25 users make pages 1 to 3: U0–U9, U10–U19, U20–U24. The counter
    // reads 3 pages, 25 records. Page 32767 shows no rows and next doesn't pass it.
    void pageBoxAndButtons_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("first");
        QTest::newRow("shown") << u"2"_s << QString() << u"2"_s << QStringList{u"U10"_s, u"U19"_s};
        QTest::newRow("next") << u"2"_s << u"next"_s << u"3"_s << QStringList{u"U20"_s, u"U24"_s};
        QTest::newRow("previous") << u"2"_s << u"previous"_s << u"1"_s << QStringList{u"U0"_s, u"U9"_s};
        QTest::newRow("previous to 0 shows the first ten")
            << u"1"_s << u"previous"_s << u"0"_s << QStringList{u"U0"_s, u"U9"_s};
        QTest::newRow("previous at 0 stays") << u"0"_s << u"previous"_s << u"0"_s << QStringList{u"U0"_s, u"U9"_s};
        QTest::newRow("next from no number is page 2")
            << u"abc"_s << u"next"_s << u"2"_s << QStringList{u"U10"_s, u"U19"_s};
        QTest::newRow("next at the end stays") << u"32767"_s << u"next"_s << u"32767"_s << QStringList{};
    }
    void pageBoxAndButtons() {
        QFETCH(QString, shown);
        QFETCH(QString, button);
        QFETCH(QStringList, first);
        Pages pages(m_path);
        pages.controller.showPage(shown);
        if (button == u"next")
            QTest::mouseClick(pages.next, Qt::LeftButton);
        else if (button == u"previous")
            QTest::mouseClick(pages.previous, Qt::LeftButton);
        QTEST(pages.box->text(), "box");
        const QStringList numbers = pages.shownUserNumbers();
        // Only the first and last numbers shown are compared; an empty page gives an empty list.
        const QStringList ends = numbers.isEmpty() ? QStringList() : QStringList{numbers.first(), numbers.last()};
        QCOMPARE(ends, first);
        QCOMPARE(pages.counter->text(), u"共3页 25条记录"_s);
        QCOMPARE(pages.controller.users(), qint64(25));
        QVERIFY(pages.dialogs.shown.isEmpty());
    }

    // The program's own setting of the box reads the file again even when the text stays; a typed text the same as
    // before is no change.
    void showPageReadsAfresh() {
        // A separate file, so the users added below leave the shared 25-user file alone.
        QTemporaryDir dir;
        const QString path = dir.filePath(LocalStore::fileName());
        QVERIFY(StoredUsers::add(path, 3));
        Pages pages(path);
        pages.controller.showPage(u"1"_s);
        QCOMPARE(pages.shownUserNumbers(), (QStringList{u"U0"_s, u"U1"_s, u"U2"_s}));
        QVERIFY(StoredUsers::add(path, 2, [](int i) { return UserWrite{u"N%1"_s.arg(i), {}, {}, {}, {}, {}, {}}; }));
        // The same text as before counts as no change, so the grid keeps its three rows.
        pages.box->setText(u"1"_s);
        QCOMPARE(pages.grid->slotsShown(), 3);
        // Setting the page from the program reloads, showing all five rows on one page.
        pages.controller.showPage(u"1"_s);
        QCOMPARE(pages.shownUserNumbers(), (QStringList{u"U0"_s, u"U1"_s, u"U2"_s, u"N0"_s, u"N1"_s}));
        QCOMPARE(pages.counter->text(), u"共1页 5条记录"_s);
    }

    void loadRestoresThePageAndSlot() {
        {
            LocalStore store(m_path);
            // Saves page 3, slot 2; page 3 starts at U20, so slot 2 is U22.
            QVERIFY(store.savePosition(3, 2));
        }
        Pages pages(m_path);
        QVERIFY(pages.controller.load(PageQuery::readOpeningView(m_path)));
        QCOMPARE(pages.box->text(), u"3"_s);
        QCOMPARE(pages.shownUserNumbers().value(2), u"U22"_s);
        QVERIFY(pages.grid->highlighted() == (FieldPlace{Field::UserNumber, 2}));

        Pages broken(m_path);
        OpeningView unusable;
        // An opening view carrying a failure text makes load() fail and show exactly that text.
        unusable.storeFailure = u"不能用"_s;
        QVERIFY(!broken.controller.load(unusable));
        QCOMPARE(broken.dialogs.told(), QStringList{u"不能用"_s});
    }

    void savedSlot() {
        Pages pages(m_path);
        CustomerFinder finder(m_path);
        // Stores the slot as goid in myconfig, read back directly from the file.
        pages.controller.saveSlot(6, finder);
        QCOMPARE(StoreFile::scalar(m_path, "SELECT goid FROM myconfig"), 6);
        QVERIFY(pages.dialogs.shown.isEmpty());

        // A file inside a folder that doesn't exist can't be written, which gives one message.
        Pages nowhere(m_dir.filePath(u"missing/"_s + LocalStore::fileName()));
        nowhere.controller.saveSlot(6, finder);
        QCOMPARE(nowhere.dialogs.told().size(), 1);
    }

    // Ctrl+V and Shift+Insert in the page box are left to the window's report import.
    void pasteIsLeftToTheMenu_data() {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<bool>("claimed");
        QTest::newRow("Ctrl+V") << QKeySequence(Qt::CTRL | Qt::Key_V) << false;
        QTest::newRow("Shift+Insert") << QKeySequence(Qt::SHIFT | Qt::Key_Insert) << false;
        QTest::newRow("Ctrl+A stays the box's") << QKeySequence(Qt::CTRL | Qt::Key_A) << true;
    }
    void pasteIsLeftToTheMenu() {
        QFETCH(QKeySequence, key);
        Pages pages(m_path);
        // Accepting a ShortcutOverride claims the key for the box, so window shortcuts don't fire.
        // The event starts ignored so isAccepted reflects only the box's choice.
        QKeyEvent override(QEvent::ShortcutOverride, key[0].key(), key[0].keyboardModifiers());
        override.ignore();
        QCoreApplication::sendEvent(pages.box, &override);
        QTEST(override.isAccepted(), "claimed");
    }

    void findGoesWhereAClickWould() {
        Pages pages(m_path);
        QList<int> clicks;
        // The callback receives the slot a click would hit and marks it, which is where find-next
        // continues from.
        FindCommands find(m_path, pages.dialogs, pages.controller, [&](int slot) {
            clicks << slot;
            pages.grid->highlight(Field::UserNumber, slot);
        });
        pages.dialogs.inputs = {u"name1"_s};
        find.findCustomer();
        QCOMPARE(pages.box->text(), u"1"_s);
        QCOMPARE(clicks, QList<int>{1});
        // name10 also contains name1, so it is the next match, in slot 0 of page 2.
        find.findNextCustomer(); // from the one marked: name10, on page 2
        QCOMPARE(pages.box->text(), u"2"_s);
        QCOMPARE(clicks, (QList<int>{1, 0}));

        pages.dialogs.inputs = {QString()}; // cancelled: the text and the view stay
        find.findCustomer();
        QCOMPARE(clicks.size(), 2);
        // No user matches: the message names the text and the page stays at 2.
        pages.dialogs.inputs = {u"无此人"_s};
        find.findCustomer();
        QCOMPARE(pages.dialogs.told(), QStringList{Texts::findNothing(u"无此人"_s)});
        QCOMPARE(pages.box->text(), u"2"_s);
    }

    void findNextWithoutATextAsks() {
        Pages pages(m_path);
        int clicks = 0;
        FindCommands find(m_path, pages.dialogs, pages.controller, [&](int) { ++clicks; });
        pages.dialogs.inputs = {u"U24"_s};
        // With no earlier search text, find-next first asks for one; U24 is on page 3.
        find.findNextCustomer();
        QCOMPARE(pages.dialogs.shown.size(), 1);
        QCOMPARE(pages.dialogs.shown.first().kind, ScriptedDialogs::Shown::Input);
        QCOMPARE(pages.box->text(), u"3"_s);
        QCOMPARE(clicks, 1);
    }

    void globalKeySwitch() {
        ScriptedDialogs dialogs;
        QAction item;
        GlobalKeySwitch keySwitch(&item, dialogs);
        QSignalSpy pressed(&keySwitch, &GlobalKeySwitch::pressed);
        const QString keyText = GlobalKey::defaultKey().toString(QKeySequence::NativeText);

        // A key that can't be grabbed leaves the item disabled, with the reason in its text.
        auto unusable = std::make_unique<FakeGlobalKey>(GlobalKey::Grab::NotPossible, false);
        keySwitch.setKey(std::move(unusable));
        QVERIFY(!item.isEnabled());
        QCOMPARE(item.text(), Texts::itemGlobalKey + Texts::globalKeyNotPossible + u'\t' + keyText);

        auto heldOwner = std::make_unique<FakeGlobalKey>(GlobalKey::Grab::HeldByAnother);
        FakeGlobalKey* held = heldOwner.get();
        keySwitch.setKey(std::move(heldOwner));
        QVERIFY(item.isEnabled());
        QCOMPARE(item.text(), Texts::itemGlobalKey + u'\t' + keyText);
        // The other program holds the key, so the tick is taken back and the operator is told.
        item.setChecked(true);
        QVERIFY(!item.isChecked());
        QCOMPARE(dialogs.told(), QStringList{Texts::globalKeyHeld(keyText)});

        QCOMPARE(held->grabs, 1);
        auto keyOwner = std::make_unique<FakeGlobalKey>(GlobalKey::Grab::Taken);
        FakeGlobalKey* key = keyOwner.get();
        keySwitch.setKey(std::move(keyOwner));
        item.setChecked(true);
        QVERIFY(item.isChecked() && key->held);
        key->press();
        QCOMPARE(pressed.size(), 1);
        // Unticking lets the key go; a press already under way no longer emits pressed.
        item.setChecked(false);
        QVERIFY(!key->held);
        key->press(); // already on its way when the key was let go
        QCOMPARE(pressed.size(), 1);

        item.setChecked(true);
        // Losing the key to another program unticks the item. grabs counts this key's two grab
        // attempts, from the ticks at 685 and 694.
        key->lose(GlobalKey::Grab::HeldByAnother);
        QVERIFY(!item.isChecked());
        QCOMPARE(dialogs.told().last(), Texts::globalKeyLostToAnother(keyText));
        QCOMPARE(key->grabs, 2);
    }
};

QTEST_MAIN(TestWindowParts)
#include "tst_windowparts.moc"
