// SPDX-License-Identifier: GPL-3.0-or-later

// Pasting what the global key copied: only once Ctrl and Alt are up, never after a second of them held, never into
// our own window, never something the clipboard no longer holds; with the sender's double.
#include "common/Clipboard.h"
#include "platform/PasteAfterCopy.h"
#include "support/FakePasteSender.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The clipboard as the program sees it: what it holds, and whether it is still ours.
class FakeClipboard final : public Clipboard {
public:
    QString text() override { return m_text; }
    void setText(const QString& text) override {
        m_text = text;
        ours = true;
    }
    bool holdsOwn(const QString& text) override { return ours && m_text == text; }

    bool ours = false;

private:
    QString m_text;
};

constexpr int waitMs = 5000; // far beyond the longest wait, for a loaded machine

} // namespace

class TestPasteAfterCopy : public QObject {
    Q_OBJECT
    FakeClipboard m_clipboard;

    struct Paste {
        std::unique_ptr<PasteAfterCopy> paste;
        FakePasteSender* sender;
    };
    Paste make(QString why = {}) {
        auto sender = std::make_unique<FakePasteSender>(std::move(why));
        FakePasteSender* raw = sender.get();
        return {std::make_unique<PasteAfterCopy>(std::move(sender), m_clipboard), raw};
    }

private Q_SLOTS:
    void pastesOnceTheKeysAreUp_data() {
        QTest::addColumn<int>("heldFor"); // questions answered "held" before the keys are up
        QTest::addColumn<bool>("ours");   // our own window has the focus
        QTest::addColumn<bool>("taken");  // another program copied something meanwhile
        QTest::addColumn<bool>("on");     // the item is on
        QTest::addColumn<QString>("why"); // the desktop can't send keys, and why
        QTest::addColumn<int>("pastes");
        QTest::addColumn<bool>("beep");
        QTest::newRow("keys up already") << 0 << false << false << true << QString() << 1 << false;
        QTest::newRow("keys let go a little later") << 7 << false << false << true << QString() << 1 << false;
        QTest::newRow("held past a second")
            << FakePasteSender::forever << false << false << true << QString() << 0 << true;
        QTest::newRow("our own window focused") << 2 << true << false << true << QString() << 0 << false;
        QTest::newRow("clipboard taken meanwhile") << 2 << false << true << true << QString() << 0 << false;
        QTest::newRow("switched off") << 0 << false << false << false << QString() << 0 << false;
        QTest::newRow("desktop can't") << 0 << false << false << true << u"no"_s << 0 << false;
    }
    void pastesOnceTheKeysAreUp() {
        QFETCH(int, heldFor);
        QFETCH(bool, ours);
        QFETCH(bool, taken);
        QFETCH(bool, on);
        QFETCH(QString, why);
        QFETCH(int, pastes);
        QFETCH(bool, beep);
        auto [paste, sender] = make(why);
        QSignalSpy beeps(paste.get(), &PasteAfterCopy::keysStillHeld);
        sender->heldFor = heldFor;
        sender->ours = ours;
        qint64 upAtPaste = -1;
        sender->whenSent = [&] { upAtPaste = sender->upSince.isValid() ? sender->upSince.elapsed() : -1; };
        paste->setOn(on);
        QCOMPARE(paste->isOn(), on && why.isEmpty());

        m_clipboard.setText(u"113.000009"_s);
        QElapsedTimer waited;
        waited.start();
        paste->copied(u"113.000009"_s);
        if (taken)
            m_clipboard.ours = false;
        QTRY_VERIFY_WITH_TIMEOUT(!paste->waiting(), waitMs);

        QCOMPARE(sender->pastes, pastes);
        QCOMPARE(beeps.size(), beep ? 1 : 0);
        if (pastes) // with the keys up for a moment already, not before
            QVERIFY2(upAtPaste >= PasteAfterCopy::keysUpFor.count(), QByteArray::number(upAtPaste));
        if (beep) // not a moment before the second was up
            QVERIFY(waited.elapsed() >= PasteAfterCopy::longestWait.count());
        if (!paste->isOn())
            QCOMPARE(sender->keyQuestions, 0);
    }

    // The key pressed again before the first paste went: the clipboard holds the second text, pasted once.
    void aSecondCopyReplacesAWaitingOne() {
        auto [paste, sender] = make();
        paste->setOn(true);
        sender->heldFor = FakePasteSender::forever;
        QStringList sent;
        sender->whenSent = [&] { sent << m_clipboard.text(); };
        m_clipboard.setText(u"0300000009"_s);
        paste->copied(u"0300000009"_s);
        QTRY_VERIFY_WITH_TIMEOUT(sender->keyQuestions >= 2, waitMs);
        sender->heldFor = 3;
        m_clipboard.setText(u"113.000009"_s);
        paste->copied(u"113.000009"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!paste->waiting(), waitMs);
        QCOMPARE(sent, QStringList{u"113.000009"_s});
    }

    // Switched off while waiting for the keys, or given another sender: nothing is pasted, and it stays off.
    void switchedOffWhileWaiting() {
        auto [paste, sender] = make();
        paste->setOn(true);
        sender->heldFor = FakePasteSender::forever;
        m_clipboard.setText(u"23.000009"_s);
        paste->copied(u"23.000009"_s);
        QVERIFY(paste->waiting());
        paste->setOn(false);
        QVERIFY(!paste->waiting());
        sender->heldFor = 0;
        paste->copied(u"23.000009"_s);
        QVERIFY(!paste->waiting());
        QCOMPARE(sender->pastes, 0);

        paste->setOn(true);
        paste->setSender(std::make_unique<FakePasteSender>());
        QVERIFY(!paste->isOn());
    }
};

QTEST_GUILESS_MAIN(TestPasteAfterCopy)
#include "tst_pasteaftercopy.moc"
