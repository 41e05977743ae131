// SPDX-License-Identifier: GPL-3.0-or-later

// The settings dialog's rules: how a delay is shown, which texts are numbers, what a submitted text becomes.
#include "view/DelaySettings.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestDelaySettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The sign of the stored delay carries the checkbox: a negative delay shows unticked with its
    // size as text, while zero and above show ticked.
    void shown_data() {
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("text");
        QTest::newRow("start-up longitude: off, 4000") << -4000 << false << u"4000"_s;
        QTest::newRow("on") << 2500 << true << u"2500"_s;
        QTest::newRow("0 is off but shows ticked") << 0 << true << u"0"_s;
        QTest::newRow("largest") << 32767 << true << u"32767"_s;
        // -32768 has no positive qint16 counterpart, yet its text still shows 32768.
        QTest::newRow("smallest 16-bit value") << -32768 << false << u"32768"_s;
    }
    void shown() {
        QFETCH(int, delay);
        QFETCH(bool, ticked);
        QFETCH(QString, text);
        // Every delay in the table fits qint16, so the cast keeps it unchanged.
        const DelaySettings::Shown s = DelaySettings::shown(static_cast<qint16>(delay));
        QCOMPARE(s.ticked, ticked);
        QCOMPARE(s.text, text);
    }

    // The rows bear out the order: the text is read in the given locale, rounded toward minus
    // infinity, clamped to ±32767, and only then negated when the box is clear. So "-32768" clear
    // is clamped to -32767 and comes back 32767.
    void submitted_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<int>("delay"); // 99999: refused as no number
        // 99999 lies outside qint16, so it can never be a real result and stands for a refused
        // text.
        const int refused = 99999;
        const QString en = u"en_US"_s;
        QTest::newRow("2500.9 rounds down") << en << u"2500.9"_s << true << 2500;
        QTest::newRow("-500 ticked stays negative: off") << en << u"-500"_s << true << -500;
        QTest::newRow("-500 clear becomes 500: on") << en << u"-500"_s << false << 500;
        QTest::newRow("0 ticked") << en << u"0"_s << true << 0;
        QTest::newRow("0 clear") << en << u"0"_s << false << 0;
        QTest::newRow("clear negates") << en << u"4000"_s << false << -4000;
        QTest::newRow("-0.5 rounds toward minus infinity") << en << u"-0.5"_s << true << -1;
        QTest::newRow("blanks around, exponent") << en << u" 1.5e3 "_s << true << 1500;
        QTest::newRow("digit grouping of the user's format") << en << u"1,000"_s << true << 1000;
        QTest::newRow("decimal comma where the user writes one") << u"de_DE"_s << u"2500,9"_s << true << 2500;
        QTest::newRow("too large is clamped") << en << u"40000"_s << true << 32767;
        QTest::newRow("1e300 is clamped") << en << u"1e300"_s << false << -32767;
        QTest::newRow("-32768 clear: clamped before the sign rule") << en << u"-32768"_s << false << 32767;
        QTest::newRow("-40000 ticked") << en << u"-40000"_s << true << -32767;
        QTest::newRow("empty text") << en << QString() << true << refused;
        QTest::newRow("only blanks") << en << u"  "_s << true << refused;
        QTest::newRow("a letter typed into 3000") << en << u"3000a"_s << true << refused;
        QTest::newRow("infinity") << en << u"inf"_s << true << refused;
        QTest::newRow("not a number") << en << u"nan"_s << true << refused;
        QTest::newRow("a lone sign") << en << u"-"_s << true << refused;
    }
    void submitted() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(bool, ticked);
        QFETCH(int, delay);
        // Each row names its locale, so "2500,9" reads as 2500.9 under de_DE and "1,000" as 1000
        // under en_US.
        const QLocale l(locale);
        const auto value = DelaySettings::submitted(text, ticked, l);
        QCOMPARE(value.has_value(), delay != 99999);
        // isNumeric must agree with submitted on every row: a text counts as numeric exactly when
        // it gives a value.
        QCOMPARE(DelaySettings::isNumeric(text, l), value.has_value());
        // Only a value that came back is compared with the table.
        if (value)
            QCOMPARE(int{*value}, delay);
    }
};

// QTEST_APPLESS_MAIN makes no application object.
QTEST_APPLESS_MAIN(TestDelaySettings)
#include "tst_delaysettings.moc"
