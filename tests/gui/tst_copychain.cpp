// SPDX-License-Identifier: GPL-3.0-or-later

// The automatic copy chain on the real main window: every row of its transition table, and timed runs with short
// delays (a normal run, re-arming, a user-number click while the latitude is pending, settings changed while a copy
// is pending, the stopwatch clicked away).
#include "app/MainWindow.h"
#include "common/Texts.h"
#include "store/LocalStore.h"
#include "support/ScriptedDialogs.h"
#include "support/StoredUsers.h"
#include "view/CopyChain.h"
#include "view/widgets/ClickableLabel.h"
#include "view/widgets/Colours.h"
#include "view/widgets/SettingsDialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestCopyChain : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_window;
    QStringList m_copies;      // every text put on the clipboard, in order
    QList<bool> m_stopwatches; // every show (true) and hide (false) the chain asked for

    CopyChain& chain() { return m_window->chain(); }
    ClickableLabel* label(const QString& kind, int slot) {
        return m_window->findChild<ClickableLabel*>(kind + u'_' + QString::number(slot));
    }
    ClickableLabel* stopwatch() { return m_window->findChild<ClickableLabel*>(u"Image2"_s); }
    QString text(const QString& kind, int slot) { return label(kind, slot)->text(); }
    // The chain copies only when a countdown ends: with none left running, the copies so far are all there will be.
    void nothingMoreComes(const QStringList& copies) {
        QVERIFY2(!chain().longitudeTimer().isActive(), "a longitude copy is still to come");
        QVERIFY2(!chain().latitudeTimer().isActive(), "a latitude copy is still to come");
        QCoreApplication::processEvents(); // whatever the last copy queued
        QCOMPARE(m_copies, copies);
    }
    void setDelays(int longitude, int latitude) {
        chain().autoCopyAfterUserNumber = static_cast<qint16>(longitude);
        chain().autoCopyAfterLongitude = static_cast<qint16>(latitude);
    }
    void submitSettings(std::optional<bool> tick1, std::optional<bool> tick2, const QString& text2 = {}) {
        SettingsDialog dialog(chain(), *m_dialogs, m_window.get());
        if (tick1)
            dialog.findChild<QCheckBox*>(u"Check1"_s)->setChecked(*tick1);
        if (tick2)
            dialog.findChild<QCheckBox*>(u"Check2"_s)->setChecked(*tick2);
        if (!text2.isEmpty())
            dialog.findChild<QLineEdit*>(u"Text2"_s)->setText(text2);
        dialog.findChild<QPushButton*>(u"Command1"_s)->click();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(StoredUsers::add(m_dir.filePath(u"configthis.mdb"_s), 10, [](int i) {
            return UserWrite{u"U%1"_s.arg(i),
                             u"用户%1"_s.arg(i),
                             u"A%1"_s.arg(i),
                             u"116.10000%1"_s.arg(i),
                             u"39.20000%1"_s.arg(i),
                             u"地址"_s,
                             {}};
        }));
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
            if (const QString t = QGuiApplication::clipboard()->text(); !t.isEmpty())
                m_copies << t;
        });
    }
    void init() {
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_window = std::make_unique<MainWindow>(m_dialogs.get(), m_dir.filePath(u"configthis.mdb"_s));
        QVERIFY(m_window->load());
        m_window->show();
        m_copies.clear();
        m_stopwatches.clear();
        connect(&chain(), &CopyChain::stopwatchVisibleChanged, this, [this](bool shown) { m_stopwatches << shown; });
    }
    void cleanup() { m_window.reset(); }

    void startUpArmsNothing() {
        QCOMPARE(int{chain().autoCopyAfterUserNumber}, -4000);
        QCOMPARE(int{chain().autoCopyAfterLongitude}, -2000);
        QTest::mouseClick(label(u"userid"_s, 3), Qt::LeftButton);
        QTest::mouseClick(label(u"jing"_s, 3), Qt::LeftButton);
        QVERIFY(!chain().longitudeTimer().isActive());
        QVERIFY(!chain().latitudeTimer().isActive());
        QVERIFY(stopwatch()->isHidden());
        QCOMPARE(m_copies, (QStringList{u"U3"_s, text(u"jing"_s, 3)}));
    }

    void transitions_data() {
        // Timers are armed first with 30000 ms, then the delays set to ±20000 ms, so a timer whose interval reads
        // 20000 afterwards was armed by the event under test. The slot clicked is 6; the setup armed the latitude
        // for slot 2 and then the longitude for slot 4.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("a1");
        QTest::addColumn<bool>("a2");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("armed1");
        QTest::addColumn<bool>("armed2");
        QTest::addColumn<int>("chainSlot");
        QTest::addColumn<bool>("shown");
        const auto row = [](const char* from, const char* event, bool a1, bool a2, const char* to, bool armed1,
                            bool armed2, int chainSlot, bool stopwatch) {
            QTest::addRow("%s: %s%s%s", from, event, a1 ? " a1" : "", a2 ? " a2" : "")
                << QString::fromLatin1(from) << QString::fromLatin1(event) << a1 << a2 << QString::fromLatin1(to)
                << armed1 << armed2 << chainSlot << stopwatch;
        };
        const char* const states[] = {"idle", "longitude", "latitude", "both"};
        const int autoidAfterSetup[] = {0, 4, 2, 4};
        for (int s = 0; s < 4; ++s) {
            const char* from = states[s];
            const int before = autoidAfterSetup[s];
            const bool shown = s != 0;
            const char* withLongitude = s == 0 ? "longitude" : s == 2 ? "both" : from;
            const char* withLatitude = s == 0 ? "latitude" : s == 1 ? "both" : from;
            row(from, "userid", true, false, withLongitude, true, false, 6, true);
            row(from, "userid", false, true, from, false, false, before, shown);
            row(from, "jing", false, true, withLatitude, false, true, 6, true);
            row(from, "jing", true, false, from, false, false, before, shown);
            row(from, "username", true, true, from, false, false, before, shown);
            row(from, "wei", true, true, from, false, false, before, shown);
            row(from, "Image2", true, true, from, false, false, before, false);
            row(from, "settings", true, true, from, false, false, before, shown);
            row(from, "settings", false, false, from, false, false, before, shown);
        }
        row("longitude", "Timer1", false, true, "latitude", false, true, 4, true);
        row("longitude", "Timer1", true, false, "idle", false, false, 4, false);
        row("both", "Timer1", false, true, "latitude", false, true, 4, true);
        row("both", "Timer1", true, false, "latitude", false, false, 4, false); // the earlier arming runs on
        row("latitude", "Timer2", true, true, "idle", false, false, 2, false);
        row("both", "Timer2", true, true, "longitude", false, false, 4, false);
    }
    void transitions() {
        QFETCH(QString, from);
        QFETCH(QString, event);
        QFETCH(bool, a1);
        QFETCH(bool, a2);
        QFETCH(QString, to);
        QFETCH(bool, armed1);
        QFETCH(bool, armed2);
        QFETCH(int, chainSlot);
        QFETCH(bool, shown);

        setDelays(30000, 30000);
        if (from == u"latitude"_s || from == u"both"_s)
            m_window->copyLongitude(2);
        if (from == u"longitude"_s || from == u"both"_s)
            m_window->copyUserNumber(4);
        setDelays(a1 ? 20000 : -20000, a2 ? 20000 : -20000);

        if (event == u"userid"_s)
            m_window->copyUserNumber(6);
        else if (event == u"jing"_s)
            m_window->copyLongitude(6);
        else if (event == u"username"_s)
            m_window->copyName(6);
        else if (event == u"wei"_s)
            m_window->copyLatitude(6);
        else if (event == u"Timer1"_s)
            m_window->copyDueLongitude();
        else if (event == u"Timer2"_s)
            m_window->copyDueLatitude();
        else if (event == u"Image2"_s)
            QTest::mouseClick(stopwatch(), Qt::LeftButton);
        else
            submitSettings(std::nullopt, std::nullopt);

        const QTimer& timer1 = chain().longitudeTimer();
        const QTimer& timer2 = chain().latitudeTimer();
        QCOMPARE(timer1.isActive(), to == u"longitude"_s || to == u"both"_s);
        QCOMPARE(timer2.isActive(), to == u"latitude"_s || to == u"both"_s);
        QCOMPARE(timer1.interval() == 20000, armed1);
        QCOMPARE(timer2.interval() == 20000, armed2);
        QVERIFY(timer1.isSingleShot() && timer2.isSingleShot());
        QCOMPARE(int{chain().chainSlot}, chainSlot);
        QCOMPARE(stopwatch()->isVisible(), shown);
        // The settings row writes back what it showed.
        QCOMPARE(int{chain().autoCopyAfterUserNumber}, a1 ? 20000 : -20000);
        QCOMPARE(int{chain().autoCopyAfterLongitude}, a2 ? 20000 : -20000);
    }

    void normalRun() {
        setDelays(20, 10);
        QTest::mouseClick(label(u"userid"_s, 3), Qt::LeftButton);
        QVERIFY(stopwatch()->isVisible());
        const QStringList run{u"U3"_s, text(u"jing"_s, 3), text(u"wei"_s, 3)};
        QTRY_COMPARE_WITH_TIMEOUT(m_copies, run, 3000);
        QVERIFY(stopwatch()->isHidden());
        QCOMPARE(m_stopwatches, (QList<bool>{true, false, true, false}));
        QCOMPARE(label(u"wei"_s, 3)->background(), Colours::paleGreen);
        QCOMPARE(label(u"jing"_s, 3)->background(), Colours::lightGrey);
        nothingMoreComes(run);
    }

    void secondUserNumberClickRearmsForTheNewSlot() {
        setDelays(20, -2000);
        QTest::mouseClick(label(u"userid"_s, 3), Qt::LeftButton);
        QTest::mouseClick(label(u"userid"_s, 5), Qt::LeftButton);
        const QStringList run{u"U3"_s, u"U5"_s, text(u"jing"_s, 5)};
        QTRY_COMPARE_WITH_TIMEOUT(m_copies, run, 3000);
        nothingMoreComes(run); // one longitude copy only, and no latitude
        QCOMPARE(m_stopwatches, (QList<bool>{true, true, false}));
    }

    void userNumberClickWhileLatitudePendingMovesIt() {
        setDelays(20, 10);
        // Both in one go, so no tick can come between them.
        m_window->copyLongitude(2);
        m_window->copyUserNumber(7);
        QCOMPARE(int{chain().chainSlot}, 7);
        const QStringList run{text(u"jing"_s, 2), u"U7"_s, text(u"wei"_s, 7), text(u"jing"_s, 7), text(u"wei"_s, 7)};
        QTRY_COMPARE_WITH_TIMEOUT(m_copies, run, 3000);
        // The latitude tick came first and hid the stopwatch although the longitude was still pending.
        QCOMPARE(m_stopwatches, (QList<bool>{true, true, false, false, true, false}));
    }

    void settingsChangedWhileACopyIsPending() {
        setDelays(20, -2000);
        QTest::mouseClick(label(u"userid"_s, 1), Qt::LeftButton);
        // Longitude switched off and latitude on while the longitude copy is pending.
        submitSettings(false, true, u"10"_s);
        QCOMPARE(int{chain().autoCopyAfterUserNumber}, -20);
        QCOMPARE(int{chain().autoCopyAfterLongitude}, 10);
        QVERIFY(chain().longitudeTimer().isActive());
        QCOMPARE(chain().longitudeTimer().interval(), 20);
        // The pending copy still comes, and the latitude now follows it.
        const QStringList run{u"U1"_s, text(u"jing"_s, 1), text(u"wei"_s, 1)};
        QTRY_COMPARE_WITH_TIMEOUT(m_copies, run, 3000);
        nothingMoreComes(run);
    }

    // The tick copies the slot's label as it stands when it fires: a page shown meanwhile gives that page's
    // longitude, and its label turns green.
    void pageChangedWhileACopyIsPending() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"configthis.mdb"_s);
        {
            LocalStore store(path);
            QVERIFY(store.isOpen());
            UserWriter writer(store);
            for (int i = 0; i < 20; ++i)
                QVERIFY(writer.write(
                    UserWrite{u"P%1"_s.arg(i), u"用户%1"_s.arg(i), {}, u"116.%1"_s.arg(i), u"39.%1"_s.arg(i), {}, {}}));
            QVERIFY(writer.finish());
        }
        ScriptedDialogs dialogs;
        MainWindow window(&dialogs, path);
        QVERIFY(window.load());
        window.show();
        window.chain().autoCopyAfterUserNumber = 30;
        const auto slotLabel = [&window](const QString& name) { return window.findChild<ClickableLabel*>(name); };
        QTest::mouseClick(slotLabel(u"userid_2"_s), Qt::LeftButton);
        window.showPage(u"2"_s); // slot 2 now shows user 12
        QCOMPARE(slotLabel(u"jing_2"_s)->text(), u"116.12"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_copies, (QStringList{u"P2"_s, u"116.12"_s}), 3000);
        QCOMPARE(slotLabel(u"jing_2"_s)->background(), Colours::paleGreen);
    }

    // chainSlot is a public field: a slot off the page, put there by anyone, copies nothing and highlights nothing.
    void tickForASlotOffThePageCopiesNothing() {
        setDelays(20, 10);
        QSignalSpy due(&chain(), &CopyChain::longitudeDue);
        QTest::mouseClick(label(u"userid"_s, 1), Qt::LeftButton);
        chain().chainSlot = 12; // where the longitude's array would run into the latitudes'
        // The window's tick handler was connected first, so it has run once the spy has seen the tick.
        QTRY_COMPARE_WITH_TIMEOUT(due.count(), 1, 3000);
        QVERIFY(!chain().longitudeTimer().isActive() && !chain().latitudeTimer().isActive());
        QCOMPARE(m_copies, QStringList{u"U1"_s});
        for (int slot = 0; slot < 10; ++slot)
            QCOMPARE(label(u"wei"_s, slot)->background(), Colours::lightGrey);
        QCOMPARE(label(u"userid"_s, 1)->background(), Colours::paleGreen);
        chain().chainSlot = -1;
        m_window->copyDueLatitude();
        QCOMPARE(m_copies, QStringList{u"U1"_s});
    }

    void clickOnTheStopwatchHidesItAndCancelsNothing() {
        setDelays(20, -2000);
        QTest::mouseClick(label(u"userid"_s, 4), Qt::LeftButton);
        QVERIFY(stopwatch()->isVisible());
        QTest::mouseClick(stopwatch(), Qt::LeftButton);
        QVERIFY(stopwatch()->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(m_copies, (QStringList{u"U4"_s, text(u"jing"_s, 4)}), 3000);
        QCOMPARE(label(u"jing"_s, 4)->background(), Colours::paleGreen);
    }

    // The longitude copy fires while the report import's question is open and replaces the report on the clipboard:
    // the report that was checked is still the one imported.
    void chainFiringDuringTheImportQuestion() {
        const QString path = m_dir.filePath(u"import.mdb"_s);
        QVERIFY(StoredUsers::add(path, 2, [](int i) {
            return UserWrite{u"OLD%1"_s.arg(i + 1), u"旧"_s, {}, u"110.0"_s, u"21.0"_s, {}, {}};
        }));
        ScriptedDialogs dialogs;
        dialogs.answers = {true};
        MainWindow window(&dialogs, path);
        QVERIFY(window.load());
        window.show();
        window.chain().autoCopyAfterUserNumber = 20;
        window.copyUserNumber(0);
        QGuiApplication::clipboard()->setText(
            u"用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度\r\nR1\t甲\t\t\t\t\r\nR2\t乙\t\t\t\t\r\n"_s);
        bool chainFired = false;
        dialogs.onShow = [&](const ScriptedDialogs::Shown& shown) {
            if (shown.kind == ScriptedDialogs::Shown::Ask) {
                QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), u"110.0"_s, 3000);
                chainFired = true;
            }
        };
        window.importCopiedReport();
        QVERIFY(chainFired);
        QCOMPARE(dialogs.told(),
                 QStringList{u"导入执行完成，共导入数据2\n"_s +
                             Texts::coordinatesLine(Texts::coordinatesEmpty, 2, {u"R1"_s, u"R2"_s}, false)});
        LocalStore store(path);
        const auto users = store.page(0);
        QVERIFY(users);
        QStringList ids;
        for (const Customer& user : *users)
            ids << user.userNumber;
        QCOMPARE(ids, (QStringList{u"R1"_s, u"R2"_s}));
    }
};

QTEST_MAIN(TestCopyChain)
#include "tst_copychain.moc"
