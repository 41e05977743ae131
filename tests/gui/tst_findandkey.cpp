// SPDX-License-Identifier: GPL-3.0-or-later

// Finding a customer and the global key on the main window: a match is shown as a click on its user number would
// show it, the global key walks the fields as clicks would, and a key that can't be had is said so.
#include "app/MainWindow.h"
#include "common/Texts.h"
#include "store/LocalStore.h"
#include "support/FakeGlobalKey.h"
#include "support/FakePasteSender.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFile.h"
#include "support/StoredUsers.h"
#include "view/widgets/ClickableLabel.h"
#include "view/widgets/Colours.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <future>
#include <thread>

using namespace Qt::Literals::StringLiterals;

class TestFindAndKey : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_window;

    QString pageBox() { return m_window->findChild<QLineEdit*>(u"page"_s)->text(); }
    QString clipboard() { return QGuiApplication::clipboard()->text(); }
    QAction* item(const char* name) { return m_window->findChild<QAction*>(QLatin1String(name)); }
    ClickableLabel* label(const QString& kind, int slot) {
        return m_window->findChild<ClickableLabel*>(kind + u'_' + QString::number(slot));
    }
    // Every label marked pale green, as "kind_slot".
    QStringList marked() {
        QStringList names;
        for (const QString& kind : {u"userid"_s, u"username"_s, u"jing"_s, u"wei"_s})
            for (int slot = 0; slot < 10; ++slot)
                if (label(kind, slot)->background() == Colours::paleGreen)
                    names << kind + u'_' + QString::number(slot);
        return names;
    }
    int savedSlot() {
        LocalStore store(m_path);
        const auto position = store.savedPosition();
        return position && *position ? (*position)->slot.value_or(-1) : -1;
    }
    FakeGlobalKey* useKey(GlobalKey::Grab answer, bool possible = true) {
        auto key = std::make_unique<FakeGlobalKey>(answer, possible);
        FakeGlobalKey* raw = key.get();
        m_window->setGlobalKey(std::move(key));
        return raw;
    }
    FakePasteSender* usePaste(QString why = {}) {
        auto sender = std::make_unique<FakePasteSender>(std::move(why));
        FakePasteSender* raw = sender.get();
        m_window->setPasteSender(std::move(sender));
        return raw;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(u"configthis.mdb"_s);
        // 25 users: pages 1 and 2 full, page 3 with five. User 13 and 23 share the name part "名3".
        QVERIFY(StoredUsers::add(m_path, 25, [](int i) {
            UserWrite user = StoredUsers::meter(i);
            user.name = u"名%1"_s.arg(i % 10 == 3 ? 3 : i);
            return user;
        }));
    }
    void init() {
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_window = std::make_unique<MainWindow>(m_dialogs.get(), m_path);
        QVERIFY(m_window->load());
        m_window->show();
        m_window->showPage(u"1"_s);
    }
    void cleanup() { m_window.reset(); }

    void findShowsTheMatchAsAClickWould() {
        m_dialogs->inputs = {u"名3"_s};
        item("findUser")->trigger();
        QCOMPARE(m_dialogs->shown.first().title, Texts::findTitle);
        QCOMPARE(pageBox(), u"1"_s);
        QCOMPARE(clipboard(), u"0300000003"_s);
        QCOMPARE(marked(), QStringList{u"userid_3"_s});
        QCOMPARE(savedSlot(), 3);
        // F3: the next user with the text, then round to the first.
        item("findNext")->trigger();
        QCOMPARE(pageBox(), u"2"_s);
        QCOMPARE(clipboard(), u"0300000013"_s);
        item("findNext")->trigger();
        QCOMPARE(pageBox(), u"3"_s);
        QCOMPARE(clipboard(), u"0300000023"_s);
        item("findNext")->trigger();
        QCOMPARE(pageBox(), u"1"_s);
        QCOMPARE(marked(), QStringList{u"userid_3"_s});
        QCOMPARE(m_dialogs->shown.size(), 1); // asked once, nothing told
    }

    void findWithoutMatchOrText() {
        m_window->copyUserNumber(4);
        m_dialogs->inputs = {u"不存在"_s, QString()};
        item("findUser")->trigger();
        QCOMPARE(m_dialogs->told(), QStringList{Texts::findNothing(u"不存在"_s)});
        item("findUser")->trigger(); // cancelled: nothing at all
        QCOMPARE(m_dialogs->told().size(), 1);
        QCOMPARE(marked(), QStringList{u"userid_4"_s});
        QCOMPARE(clipboard(), u"0300000004"_s);
    }

    // Another program moves a name to another customer, and names a third, while a click's saving of the slot waits
    // for the file: the finds after it give the customers that hold the texts now.
    void findAfterAnotherProgramCommitsDuringAClick() {
        m_dialogs->inputs = {u"名5"_s};
        item("findUser")->trigger();
        QCOMPARE(clipboard(), u"0300000005"_s);

        std::promise<bool> holding;
        std::thread other([&] {
            StoreFile::Connection db(m_path);
            const bool began = db.exec("BEGIN IMMEDIATE") &&
                               db.exec("UPDATE allusers SET username = CASE userid WHEN '0300000005' THEN '名X' "
                                       "WHEN '0300000007' THEN '名5' ELSE '新来的' END "
                                       "WHERE userid IN ('0300000005', '0300000007', '0300000008')");
            holding.set_value(began);
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // well within the store's busy timeout
            db.exec(began ? "COMMIT" : "ROLLBACK");
        });
        const bool began = holding.get_future().get();
        m_window->copyUserNumber(1);
        other.join();
        QVERIFY(began);
        QCOMPARE(savedSlot(), 1);

        // First the text that nobody held before, which no check of a match can bring back.
        m_dialogs->inputs = {u"新来的"_s, u"名5"_s};
        item("findUser")->trigger();
        QCOMPARE(clipboard(), u"0300000008"_s);
        item("findUser")->trigger();
        QCOMPARE(clipboard(), u"0300000007"_s);
        QCOMPARE(marked(), QStringList{u"userid_7"_s});
        QCOMPARE(m_dialogs->told(), QStringList{});

        // The names as the other tests know them.
        QVERIFY(StoreFile::execOn(m_path, "UPDATE allusers SET username = '名' || (id - 1) "
                                          "WHERE userid IN ('0300000005', '0300000007', '0300000008')"));
    }

    // The window reads the users' fields ahead once it is shown, and again after an import. An import that begins
    // while they are read, and closing the window while they are read after it, leave nothing stale behind: the
    // find after the import finds what it brought.
    void readAheadAroundAnImportAndClosing() {
        QCoreApplication::processEvents(); // the shown window starts its read
        QGuiApplication::clipboard()->setText(u"用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度\r\n"
                                              u"0300000024\t导入的\tZC24\t湛江\t110.000024\t21.000024\r\n"_s);
        m_dialogs->answers = {false}; // the stored users stay
        item("tgyjhgfeetr")->trigger();
        QCOMPARE(m_dialogs->told(), QStringList{Texts::reportDone(1)});
        QVERIFY(!QFile::exists(m_path + u"-wal"_s)); // the finder's connection kept no log from being folded in
        m_dialogs->inputs = {u"导入的"_s};
        item("findUser")->trigger();
        QCOMPARE(pageBox(), u"3"_s);
        QCOMPARE(clipboard(), u"0300000024"_s);
        QCOMPARE(m_dialogs->told().size(), 1);

        QVERIFY(StoreFile::execOn(m_path, "UPDATE allusers SET username = '名24' WHERE userid = '0300000024'"));
        m_window->clearAllCustomers(); // unanswered: nothing cleared, nothing read
        QGuiApplication::clipboard()->setText(u"用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度\r\n"
                                              u"0300000024\t名24\tZC24\t湛江\t110.000024\t21.000024\r\n"_s);
        m_dialogs->answers = {false};
        item("tgyjhgfeetr")->trigger();
        m_window.reset(); // closed with the read after the import under way
    }

    void globalKeyWalksTheFields() {
        FakeGlobalKey* key = useKey(GlobalKey::Grab::Taken);
        QAction* toggle = item("globalCopyNext");
        QVERIFY(toggle->isEnabled());
        QVERIFY(!toggle->isChecked()); // off at start
        QVERIFY(toggle->text().startsWith(Texts::itemGlobalKey + u'\t'));
        toggle->trigger();
        QVERIFY(toggle->isChecked());
        QVERIFY(key->held);

        m_window->showPage(u"2"_s);
        m_window->copyLatitude(8);
        const QStringList expected{u"0300000019"_s, u"110.000019"_s, u"21.000019"_s, u"0300000020"_s};
        QStringList copied;
        for (int i = 0; i < expected.size(); ++i) {
            key->press();
            copied << clipboard();
        }
        QCOMPARE(copied, expected);
        QCOMPARE(pageBox(), u"3"_s); // after slot 9, the next page's first slot
        QCOMPARE(marked(), QStringList{u"userid_0"_s});
        QCOMPARE(savedSlot(), 0);

        // At the last user's latitude it stays.
        m_window->copyLatitude(4);
        key->press();
        QCOMPARE(clipboard(), u"21.000024"_s);
        QCOMPARE(marked(), QStringList{u"wei_4"_s});

        toggle->trigger();
        QVERIFY(!key->held);
        key->press(); // a press that comes late changes nothing
        QCOMPARE(marked(), QStringList{u"wei_4"_s});
    }

    void globalKeyThatCantBeHad() {
        FakeGlobalKey* key = useKey(GlobalKey::Grab::HeldByAnother);
        QAction* toggle = item("globalCopyNext");
        toggle->trigger();
        QCOMPARE(key->grabs, 1);
        QVERIFY(!toggle->isChecked());
        QCOMPARE(m_dialogs->told(),
                 QStringList{Texts::globalKeyHeld(GlobalKey::defaultKey().toString(QKeySequence::NativeText))});

        useKey(GlobalKey::Grab::NotPossible, false);
        QVERIFY(!toggle->isEnabled());
        QVERIFY(toggle->text().contains(Texts::globalKeyNotPossible));
    }

    // The paste item sits below the global key's, can be switched on only while the key is on, and goes off with it.
    void pasteFollowsTheGlobalKey() {
        QAction* paste = item("pasteAfterCopy");
        const QList<QAction*> settings = m_window->findChild<QMenu*>(u"jksledfj"_s)->actions();
        QCOMPARE(settings.indexOf(paste), settings.indexOf(item("globalCopyNext")) + 1);
        QCOMPARE(paste->text(), Texts::itemPasteAfterCopy);
        // Where this desktop can't send keys (offscreen here), it says why from the start.
        QVERIFY(!paste->isEnabled());
        QCOMPARE(paste->toolTip(), Texts::pasteNotOnThisDesktop);

        FakeGlobalKey* key = useKey(GlobalKey::Grab::Taken);
        FakePasteSender* sender = usePaste();
        QVERIFY(!paste->isEnabled());
        QCOMPARE(paste->toolTip(), Texts::pasteNeedsGlobalKey);
        item("globalCopyNext")->trigger();
        QVERIFY(paste->isEnabled());
        QVERIFY(!paste->isChecked()); // off at every start
        paste->trigger();
        QVERIFY(paste->isChecked());

        m_window->showPage(u"2"_s);
        m_window->copyLatitude(8);
        key->press();
        // The press went on to the paste, which asks for the keys (whether the clipboard is still ours is the
        // desktop's to say: the offscreen platform never says so, and the rest is the paste's own test).
        QTRY_VERIFY(sender->keyQuestions > 0);
        QCOMPARE(clipboard(), u"0300000019"_s);

        item("globalCopyNext")->trigger(); // the key off: the paste off with it
        QVERIFY(!paste->isChecked());
        QVERIFY(!paste->isEnabled());
        item("globalCopyNext")->trigger();
        QVERIFY(!paste->isChecked()); // stays off until switched on again

        // A key lost to a new keyboard map takes the paste with it too.
        paste->trigger();
        key->lose(GlobalKey::Grab::NotPossible);
        QVERIFY(!paste->isChecked());
        QVERIFY(!paste->isEnabled());

        // Another sender: off, as at start.
        item("globalCopyNext")->trigger();
        paste->trigger();
        QVERIFY(paste->isChecked());
        usePaste();
        QVERIFY(!paste->isChecked());

        // A desktop that can't send keys: the item stays disabled with the key on, and says why.
        usePaste(Texts::pasteNoXTest);
        QVERIFY(item("globalCopyNext")->isChecked());
        QVERIFY(!paste->isEnabled());
        QCOMPARE(paste->toolTip(), Texts::pasteNoXTest);
    }

    // The keyboard map changed under a key that was on, and the key could not be taken again.
    void globalKeyLost_data() {
        QTest::addColumn<GlobalKey::Grab>("why");
        QTest::addColumn<QString>("told");
        const QString keyText = GlobalKey::defaultKey().toString(QKeySequence::NativeText);
        QTest::newRow("held by another") << GlobalKey::Grab::HeldByAnother << Texts::globalKeyLostToAnother(keyText);
        QTest::newRow("no such key") << GlobalKey::Grab::NotPossible << Texts::globalKeyLostWithLayout(keyText);
    }
    void globalKeyLost() {
        QFETCH(GlobalKey::Grab, why);
        QFETCH(QString, told);
        FakeGlobalKey* key = useKey(GlobalKey::Grab::Taken);
        QAction* toggle = item("globalCopyNext");
        toggle->trigger();
        m_window->copyUserNumber(2);
        key->lose(why);
        QVERIFY(!toggle->isChecked());
        QCOMPARE(m_dialogs->told(), QStringList{told});
        key->press(); // one on its way before the loss changes nothing
        QCOMPARE(clipboard(), u"0300000002"_s);
        // Switched on again, it is taken afresh.
        toggle->trigger();
        QCOMPARE(key->grabs, 2);
        QVERIFY(key->held);
    }
};

QTEST_MAIN(TestFindAndKey)
#include "tst_findandkey.moc"
