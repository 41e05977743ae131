// SPDX-License-Identifier: GPL-3.0-or-later

// The check of stored longitudes and latitudes: which pairs can't be right, and the lines an import's message adds.
#include "common/Texts.h"
#include "import/CoordinateCheck.h"
#include "store/LocalStore.h"
#include "support/StoreFile.h"
#include "support/StoredUsers.h"

#include <QTemporaryDir>
#include <QTest>

using CoordinateCheck::Kind;
using namespace Qt::Literals::StringLiterals;

namespace {

// Turns a Kind into the names used in classify_data, so a failed comparison shows readable text;
// an out-of-range value gives an empty string.
QString kindName(Kind kind) {
    switch (kind) {
    case Kind::Fine:
        return QStringLiteral("fine");
    case Kind::Empty:
        return QStringLiteral("empty");
    case Kind::NotNumber:
        return QStringLiteral("not a number");
    case Kind::Swapped:
        return QStringLiteral("swapped");
    case Kind::Outside:
        return QStringLiteral("outside");
    }
    return {};
}

// Shorthand for the expected line; more is true when the kind has more customers than are named.
QString line(const QString& what, qint64 users, const QStringList& first, bool more = false) {
    return Texts::coordinatesLine(what, users, first, more);
}

} // namespace

class TestCoordinateCheck final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows set the rules: optional sign, digits, and a point only with digits on both sides;
    // longitude 73 to 136 and latitude 3 to 54, both ends included.
    void classify_data() {
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("kind");
        const auto row = [](const char* name, const char* longitude, const char* latitude, const char* kind) {
            QTest::newRow(name) << QString::fromUtf8(longitude) << QString::fromUtf8(latitude)
                                << QString::fromUtf8(kind);
        };
        row("plain decimal", "110.2", "21.2", "fine");
        row("whole degrees", "110", "21", "fine");
        row("six decimals", "113.264385", "23.129112", "fine");
        row("plus sign", "+110.2", "+21.2", "fine");
        row("leading zeros", "0110.2", "021.2", "fine");
        // Blanks around a number make it not a number, while blanks alone count as empty, so the
        // empty test ignores blanks but the number test does not.
        row("blanks around", " 110.2 ", "21.2", "not a number");
        row("tab behind", "110.2\t", "21.2", "not a number");
        row("full-width digits", "１１０.２", "21.2", "not a number");
        row("full-width point", "110．2", "21.2", "not a number");
        row("comma for the point", "110,2", "21.2", "not a number");
        row("exponent", "1e2", "21.2", "not a number");
        row("upper-case exponent", "1.102E2", "21.2", "not a number");
        row("NULL as text", "110.2", "NULL", "not a number");
        row("point without fraction", "110.", "21.2", "not a number");
        row("point without whole", "110.2", ".5", "not a number");
        row("sign alone", "-", "21.2", "not a number");
        row("two points", "110.2.3", "21.2", "not a number");
        row("degree sign", "110.2°", "21.2", "not a number");
        row("negative longitude", "-110.2", "21.2", "outside");
        // 21.2 is a latitude but no longitude; it is not swapped because the latitude 21.2 is not
        // a valid longitude either.
        row("latitude in the longitude", "21.2", "21.2", "outside");
        row("swapped", "21.2", "110.2", "swapped");
        // Both ends swapped still count: 3 is a valid latitude and 136 a valid longitude.
        row("swapped at the ends", "3", "136", "swapped");
        row("swapped just past an end", "54.000001", "110.2", "outside");
        row("empty longitude", "", "21.2", "empty");
        row("empty latitude", "110.2", "", "empty");
        row("blanks only", "   ", "21.2", "empty");
        // The order of the checks: empty before not a number before swapped before outside.
        row("empty beats not a number", "", "NULL", "empty");
        row("not a number beats swapped", "21.2", "1e2", "not a number");
        row("longitude low end", "73", "21.2", "fine");
        row("longitude below low end", "72.999999", "21.2", "outside");
        row("longitude high end", "136.000", "21.2", "fine");
        // A double would round this to 136, so the bound check has to see every digit to call it
        // outside.
        row("longitude past high end", "136.0000000000000001", "21.2", "outside");
        row("latitude low end", "110.2", "3", "fine");
        row("latitude past high end", "110.2", "54.1", "outside");
        // A value far beyond any range is outside, not a failed or overflowing number.
        row("latitude far out", "110.2", "9999999999999999999", "outside");
        row("zero", "0", "0", "outside");
        row("negative zero", "-0", "21.2", "outside");
    }
    void classify() {
        QFETCH(QString, longitude);
        QFETCH(QString, latitude);
        QFETCH(QString, kind);
        QCOMPARE(kindName(CoordinateCheck::classify(longitude, latitude)), kind);
    }

    // Five names at most per kind, in the order the customers came; a customer counted once, with its last values.
    void tallyLines_data() {
        QTest::addColumn<QStringList>("fed"); // user number|longitude|latitude
        QTest::addColumn<QStringList>("lines");
        const QString empty = Texts::coordinatesEmpty;
        QTest::newRow("all good") << QStringList{u"A|110.2|21.2"_s, u"B|113|23"_s} << QStringList{};
        // Lines always come in the kind order empty, not a number, swapped, outside, whatever
        // order the customers were fed.
        QTest::newRow("one of each kind, lines in kind order")
            << QStringList{u"O|-110.2|21.2"_s, u"S|21.2|110.2"_s, u"N|１１０.２|21.2"_s, u"E||21.2"_s,
                           u"G|110.2|21.2"_s}
            << QStringList{line(empty, 1, {u"E"_s}), line(Texts::coordinatesNotNumber, 1, {u"N"_s}),
                           line(Texts::coordinatesSwapped, 1, {u"S"_s}), line(Texts::coordinatesOutside, 1, {u"O"_s})};
        // Seven empty customers, E1 to E7, give a count of seven with five named and more set.
        QStringList seven;
        for (int i = 1; i <= 7; ++i)
            seven << u"E%1||21.2"_s.arg(i);
        const QStringList firstFive{u"E1"_s, u"E2"_s, u"E3"_s, u"E4"_s, u"E5"_s};
        QTest::newRow("five named of seven") << seven << QStringList{line(empty, 7, firstFive, true)};
        QTest::newRow("five named of five") << seven.mid(0, 5) << QStringList{line(empty, 5, firstFive)};
        // A's empty line is replaced by its later good line, so only B remains.
        QTest::newRow("a later good line mends the customer")
            << QStringList{u"A||21.2"_s, u"B||"_s, u"A|110.2|21.2"_s} << QStringList{line(empty, 1, {u"B"_s})};
        // A, good at first, is named after B: it went wrong only after B did.
        QTest::newRow("a later bad line spoils it")
            << QStringList{u"A|110.2|21.2"_s, u"B||"_s, u"A||21.2"_s} << QStringList{line(empty, 2, {u"B"_s, u"A"_s})};
        QTest::newRow("counted once, as its last kind, at its first place")
            << QStringList{u"A||"_s, u"B|NULL|1"_s, u"A|NULL|1"_s, u"A|1e2|21"_s}
            << QStringList{line(Texts::coordinatesNotNumber, 2, {u"A"_s, u"B"_s})};
        // A customer without a user number is named with the coordinatesNoUserNumber text.
        QTest::newRow("empty user number")
            << QStringList{u"||"_s} << QStringList{line(empty, 1, {Texts::coordinatesNoUserNumber})};
    }
    // Each fed string splits into three parts at '|', so "E||21.2" gives an empty longitude.
    void tallyLines() {
        QFETCH(QStringList, fed);
        QFETCH(QStringList, lines);
        CoordinateTally tally;
        for (const QString& user : fed) {
            const QStringList values = user.split(u'|');
            tally.add(values[0], QStringView(values[1]), QStringView(values[2]));
        }
        QCOMPARE(tally.lines(), lines);
    }

    // A coordinate the line left unassigned is what the file holds: read back, not taken as empty.
    void unassignedCoordinatesAreReadFromTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("configthis.mdb"));
        QVERIFY(StoredUsers::add(path, 3)); // U0..U2, 113.i / 23.i
        StoreFile::Connection file(path);
        // U1's stored pair is put the wrong way round, to be reported as swapped once it is read
        // from the file.
        QVERIFY(file.exec("UPDATE allusers SET jing = '23.1', wei = '113.1' WHERE userid = 'U1'"));
        QVERIFY(file.exec("INSERT INTO allusers (userid) VALUES ('NEW')")); // no coordinates at all
        LocalStore store(path);
        CoordinateTally tally;
        // std::nullopt means the line left the value unassigned; the tally has to take it from the
        // file when it settles.
        tally.add(u"U0", std::nullopt, std::nullopt);         // keeps 113.0 / 23.0: good
        tally.add(u"U1", std::nullopt, QStringView(u"23.1")); // keeps 23.1 / 113.1 as the file has it
        tally.add(u"NEW", std::nullopt, std::nullopt);
        tally.add(u"GONE", std::nullopt, std::nullopt); // not in the file: not guessed
        // Customers with unassigned values are undecided until settled, so no line can be given
        // yet.
        QCOMPARE(tally.lines(), QStringList{});         // unknown until settled
        // After settling, U0 is good, U1 is swapped, NEW has nothing stored and is empty, and
        // GONE, absent from the file, is left out.
        tally.settle(store);
        QCOMPARE(tally.lines(), (QStringList{line(Texts::coordinatesEmpty, 1, {u"NEW"_s}),
                                             line(Texts::coordinatesSwapped, 1, {u"U1"_s})}));
    }

    // A writer that stopped part way stored only the first lines: the customers after them are not named, and those
    // that were are named as the file holds them.
    void stoppedWriterNamesOnlyWhatWasStored() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("configthis.mdb"));
        QVERIFY(StoredUsers::add(path, 2));
        StoreFile::Connection file(path);
        // U1's longitude holds the text NULL, which classify counts as not a number.
        QVERIFY(file.exec("UPDATE allusers SET jing = 'NULL' WHERE userid = 'U1'"));
        LocalStore store(path);
        CoordinateTally tally;
        // The empty value fed here is not what counts: the file holds a good pair for U0, so it is
        // not named.
        tally.add(u"U0", QStringView(u""), QStringView(u"23.0")); // stored: the file holds 113.0 / 23.0 after all
        tally.add(u"U1", QStringView(u"NULL"), QStringView(u"23.0"));
        tally.add(u"U9", QStringView(u""), QStringView(u""));
        // With these arguments U9 is left out and U1 is judged by what the file holds.
        tally.settle(store, 1, 2);
        QCOMPARE(tally.lines(), QStringList{line(Texts::coordinatesNotNumber, 1, {u"U1"_s})});
    }
};

QTEST_GUILESS_MAIN(TestCoordinateCheck)
#include "tst_coordinatecheck.moc"
