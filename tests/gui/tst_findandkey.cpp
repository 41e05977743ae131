// SPDX-License-Identifier: GPL-3.0-or-later

// Finding a customer and the global key on the main window: a match is shown as a click on its user number would
// show it, the global key walks the fields as clicks would, and a key that can't be had is said so.
#include "app/MainWindow.h"
#include "common/Texts.h"
#include "platform/GlobalKey.h"
#include "store/LocalStore.h"
#include "support/ScriptedDialogs.h"
#include "support/StoredUsers.h"
#include "view/widgets/ClickableLabel.h"
#include "view/widgets/Colours.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The global key's double: it takes the key or not, as told, and is pressed by the test.
class FakeGlobalKey final : public GlobalKey {
public:
    explicit FakeGlobalKey(Grab answer, bool possible = true)
        : m_answer(answer)
        , m_possible(possible) {}
    QKeySequence key() const override { return defaultKey(); }
    bool possible() const override { return m_possible; }
    Grab grab() override {
        ++grabs;
        held = m_answer == Grab::Taken;
        return m_answer;
    }
    void release() override { held = false; }
    void press() { Q_EMIT pressed(); }
    void lose(Grab why) {
        held = false;
        Q_EMIT lost(why);
    }

    int grabs = 0;
    bool held = false;

private:
    Grab m_answer;
    bool m_possible;
};

} // namespace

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
        return position && *position ? (*position)->goid.value_or(-1) : -1;
    }
    FakeGlobalKey* useKey(GlobalKey::Grab answer, bool possible = true) {
        auto key = std::make_unique<FakeGlobalKey>(answer, possible);
        FakeGlobalKey* raw = key.get();
        m_window->setGlobalKey(std::move(key));
        return raw;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(u"configthis.mdb"_s);
        // 25 users: pages 1 and 2 full, page 3 with five. User 13 and 23 share the name part "名3".
        QVERIFY(StoredUsers::add(m_path, 25, [](int i) {
            UserWrite user = StoredUsers::meter(i);
            user.username = u"名%1"_s.arg(i % 10 == 3 ? 3 : i);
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
        m_window->userid_Click(4);
        m_dialogs->inputs = {u"不存在"_s, QString()};
        item("findUser")->trigger();
        QCOMPARE(m_dialogs->told(), QStringList{Texts::findNothing(u"不存在"_s)});
        item("findUser")->trigger(); // cancelled: nothing at all
        QCOMPARE(m_dialogs->told().size(), 1);
        QCOMPARE(marked(), QStringList{u"userid_4"_s});
        QCOMPARE(clipboard(), u"0300000004"_s);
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
        m_window->wei_Click(8);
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
        m_window->wei_Click(4);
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
        m_window->userid_Click(2);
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
