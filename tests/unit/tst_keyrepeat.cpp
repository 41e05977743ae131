// SPDX-License-Identifier: GPL-3.0-or-later

// A held key's repeats against new presses, in both ways a keyboard repeats: release and press pairs at one time (the
// core protocol, as Qt's connection gets them) and presses without releases (XKB's detectable auto-repeat).
#include "platform/KeyRepeat.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestKeyRepeat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newPresses_data() {
        QTest::addColumn<QString>("events"); // "p" press, "r" release, each with the server's time
        QTest::addColumn<int>("newPresses");
        QTest::newRow("one tap") << u"p100 r180"_s << 1;
        QTest::newRow("held, core pairs") << u"p100 r760 p760 r800 p800 r840 p840 r870"_s << 1;
        QTest::newRow("held, detectable") << u"p100 p760 p800 p840 r870"_s << 1;
        QTest::newRow("two taps") << u"p100 r180 p400 r480"_s << 2;
        QTest::newRow("tapped again a moment after") << u"p100 r180 p181 r250"_s << 2;
        QTest::newRow("held, then tapped") << u"p100 r760 p760 r900 p1200 r1300"_s << 2;
        QTest::newRow("held twice, detectable") << u"p100 p760 r800 p900 p1560 r1600"_s << 2;
    }
    void newPresses() {
        QFETCH(QString, events);
        QFETCH(int, newPresses);
        KeyRepeat repeat;
        int counted = 0;
        for (const QString& event : events.split(u' ')) {
            const auto time = static_cast<uint32_t>(event.mid(1).toUInt());
            if (event.startsWith(u'p'))
                counted += repeat.pressed(time) ? 1 : 0;
            else
                repeat.released(time);
        }
        QCOMPARE(counted, newPresses);
    }

    void forgetsWhatCameBefore() {
        KeyRepeat repeat;
        QVERIFY(repeat.pressed(100));
        repeat.forget(); // taken again while held: its release went to the old grab
        QVERIFY(repeat.pressed(900));
        repeat.released(950);
        repeat.forget();
        QVERIFY(repeat.pressed(950));
    }
};

QTEST_GUILESS_MAIN(TestKeyRepeat)
#include "tst_keyrepeat.moc"
