// SPDX-License-Identifier: GPL-3.0-or-later

// Reading a copied report: the header check, line splitting, column location and the values of a line.
#include "import/ReportText.h"

#include <QFile>
#include <QTest>

using namespace ReportText;
using namespace Qt::Literals::StringLiterals;

namespace {

// The six titles in the order user number, name, asset number, address, longitude, latitude, so
// their positions in the order the tests use (user number, name, asset number, longitude,
// latitude, address) come out as {0, 1, 2, 4, 5, 3}.
const QString standardHeader = QStringLiteral("用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度");

// Turns views into owned strings so QCOMPARE can compare them with a QStringList and print both
// sides when they differ.
QStringList strings(const QList<QStringView>& views) {
    QStringList list;
    for (QStringView v : views)
        list << v.toString();
    return list;
}

// The same for the six values of a line, which keep the order user number, name, asset number,
// longitude, latitude, address.
QStringList strings(const Values& values) {
    QStringList list;
    for (QStringView v : values)
        list << v.toString();
    return list;
}

// Copies every position so a whole column location compares against one list; the rows below use
// -1 for a title that wasn't found.
QList<int> positions(const Columns& columns) {
    return {columns.position.begin(), columns.position.end()};
}

} // namespace

class TestReportText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Acceptance takes a TAB somewhere, a line with a cell that is exactly the user number title,
    // and each of the six titles somewhere in the text; each refused row breaks just one of these.
    void headerCheck_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("standard header") << standardHeader << true;
        QTest::newRow("title rows above the header")
            << QStringLiteral("城东供电所用户报表\t\r\n2026-12-01\r\n") + standardHeader << true;
        // The other titles need not stand in the header line or in cells of their own: the second
        // line's exact user number cell and the five titles anywhere in the text are enough.
        QTest::newRow("other titles on a line of their own, the user number a cell of its own")
            << QStringLiteral("用户名称 资产编号 用户地址 经度 纬度\r\nx\t用户编号") << true;
        // The first line only contains the user number title and the second lacks it, so no line
        // has a cell equal to it, though all six titles appear.
        QTest::newRow("titles only inside a title line: no header line")
            << QStringLiteral("用户编号报表\r\n用户名称\t资产编号\t用户地址\t经度\t纬度") << false;
        // Cells aren't trimmed: the trailing blank makes the cell differ from the exact title.
        QTest::newRow("user number title with a blank: no header line")
            << QStringLiteral("用户编号 \t用户名称\t资产编号\t用户地址\t经度\t纬度") << false;
        QTest::newRow("all titles, no TAB") << QStringLiteral("用户编号 用户名称 资产编号 用户地址 经度 纬度") << false;
        QTest::newRow("latitude missing") << QStringLiteral("用户编号\t用户名称\t资产编号\t用户地址\t经度") << false;
        QTest::newRow("address missing") << QStringLiteral("用户编号\t用户名称\t资产编号\t地址\t经度\t纬度") << false;
        // No TAB and no header line, so it is refused on both counts.
        QTest::newRow("empty") << QString() << false;
    }
    void headerCheck() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(headerAccepted(text), accepted);
    }

    // The text's break is whatever ends its first line outside a quoted part: CR LF when a CR
    // stands before that LF, LF otherwise; one final break makes no line, but an empty line before
    // it does.
    void lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF, no final break") << QStringLiteral("h\r\na\r\nb") << QStringList{u"h"_s, u"a"_s, u"b"_s};
        QTest::newRow("CR LF, final break is no line") << QStringLiteral("h\r\na\r\n") << QStringList{u"h"_s, u"a"_s};
        QTest::newRow("empty line inside stays a line")
            << QStringLiteral("h\r\n\r\na\r\n") << QStringList{u"h"_s, u""_s, u"a"_s};
        // Two breaks at the end: the empty line between them is kept, and only the last break is
        // dropped.
        QTest::newRow("empty line before the final break stays a line")
            << QStringLiteral("h\r\na\r\n\r\n") << QStringList{u"h"_s, u"a"_s, u""_s};
        QTest::newRow("LF only, as Linux spreadsheets copy")
            << QStringLiteral("h\na\nb\n") << QStringList{u"h"_s, u"a"_s, u"b"_s};
        QTest::newRow("LF only, empty line kept") << QStringLiteral("h\n\nb\n") << QStringList{u"h"_s, u""_s, u"b"_s};
        QTest::newRow("quoted cell with a bare LF in a CR LF text")
            << QStringLiteral("h\r\n\"x\ny\"\tz\r\nb\r\n") << QStringList{u"h"_s, u"\"x\ny\"\tz"_s, u"b"_s};
        // A CR without an LF ends no line in either kind of text.
        QTest::newRow("bare CR ends nothing") << QStringLiteral("h\ra\r\nb") << QStringList{u"h\ra"_s, u"b"_s};
        // The first break outside a quoted cell is the text's break: an unquoted cell typed with the other kind keeps
        // it, or is split by it.
        QTest::newRow("CR LF rows, an LF inside a cell")
            << QStringLiteral("h\r\na\nb\r\nc\r\n") << QStringList{u"h"_s, u"a\nb"_s, u"c"_s};
        // The first line ends in a bare LF, so LF is the break and the CR of "a\r\n" stays in its
        // cell.
        QTest::newRow("LF rows, a CR LF inside an unquoted cell")
            << QStringLiteral("h\na\r\nb\nc\n") << QStringList{u"h"_s, u"a\r"_s, u"b"_s, u"c"_s};
        // The LF after h fixes the break, so the final CR LF leaves "a\r" as a cell and its LF is
        // the final break.
        QTest::newRow("LF first, CR LF at the end") << QStringLiteral("h\na\r\n") << QStringList{u"h"_s, u"a\r"_s};
        // The quoted LF is skipped when the break is chosen; the first break outside quotes is CR
        // LF.
        QTest::newRow("CR LF rows, the first line holds a quoted LF")
            << QStringLiteral("h\t\"a\nb\"\r\nx\ty\r\n") << QStringList{u"h\t\"a\nb\""_s, u"x\ty"_s};
        QTest::newRow("CR LF rows, a quoted CR LF")
            << QStringLiteral("h\r\n\"a\r\nb\"\tc\r\nx\r\n") << QStringList{u"h"_s, u"\"a\r\nb\"\tc"_s, u"x"_s};
        QTest::newRow("LF rows, a quoted LF")
            << QStringLiteral("h\n\"a\nb\"\tc\nx\n") << QStringList{u"h"_s, u"\"a\nb\"\tc"_s, u"x"_s};
        QTest::newRow("LF rows, a quoted CR LF")
            << QStringLiteral("h\n\"a\r\nb\"\nx") << QStringList{u"h"_s, u"\"a\r\nb\""_s, u"x"_s};
        // The CR LF lies inside the quoted first cell, so the LF after h decides and the text has
        // LF rows.
        QTest::newRow("LF rows, the first cell quoted with a break")
            << QStringLiteral("\"a\r\nb\"\th\nx\n") << QStringList{u"\"a\r\nb\"\th"_s, u"x"_s};
        // The doubled quote before the LF is one quote of the cell's text; in """ the first two
        // are doubled and the third closes, followed by an LF.
        QTest::newRow("a doubled quote before the break stays inside")
            << QStringLiteral("h\n\"a\"\"\nb\"\"\"\nx\n") << QStringList{u"h"_s, u"\"a\"\"\nb\"\"\""_s, u"x"_s};
        // A closing quote may be followed by the end of the text as well as by a TAB, a CR or an
        // LF.
        QTest::newRow("a quoted cell closed by the end of the text")
            << QStringLiteral("h\n\"a\nb\"") << QStringList{u"h"_s, u"\"a\nb\""_s};
        // With no closing quote the quote is plain text, and each LF after it ends a line.
        QTest::newRow("a quote that never closes is an ordinary character")
            << QStringLiteral("h\n\"a\nb\n") << QStringList{u"h"_s, u"\"a"_s, u"b"_s};
        // The opening quote finds no closing one, so the TAB and the LF after it keep their
        // meaning.
        QTest::newRow("a lone quote at the very start")
            << QStringLiteral("\"h\tx\na\n") << QStringList{u"\"h\tx"_s, u"a"_s};
        // Only a quote that starts a cell opens a quoted part; the quote in a"b and the one in d"
        // open nothing.
        QTest::newRow("a quote inside a cell opens nothing")
            << QStringLiteral("h\na\"b\tc\nd\"\n") << QStringList{u"h"_s, u"a\"b\tc"_s, u"d\""_s};
        // Inside a quoted cell every quote is doubled: a single one that closes nothing shows the cell was never
        // quoted, and the quote that opened it stops reaching further.
        QTest::newRow("a single quote inside ends the quoted cell")
            << QStringLiteral("h\n\"a\"b\nc\"\n") << QStringList{u"h"_s, u"\"a\"b"_s, u"c\""_s};
        // The quote of "Tom finds its next quote followed by a, not a closer, so it opens nothing;
        // the cell after y's TAB starts with a quote that is closed before an LF.
        QTest::newRow("a stray quote meets a quoted cell: each is what it is")
            << QStringLiteral("h\n\"Tom\tx\ny\t\"a\nb\"\n") << QStringList{u"h"_s, u"\"Tom\tx"_s, u"y\t\"a\nb\""_s};
        // The cell " b\"" starts with a blank, so its quote opens nothing and the LF behind it
        // ends the line.
        QTest::newRow("a quote in the middle of a cell opens no quoted cell")
            << QStringLiteral("h\na\t b\"\nc\"\n") << QStringList{u"h"_s, u"a\t b\""_s, u"c\""_s};
        QTest::newRow("one line") << QStringLiteral("h\tx") << QStringList{u"h\tx"_s};
        // The final break is dropped, leaving one line.
        QTest::newRow("one line with its break") << QStringLiteral("h\r\n") << QStringList{u"h"_s};
    }
    void lines() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(strings(splitLines(text)), lines);
    }

    // The header is the first line with a cell exactly equal to the user number title; the tests
    // expect given() to be its number from 1 once seekHeader has found it.
    void headerLine_data() {
        // The number from 1 of the header line, and the data lines below it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("headerNumber");
        QTest::addColumn<QStringList>("data");
        QTest::newRow("header first") << standardHeader + u"\r\nU1\r\n"_s << 1 << QStringList{u"U1"_s};
        QTest::newRow("two title rows") << u"报表\t\n日期：2026-12-01\n"_s + standardHeader + u"\nU1\nU2\n"_s << 3
                                        << QStringList{u"U1"_s, u"U2"_s};
        QTest::newRow("the title inside a longer cell is no header")
            << u"用户编号一览\t\r\n用户编号\tx\r\nU1"_s << 2 << QStringList{u"U1"_s};
        // Once the header is found, a later line holding the title is read as data.
        QTest::newRow("a later header-like line is data")
            << standardHeader + u"\r\n用户编号\r\n"_s << 1 << QStringList{u"用户编号"_s};
        // No header line: the expected -1 and no data, since next is expected to give nothing
        // after a failed seek.
        QTest::newRow("none") << u"用户编号 \t用户名称\r\nU1"_s << -1 << QStringList{};
    }
    // The same view is filled by seekHeader with the header line and then by each call of next
    // with one data line.
    void headerLine() {
        QFETCH(QString, text);
        QFETCH(int, headerNumber);
        QFETCH(QStringList, data);
        Lines lines(text);
        QStringView line;
        const bool found = lines.seekHeader(line);
        QCOMPARE(found ? int(lines.given()) : -1, headerNumber);
        QStringList rest;
        while (lines.next(line))
            rest << line.toString();
        QCOMPARE(rest, data);
    }

    // The user number and the name need an exact cell and the others only one that contains the
    // title; only the user number may be found in the first cell, and the first match from the
    // left wins.
    void columns_data() {
        // Positions in the order user number, user name, asset number, longitude, latitude, address.
        QTest::addColumn<QString>("header");
        QTest::addColumn<QList<int>>("positions");
        QTest::newRow("standard") << standardHeader << QList<int>{0, 1, 2, 4, 5, 3};
        QTest::newRow("user number with a trailing blank is not found")
            << QStringLiteral("用户编号 \t用户名称\t资产编号\t用户地址\t经度\t纬度") << QList<int>{-1, 1, 2, 4, 5, 3};
        // Everything is in cell 0, where only the user number may be found, and only as an exact
        // cell, so nothing is found.
        QTest::newRow("report title line as line 0 finds nothing")
            << QStringLiteral("某供电所用户编号用户名称资产编号用户地址经度纬度报表")
            << QList<int>{-1, -1, -1, -1, -1, -1};
        QTest::newRow("user name in the first column is not taken")
            << QStringLiteral("用户名称\t用户编号\t资产编号\t用户地址\t经度\t纬度") << QList<int>{1, -1, 2, 4, 5, 3};
        // The name in cell 0 is passed over and taken again at cell 2.
        QTest::newRow("user name first and again further right")
            << QStringLiteral("用户名称\t用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度")
            << QList<int>{1, 2, 3, 5, 6, 4};
        // Longitude is found in cell 4 and the later one in cell 5 is ignored; the name at the far
        // right loses to cell 1.
        QTest::newRow("duplicate titles: the first wins")
            << QStringLiteral("用户编号\t用户名称\t用户编号\t资产编号\t经度\t经度\t纬度\t用户地址\t用户名称")
            << QList<int>{0, 1, 3, 4, 6, 7};
        // "用户名称(户名)" isn't the exact name title, while the other cells only need to contain
        // theirs.
        QTest::newRow("units behind longitude and latitude; the name needs an exact cell")
            << QStringLiteral("用户编号\t用户名称(户名)\t新资产编号\t经度(°)\t纬度(°)\t用户地址详细")
            << QList<int>{0, -1, 2, 3, 4, 5};
        // Longitude skips cell 0 and is found in "经度X" at cell 2.
        QTest::newRow("a contained title in the first cell waits for a later one")
            << QStringLiteral("经度\t用户编号\t经度X\t纬度") << QList<int>{1, -1, -1, 2, 3, -1};
        // A cell containing two titles gives both the same position.
        QTest::newRow("one cell holding two titles gives both")
            << QStringLiteral("用户编号\t经度纬度") << QList<int>{0, -1, -1, 1, 1, -1};
    }
    void columns() {
        QFETCH(QString, header);
        QFETCH(QList<int>, positions);
        QCOMPARE(::positions(locateColumns(header)), positions);
    }

    // Values come back in the fixed order whatever the column order, raw as they stand in the
    // line, empty where a cell or a column is absent.
    void values_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("full line") << standardHeader << QStringLiteral("U1\t张三\tA1\t北京路1号\t116.123456\t39.654321")
                                   << QStringList{u"U1"_s,         u"张三"_s,      u"A1"_s,
                                                  u"116.123456"_s, u"39.654321"_s, u"北京路1号"_s};
        QTest::newRow("short line leaves the rest empty")
            << standardHeader << QStringLiteral("U1\t张三")
            << QStringList{u"U1"_s, u"张三"_s, u""_s, u""_s, u""_s, u""_s};
        QTest::newRow("empty line has no cells")
            << standardHeader << QString() << QStringList{u""_s, u""_s, u""_s, u""_s, u""_s, u""_s};
        QTest::newRow("tabs only") << standardHeader << QStringLiteral("\t\t")
                                   << QStringList{u""_s, u""_s, u""_s, u""_s, u""_s, u""_s};
        // No trimming and no unquoting: quotes, blanks and the LF inside a cell come back as they
        // are.
        QTest::newRow("blanks and quotes kept, bare LF stays in its cell")
            << standardHeader << QStringLiteral(" U1 \t\"张\n三\"\t'A'\t\"路\"\t1\t2")
            << QStringList{u" U1 "_s, u"\"张\n三\""_s, u"'A'"_s, u"1"_s, u"2"_s, u"\"路\""_s};
        // Cells past the last located column are read past, not added anywhere.
        QTest::newRow("cells beyond the last column are ignored")
            << standardHeader << QStringLiteral("U1\tn\ta\tg\tj\tw\textra\tmore")
            << QStringList{u"U1"_s, u"n"_s, u"a"_s, u"j"_s, u"w"_s, u"g"_s};
        // The user number title with a blank isn't found, so the user number value stays empty
        // while the other five are read.
        QTest::newRow("no user number column gives an empty user number")
            << QStringLiteral("用户编号 \t用户名称\t资产编号\t用户地址\t经度\t纬度")
            << QStringLiteral("U1\tn\ta\tg\tj\tw") << QStringList{u""_s, u"n"_s, u"a"_s, u"j"_s, u"w"_s, u"g"_s};
        QTest::newRow("nothing found gives nothing") << QStringLiteral("报表") << QStringLiteral("U1\tn")
                                                     << QStringList{u""_s, u""_s, u""_s, u""_s, u""_s, u""_s};
    }
    void values() {
        QFETCH(QString, header);
        QFETCH(QString, line);
        QFETCH(QStringList, values);
        QCOMPARE(strings(lineValues(line, locateColumns(header))), values);
    }

    // The cells of one line, as the standard header's columns see them, and how many there are: the count agrees
    // with the split, or a line would be named uneven that isn't.
    void cells_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<int>("count");
        QTest::newRow("a quoted TAB is one cell")
            << QStringLiteral("U1\t\"张\t三\"\tA") << QStringList{u"U1"_s, u"\"张\t三\""_s, u"A"_s} << 3;
        // The doubled quote is text, so the quoted part runs on to b" and the quoted TAB stays
        // inside.
        QTest::newRow("a doubled quote before a quoted TAB")
            << QStringLiteral("\"a\"\"\tb\"\tc") << QStringList{u"\"a\"\"\tb\""_s, u"c"_s} << 2;
        QTest::newRow("a quoted cell last on the line")
            << QStringLiteral("x\t\"a\tb\"") << QStringList{u"x"_s, u"\"a\tb\""_s} << 2;
        // A cell of just two quotes is a quoted part of length 2, closed by the TAB or the end of
        // the line.
        QTest::newRow("empty quoted cells") << QStringLiteral("\"\"\t\"\"") << QStringList{u"\"\""_s, u"\"\""_s} << 2;
        QTest::newRow("a lone quote opens nothing")
            << QStringLiteral("\"Tom\tA\tB") << QStringList{u"\"Tom"_s, u"A"_s, u"B"_s} << 3;
        // The quote after b is followed by c and closes nothing, so the first quote opens nothing
        // and the TAB after a splits.
        QTest::newRow("a quote that closes nothing, a TAB before it")
            << QStringLiteral("\"a\tb\"c\td") << QStringList{u"\"a"_s, u"b\"c"_s, u"d"_s} << 3;
        // In a single line an LF is no break: the quoted part closes before it and the text behind
        // it stays in the same cell.
        QTest::newRow("text behind a closing quote stays in its cell")
            << QStringLiteral("\"a\"\nb\tc") << QStringList{u"\"a\"\nb"_s, u"c"_s} << 2;
        // The lone quote of the second cell finds its next quote in x"y, followed by y, so it
        // opens nothing.
        QTest::newRow("quotes inside an unquoted cell")
            << QStringLiteral("5\"\t\"\tx\"y\"") << QStringList{u"5\""_s, u"\""_s, u"x\"y\""_s} << 3;
        QTest::newRow("an empty line has none") << QString() << QStringList{} << 0;
    }
    void cells() {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        QFETCH(int, count);
        // The standard header's columns in the order they stand in the line.
        const Values values = lineValues(line, locateColumns(standardHeader));
        // Put back in the order they stand in the standard header: user number, name, asset
        // number, address, longitude, latitude.
        const QStringList inLine = strings(Values{values[UserNumber], values[Name], values[AssetNumber],
                                                  values[Address], values[Longitude], values[Latitude]});
        // The expected cells may be fewer than six; every value after them must be empty.
        QCOMPARE(inLine.mid(0, cells.size()), cells);
        QVERIFY(inLine.mid(cells.size()).join(QString()).isEmpty());
        QCOMPARE(cellCount(line), count);
        // The import reads both in one pass: the same values, the same count.
        const Cells both = lineCells(line, locateColumns(standardHeader));
        QCOMPARE(strings(both.values), strings(values));
        QCOMPARE(both.count, count);
    }

    // Reports as spreadsheets put them on the clipboard, byte for byte: where the header line is, and every data
    // line as its cell count and its six values (user number, name, asset number, longitude, latitude, address).
    void spreadsheetCopies_data() {
        // Each data line is written as its cell count, a colon, then its six values joined by |,
        // so one string list compares a whole file.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("headerNumber");
        QTest::addColumn<QStringList>("data");
        const QStringList excel{u"6:0303000001|陈一|ZC2001|110.359377|21.270708|广东省湛江市霞山区人民大道1号"_s,
                                u"6:0303000002|林二|ZC2002|110.361204|21.268311|\"广东省湛江市霞山区\n海滨路2号\""_s,
                                u"6:0303000003|黄三|ZC2003|110.357712|21.275126|广东省湛江市赤坎区中山路3号"_s};
        QTest::newRow("Excel, CR LF, wrapped header at line 0") << u"report-excel-wrapped-header.txt"_s << 1 << excel;
        QTest::newRow("WPS, the same under a title row") << u"report-wps-title-wrapped-header.txt"_s << 2 << excel;
        QTest::newRow("Excel, doubled quotes in a quoted address")
            << u"report-excel-quoted-address.txt"_s << 1
            << QStringList{
                   u"6:0305000001|许一|ZC4001|110.340001|21.250001|\"广东省湛江市霞山区\"\"渔港\"\"新村\n4号\""_s,
                   u"6:0305000002|何二|ZC4002|110.340002|21.250002|\"坡头区\"\"南调\"\"\n7号\"\"码头\"\"\""_s,
                   u"6:0305000003|吕三|ZC4003|110.340003|21.250003|广东省湛江市麻章区8号"_s};
        // A lone quote in a name stays a plain character and doesn't pull the lines after it into
        // its cell.
        QTest::newRow("Excel, lone quotes in names")
            << u"report-excel-lone-quotes.txt"_s << 1
            << QStringList{u"6:0304000001|5\"|ZC3001|110.310001|21.210001|广东省湛江市霞山区1号"_s,
                           u"6:0304000002|\"Tom|ZC3002|110.310002|21.210002|广东省湛江市霞山区2号"_s,
                           u"6:0304000003|王三|ZC3003|110.310003|21.210003|\"广东省湛江市赤坎区\n3号\""_s,
                           u"6:0304000004|\"Tom|ZC3004|110.310004|21.210004|广东省湛江市赤坎区4号"_s};
        // An empty line inside a quoted address stays part of that cell.
        QTest::newRow("Calc, LF rows, quoted line breaks")
            << u"report-calc-quoted-break.txt"_s << 1
            << QStringList{u"6:0306000001|郑一|ZC5001|110.320001|21.220001|\"广东省湛江市霞山区\n人民大道1号\""_s,
                           u"6:0306000002|冯二|ZC5002|110.320002|21.220002|广东省湛江市霞山区海滨路2号"_s,
                           u"6:0306000003|\"陈\n三\"|ZC5003|110.320003|21.220003|\"广东省湛江市\n\n赤坎区3号\""_s};
        QTest::newRow("Calc, LF rows, a quoted CR LF")
            << u"report-calc-crlf-in-cell.txt"_s << 1
            << QStringList{u"6:0307000001|褚一|ZC6001|110.330001|21.230001|\"广东省湛江市\r\n赤坎区5号\""_s,
                           u"6:0307000002|卫二|ZC6002|110.330002|21.230002|广东省湛江市赤坎区6号"_s};
    }
    // Reads each fixture through every step in order: the header check, the header seek, column
    // location from the header line, and both the two-call and the one-pass reading of each data
    // line.
    void spreadsheetCopies() {
        QFETCH(QString, fixture);
        QFETCH(int, headerNumber);
        QFETCH(QStringList, data);
        QFile file(QFINDTESTDATA(u"fixtures/"_s + fixture));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The fixtures are read as UTF-8.
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(headerAccepted(text));
        Lines lines(text);
        QStringView line;
        QVERIFY(lines.seekHeader(line));
        QCOMPARE(int(lines.given()), headerNumber);
        const Columns columns = locateColumns(line);
        // The fixtures' headers hold quoted titles with line breaks, yet give the standard
        // positions and six cells.
        QCOMPARE(::positions(columns), (QList<int>{0, 1, 2, 4, 5, 3}));
        QCOMPARE(cellCount(line), 6);
        QStringList read;
        QStringList readInOnePass;
        while (lines.next(line)) {
            read << QString::number(cellCount(line)) + u':' + strings(lineValues(line, columns)).join(u'|');
            const Cells cells = lineCells(line, columns);
            readInOnePass << QString::number(cells.count) + u':' + strings(cells.values).join(u'|');
        }
        QCOMPARE(read, data);
        QCOMPARE(readInOnePass, data);
        // After the walk count() is expected to equal the header's number plus the data lines
        // read.
        QCOMPARE(lines.count(), headerNumber + data.size());
    }
};

// Runs the tests without creating any application object; the tests only read strings and files.
QTEST_APPLESS_MAIN(TestReportText)
#include "tst_reporttext.moc"
