// SPDX-License-Identifier: GPL-3.0-or-later

// The settings dialog Form2: what it shows, the numeric check as the operator types, Submit, the close box, and
// opening it from the main window's menu command.
#include "app/MainWindow.h"
#include "common/Texts.h"
#include "support/ScriptedDialogs.h"
#include "view/CopyChain.h"
#include "view/widgets/SettingsDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Wraps a SettingsDialog and looks up its controls by object name. Any pointer whose name isn't
// found is null, which firstOpeningShowsTheStartUpValues checks before anything else dereferences
// it.
struct Form2 {
    // Declared first on purpose: members are initialised in declaration order, so the dialog
    // exists before the findChild calls below search it.
    SettingsDialog dialog;
    QCheckBox* check1;
    QLineEdit* text1;
    QCheckBox* check2;
    QLineEdit* text2;
    QPushButton* submit;

    Form2(CopyChain& chain, Dialogs& dialogs, QWidget* parent)
        : dialog(chain, dialogs, parent)
        , check1(dialog.findChild<QCheckBox*>(u"Check1"_s))
        , text1(dialog.findChild<QLineEdit*>(u"Text1"_s))
        , check2(dialog.findChild<QCheckBox*>(u"Check2"_s))
        , text2(dialog.findChild<QLineEdit*>(u"Text2"_s))
        , submit(dialog.findChild<QPushButton*>(u"Command1"_s)) {}
};

// The dialog shown over a window of its own, with a fresh chain.
struct ShownForm2 {
    // Members are destroyed in reverse order, so form goes before dialogs, chain and parent. If
    // parent died first, Qt would delete the parented dialog and form's own member would then be
    // destroyed a second time; chain and dialogs must also outlive the dialog that refers to them.
    QWidget parent;
    CopyChain chain;
    ScriptedDialogs dialogs;
    // The default member initialiser runs after parent, chain and dialogs are built, so the
    // references handed in are already valid.
    Form2 form{chain, dialogs, &parent};
    ShownForm2() { form.dialog.show(); }
};

} // namespace

// Every slot builds its own CopyChain and dialog, so no slot sees another's edits; the _data slots
// supply rows to their namesakes.
class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A fresh chain holds -4000 and -2000 (see closeBoxDropsTheEdits). The dialog shows each as
    // its magnitude with the box unticked, which is how a negative stored delay reads back.
    void firstOpeningShowsTheStartUpValues() {
        QWidget parent;
        CopyChain chain;
        ScriptedDialogs dialogs;
        Form2 form(chain, dialogs, &parent);
        // A control renamed in the dialog would leave a null pointer here; failing now keeps the
        // lines below from crashing.
        QVERIFY(form.check1 && form.text1 && form.check2 && form.text2 && form.submit);
        QCOMPARE(form.dialog.objectName(), u"Form2"_s);
        QCOMPARE(form.dialog.parentWidget(), &parent);
        QCOMPARE(form.dialog.windowTitle(), Texts::settingsCaption);
        QCOMPARE(form.check1->text(), Texts::settingsLongitudeOn);
        QCOMPARE(form.check2->text(), Texts::settingsLatitudeOn);
        QCOMPARE(form.submit->text(), Texts::settingsSubmit);
        QVERIFY(!form.dialog.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!form.dialog.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!form.check1->isChecked());
        QVERIFY(!form.check2->isChecked());
        QCOMPARE(form.text1->text(), u"4000"_s);
        QCOMPARE(form.text2->text(), u"2000"_s);
        // Putting the start-up numbers into the boxes goes through the same numeric check as
        // typing, so no message may appear.
        QVERIFY(dialogs.shown.isEmpty()); // filling the boxes passes the check silently
        QCOMPARE(form.dialog.findChild<QLabel*>(u"Image1"_s)->pixmap().size(), QSize(143, 183));
        QCOMPARE(form.dialog.windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
    }

    // The sign of the stored delay is the tick. Examples: typed -500 with a tick is stored -500
    // and reopens as 500 unticked; 0 has no sign, so it reopens ticked; 2500.9 drops its fraction;
    // 99999 is clamped to 32767, the qint16 maximum.
    void submit_data() {
        // Each row opens the dialog on the chain's values, sets Text1 / Check1, submits, and opens it again.
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("reopenedText");
        QTest::addColumn<bool>("reopenedTicked");
        QTest::addColumn<int>("messages");
        QTest::newRow("tick with the text unchanged: on with 4000")
            << -4000 << u"4000"_s << true << 4000 << u"4000"_s << true << 0;
        QTest::newRow("clearing keeps the delay as a negative value")
            << 3000 << u"3000"_s << false << -3000 << u"3000"_s << false << 0;
        QTest::newRow("2500.9 stored as 2500") << -4000 << u"2500.9"_s << true << 2500 << u"2500"_s << true << 0;
        QTest::newRow("-500 ticked: off") << -4000 << u"-500"_s << true << -500 << u"500"_s << false << 0;
        QTest::newRow("-500 clear: on") << -4000 << u"-500"_s << false << 500 << u"500"_s << true << 0;
        QTest::newRow("0 ticked: off, shown ticked") << -4000 << u"0"_s << true << 0 << u"0"_s << true << 0;
        // Setting the empty text already trips the check, which puts back 4000 and shows the
        // not-numeric message once before Submit.
        QTest::newRow("empty text: the default and the message")
            << 1234 << QString() << true << 4000 << u"4000"_s << true << 1;
        QTest::newRow("out of range: clamped") << -4000 << u"99999"_s << true << 32767 << u"32767"_s << true << 0;
    }
    void submit() {
        QFETCH(int, before);
        QFETCH(QString, typed);
        QFETCH(bool, ticked);
        QFETCH(int, after);
        QFETCH(QString, reopenedText);
        QFETCH(bool, reopenedTicked);
        QFETCH(int, messages);
        QWidget parent;
        CopyChain chain;
        // The chain's field is 16-bit; every row's before value fits in it.
        chain.autoCopyAfterUserNumber = static_cast<qint16>(before);
        ScriptedDialogs dialogs;
        {
            // The inner scope destroys this dialog before the chain is checked and a second one is
            // opened. The reopened boxes can therefore only come from what Submit wrote into the
            // chain.
            Form2 form(chain, dialogs, &parent);
            form.text1->setText(typed);
            form.check1->setChecked(ticked);
            QTest::mouseClick(form.submit, Qt::LeftButton);
            QCOMPARE(form.dialog.result(), int{QDialog::Accepted});
        }
        QCOMPARE(int{chain.autoCopyAfterUserNumber}, after);
        QCOMPARE(int{chain.autoCopyAfterLongitude}, -2000); // untouched box, untouched delay
        // QStringList(n, s) holds n copies of s, so a row with 0 messages expects an empty list.
        QCOMPARE(dialogs.told(), QStringList(messages, Texts::settingsNotNumeric));
        Form2 again(chain, dialogs, &parent);
        QCOMPARE(again.text1->text(), reopenedText);
        QCOMPARE(again.check1->isChecked(), reopenedTicked);
    }

    // Each row starts from "3000" in the chosen box. A rejected edit brings back the box's default
    // (4000 or 2000), not the text from before the keystroke; "5.5" behind 3000 gives 30005.5 and
    // passes.
    void typingIsCheckedAtEveryChange_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("keys"); // typed behind the text; '\b' erases one character
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("messages");
        QTest::newRow("a letter typed into 3000 brings the default, not 3000")
            << u"Text1"_s << u"x"_s << u"4000"_s << 1;
        QTest::newRow("a letter in Text2 brings its own default") << u"Text2"_s << u"x"_s << u"2000"_s << 1;
        QTest::newRow("erasing the last digit empties the box: default again")
            << u"Text1"_s << u"\b\b\b\b"_s << u"4000"_s << 1;
        QTest::newRow("digits and a decimal point are fine") << u"Text1"_s << u"5.5"_s << u"30005.5"_s << 0;
    }
    void typingIsCheckedAtEveryChange() {
        QFETCH(QString, box);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(int, messages);
        QWidget parent;
        CopyChain chain;
        chain.autoCopyAfterUserNumber = 3000;
        // Text2 is filled from autoCopyAfterLongitude, so setting it to 3000 makes both boxes
        // start at the same text.
        chain.autoCopyAfterLongitude = 3000;
        ScriptedDialogs dialogs;
        Form2 form(chain, dialogs, &parent);
        QLineEdit* edit = box == u"Text1"_s ? form.text1 : form.text2;
        QCOMPARE(edit->text(), u"3000"_s);
        edit->setFocus();
        // Moves the cursor to the end without selecting, so the keys append to "3000" instead of
        // replacing it.
        edit->end(false);
        // A '\b' becomes a real Backspace key press; every other character is typed as text.
        for (QChar key : keys) {
            if (key == u'\b')
                QTest::keyClick(edit, Qt::Key_Backspace);
            else
                QTest::keyClicks(edit, QString(key));
        }
        QCOMPARE(edit->text(), text);
        QCOMPARE(dialogs.told(), QStringList(messages, Texts::settingsNotNumeric));
    }

    // Closing through the close box yields Rejected, and the chain keeps the fresh values although
    // both ticks and Text1 were changed.
    void closeBoxDropsTheEdits() {
        ShownForm2 shown;
        Form2& form = shown.form;
        const CopyChain& chain = shown.chain;
        form.text1->setText(u"100"_s);
        form.check1->setChecked(true);
        form.check2->setChecked(true);
        // close() returns true only when the close event was accepted, so the dialog really went
        // away.
        QVERIFY(form.dialog.close());
        QCOMPARE(form.dialog.result(), int{QDialog::Rejected});
        QCOMPARE(int{chain.autoCopyAfterUserNumber}, -4000);
        QCOMPARE(int{chain.autoCopyAfterLongitude}, -2000);
    }

    // Open, its client area sits at the designed place (6030, 5145 twips) whatever frame the window system adds.
    // Escape neither closes it nor drops the edits; 提交 still writes them afterwards.
    void openDialogSitsInPlaceAndIgnoresEscape() {
        ShownForm2 shown;
        Form2& form = shown.form;
        const CopyChain& chain = shown.chain;
        QVERIFY(QTest::qWaitForWindowExposed(&form.dialog));
        // At 15 twips per pixel (1440 per inch at 96 dpi), 6030 and 5145 twips are 402 and 343
        // pixels. geometry() excludes the window frame, and mapToGlobal confirms the client
        // origin.
        QCOMPARE(form.dialog.geometry(), QRect(402, 343, 318, 229));
        QCOMPARE(form.dialog.mapToGlobal(QPoint(0, 0)), QPoint(402, 343));

        form.check1->setChecked(true);
        form.text1->setText(u"100"_s);
        // Escape is sent with the focus on each kind of control in turn, since a focused child
        // could handle the key on its own.
        for (QWidget* focus : std::initializer_list<QWidget*>{form.text1, form.check2, form.submit}) {
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Escape);
            QVERIFY(form.dialog.isVisible());
        }
        QCOMPARE(form.text1->text(), u"100"_s);
        QVERIFY(form.check1->isChecked());
        // Text1 is 100 with the tick set, so Submit stores a positive 100.
        form.submit->click();
        QVERIFY(!form.dialog.isVisible());
        QCOMPARE(int{chain.autoCopyAfterUserNumber}, 100);
    }

    // openSettings runs the dialog modally and blocks. The zero-delay timer therefore fires inside
    // the dialog's own event loop, where it reads the dialog and answers it.
    void menuCommandOpensItAboveTheMainWindow() {
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        // The database goes in a temporary folder, so load() creates a fresh file each run.
        MainWindow window(&dialogs, dir.filePath(u"configthis.mdb"_s));
        QVERIFY(window.load());
        window.show();
        QWidget* seen = nullptr;
        QString name;
        QWidget* parent = nullptr;
        QTimer::singleShot(0, &window, [&] {
            seen = QApplication::activeModalWidget();
            // With no modal widget yet, seen stays null and the QVERIFY after openSettings fails.
            if (!seen)
                return;
            name = seen->objectName();
            parent = seen->parentWidget();
            seen->findChild<QCheckBox*>(u"Check1"_s)->setChecked(true);
            seen->findChild<QLineEdit*>(u"Text1"_s)->setText(u"300"_s);
            seen->findChild<QPushButton*>(u"Command1"_s)->click();
        });
        // Fires only if the dialog is still open after five seconds, closing it so openSettings
        // returns.
        QTimer::singleShot(5000, &window, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close(); // never hang on a dialog the test failed to answer
        });
        window.openSettings();
        QVERIFY(seen); // the dialog is gone by now: only what was read while it was open
        QCOMPARE(name, u"Form2"_s);
        QCOMPARE(parent, &window);
        QCOMPARE(int{window.chain().autoCopyAfterUserNumber}, 300);
        // Only Text1 and Check1 were touched, so the latitude delay keeps the fresh chain's -2000.
        QCOMPARE(int{window.chain().autoCopyAfterLongitude}, -2000);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
