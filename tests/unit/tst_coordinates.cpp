// SPDX-License-Identifier: GPL-3.0-or-later

// Position text → longitude and latitude: the decimal rounding and the ",2" test.
#include "import/Coordinates.h"

#include <QTest>

namespace {
// The marker a missing coordinate is shown as; the tables write it where no number is expected.
const QString none = QStringLiteral("<none>");
// Folds an optional coordinate into one text, so a single QCOMPARE checks both whether a value
// came back and what it is.
QString shown(const std::optional<QString>& value) {
    return value.value_or(none);
}
} // namespace

class TestCoordinates final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts work out as the longitude less 0.004309 and the latitude plus 0.0025535.
    // Each piece is first rounded to six decimals and the result rounded again, halves away from
    // zero. So "110.4" gives 110.395691, and "21.654321" gives 21.6568745, then 21.656875.
    void coordinates_data() {
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("jing");
        QTest::addColumn<QString>("wei");
        const auto row = [](const char* name, const char* position, const char* jing, const char* wei) {
            QTest::newRow(name) << QString::fromUtf8(position) << QString::fromUtf8(jing) << QString::fromUtf8(wei);
        };
        row("example six decimals", "110.123456,21.654321", "110.119147", "21.656875");
        row("example upper-case G", "110.4G,21.2G", "110.395691", "21.202554");
        row("example lower-case g", "110.3456g,21.2345g", "110.341291", "21.237054");
        // A g inside the digits is dropped as well, so "1g10.4" reads as 110.4.
        row("g inside a number", "1g10.4,21.2", "110.395691", "21.202554");
        // The exponent's upper-case E is read like e, next to the dropped G.
        row("upper-case exponent after a G", "1.104E2G,2.12e1", "110.395691", "21.202554");
        // Beyond ASCII the whole text is lower-cased the general way, wherever the first such character stands.
        row("full-width comma after a G", "110.4G,21.2，", "110.395691", "<none>");
        row("full-width digit before a G", "１10.4,21.2G", "<none>", "21.202554");
        row("full-width G stays", "110.4Ｇ,21.2g", "<none>", "21.202554");
        // Only the first two comma pieces are read; a third changes nothing.
        row("third piece ignored", "110.4,21.2,5", "110.395691", "21.202554");
        row("blanks around pieces", " 110.4 , 21.2 ", "110.395691", "21.202554");
        // A half at the seventh decimal: the double 110.1234565 lies below the half, the decimal number on it.
        row("half at seventh decimal up", "110.1234565,21.1234565", "110.119148", "21.126011");
        row("below half at seventh decimal", "110.12345649,21.12345649", "110.119147", "21.126010");
        // 21.6568745 after the correction is itself a half at the seventh decimal.
        row("latitude correction meets a half", "0,21.654321", "-0.004309", "21.656875");
        row("half at sixth decimal stays", "110.000005,21.000005", "109.995696", "21.002559");
        row("negative half away from zero", "-110.1234565,-21.1234565", "-110.127766", "-21.120904");
        row("negative latitude correction half", "-1,-21.2", "-1.004309", "-21.197447");
        // The text is taken to fifteen significant digits first: 110.123456789012 keeps them all,
        // rounds to 110.123457, and less 0.004309 is 110.119148.
        row("fifteen significant digits", "110.123456789012,21.1234564999999", "110.119148", "21.126010");
        // Here the sixteenth digit lifts 110.123456499999 to 110.1234565, which then rounds up to
        // 110.123457.
        row("sixteenth digit rounds the fifteenth", "110.1234564999999999,21.0", "110.119148", "21.002554");
        row("correction reaches zero", "0.004309,-0.002553", "0.000000", "0.000001");
        // −0.0025535 rounds away to −0.002554 first; the corrected −0.0000005 then rounds away again.
        row("halves twice below zero", "0.0043085,-0.0025535", "0.000000", "-0.000001");
        row("small negative result", "0.001,0", "-0.003309", "0.002554");
        row("integer pieces", "110,21", "109.995691", "21.002554");
        row("leading point", ".5,2", "0.495691", "2.002554");
        row("plus sign", "+110.4,+21.2", "110.395691", "21.202554");
        row("exponent", "1.104e2,2.12E1", "110.395691", "21.202554");
        // The difference is carried in decimal, so 123456789012345000000 less 0.004309 keeps every
        // digit rather than landing on the nearest double.
        row("large number stays exact", "123456789012345000000,1", "123456789012344999999.995691", "1.002554");
        row("tiny number", "1e-300,0.00000049", "-0.004309", "0.002554");
        // Where the plain texts' shortcut ends and the general reader takes over: the same results on either side.
        row("leading zeros", "0110.40,021.20", "110.395691", "21.202554");
        row("fifteen digits, trailing zeros", "110.400000000000,21.2000000000000", "110.395691", "21.202554");
        row("twenty decimals below half", "0.00000000000000000049,-0.0000004", "-0.004309", "0.002554");
        // Sixteen whole digits are cut to fifteen significant ones: 1234567890123456 becomes
        // 1234567890123460 before the 0.004309 comes off.
        row("sixteen whole digits", "1234567890123456,21.2", "1234567890123459.995691", "21.202554");
        row("seventeen digits in millionths", "12345678901.5,21.2", "12345678901.495691", "21.202554");
        row("eighteen digits in millionths", "123456789012.5,21.2", "123456789012.495691", "21.202554");
        row("negative zero", "-0,-0.0", "-0.004309", "0.002554");
        // A piece that can't be read leaves its own coordinate empty without touching the other
        // one.
        row("two points is no number", "110.4.5,21.2", "<none>", "21.202554");
        row("latitude no number", "110.4,2x", "110.395691", "<none>");
        row("empty longitude", ",21.2", "<none>", "21.202554");
        row("no comma", "110.4", "110.395691", "<none>");
        row("blank inside number", "110. 4,21.2", "<none>", "21.202554");
        // The comma splits the pieces before any number is read, so "1" and "110.4" become
        // longitude and latitude and "21.2" is a third piece.
        row("grouping is no number", "1,110.4,21.2", "0.995691", "110.402554");
        row("infinity is no number", "inf,nan", "<none>", "<none>");
        row("overflow is no number", "1e999,21.2", "<none>", "21.202554");
        // 5.45e308 lies past the largest double, so that latitude is empty; the longitude still
        // reads.
        row("just beyond a double is no number", "1,5.45e308", "0.995691", "<none>");
    }
    void coordinates() {
        QFETCH(QString, position);
        QFETCH(QString, jing);
        QFETCH(QString, wei);
        // The overload that returns its result; the test below holds the one that fills a caller's
        // object against it.
        const Coordinates c = Position::coordinatesFromPosition(position);
        QCOMPARE(shown(c.longitude), jing);
        QCOMPARE(shown(c.latitude), wei);
    }

    // One pair of coordinates taken again row after row, as an import does: each row's values are its own, whatever
    // the row before held, a missing or unreadable coordinate included.
    void coordinatesTakenAgainHoldNothingOfTheRowBefore() {
        // Missing, unreadable, very large and corrected coordinates stand next to each other, so a
        // value left over from one row would show in the next.
        const QStringList positions = {QStringLiteral("110.4G,21.2G"),
                                       QStringLiteral("110.4"),
                                       QStringLiteral("123456789012345000000,1"),
                                       QStringLiteral("110.4,2x"),
                                       QStringLiteral("0,21.654321"),
                                       QStringLiteral(",21.2"),
                                       QStringLiteral("１10.4,21.2G"),
                                       QStringLiteral("-0,-0.0"),
                                       QStringLiteral("inf,nan"),
                                       QStringLiteral("110.123456,21.654321")};
        // Made once and passed to every call, as an import reuses one object across rows.
        Coordinates reused;
        for (const QString& position : positions) {
            // Fills reused in place; the call after it gives a fresh object to hold it against.
            Position::coordinatesFromPosition(position, &reused);
            const Coordinates fresh = Position::coordinatesFromPosition(position);
            QCOMPARE(reused.longitude, fresh.longitude);
            QCOMPARE(reused.latitude, fresh.latitude);
        }
        // The fresh values are the table's own above; here only their being the same is shown, in both orders.
        for (auto it = positions.crbegin(); it != positions.crend(); ++it) {
            // The second pass runs backwards, so each position follows a different one than in the
            // first pass.
            Position::coordinatesFromPosition(*it, &reused);
            const Coordinates fresh = Position::coordinatesFromPosition(*it);
            QCOMPARE(reused.longitude, fresh.longitude);
            QCOMPARE(reused.latitude, fresh.latitude);
        }
    }

    // The rows bear out that qualifying turns on ",2" anywhere in the text, whether or not the
    // coordinates read. A blank after the comma, a latitude starting 19, a full-width comma and an
    // empty text all fail, while "110.3,19.8,2" passes on its later piece.
    void qualifies_data() {
        QTest::addColumn<QString>("position");
        QTest::addColumn<bool>("qualifies");
        QTest::newRow("plain") << QStringLiteral("110.123456,21.654321") << true;
        QTest::newRow("upper-case G") << QStringLiteral("110.4G,21.2G") << true;
        QTest::newRow("blank behind comma") << QStringLiteral("110.3, 21.2") << false;
        QTest::newRow("latitude below 20") << QStringLiteral("110.3,19.8") << false;
        QTest::newRow("latitude no number") << QStringLiteral("110.4,2x") << true;
        QTest::newRow("empty longitude") << QStringLiteral(",21.2") << true;
        QTest::newRow("third piece") << QStringLiteral("110.4,21.2,5") << true;
        QTest::newRow(",2 in a later piece") << QStringLiteral("110.3,19.8,2") << true;
        QTest::newRow("full-width comma") << QStringLiteral("110.3，21.2") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void qualifies() {
        QFETCH(QString, position);
        QFETCH(bool, qualifies);
        QCOMPARE(Position::positionQualifies(position), qualifies);
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, so no window system is needed.
QTEST_GUILESS_MAIN(TestCoordinates)
#include "tst_coordinates.moc"
