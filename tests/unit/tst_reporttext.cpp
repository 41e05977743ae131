// Reading a copied report: the header check, line splitting, column location and the values of a line.
#include "import/ReportText.h"

#include <QTest>

using namespace ReportText;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString standardHeader = QStringLiteral("用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度");

QStringList strings(const QList<QStringView>& views) {
    QStringList list;
    for (QStringView v : views)
        list << v.toString();
    return list;
}

QStringList strings(const Values& values) {
    QStringList list;
    for (QStringView v : values)
        list << v.toString();
    return list;
}

QList<int> positions(const Columns& columns) {
    return {columns.position.begin(), columns.position.end()};
}

} // namespace

class TestReportText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void headerCheck_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("standard header") << standardHeader << true;
        QTest::newRow("title rows above the header")
            << QStringLiteral("城东供电所用户报表\t\r\n2026-12-01\r\n") + standardHeader << true;
        QTest::newRow("other titles on a line of their own, the user number a cell of its own")
            << QStringLiteral("用户名称 资产编号 用户地址 经度 纬度\r\nx\t用户编号") << true;
        QTest::newRow("titles only inside a title line: no header line")
            << QStringLiteral("用户编号报表\r\n用户名称\t资产编号\t用户地址\t经度\t纬度") << false;
        QTest::newRow("user number title with a blank: no header line")
            << QStringLiteral("用户编号 \t用户名称\t资产编号\t用户地址\t经度\t纬度") << false;
        QTest::newRow("all titles, no TAB") << QStringLiteral("用户编号 用户名称 资产编号 用户地址 经度 纬度") << false;
        QTest::newRow("latitude missing") << QStringLiteral("用户编号\t用户名称\t资产编号\t用户地址\t经度") << false;
        QTest::newRow("address missing") << QStringLiteral("用户编号\t用户名称\t资产编号\t地址\t经度\t纬度") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void headerCheck() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(headerAccepted(text), accepted);
    }

    void lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF, no final break") << QStringLiteral("h\r\na\r\nb") << QStringList{u"h"_s, u"a"_s, u"b"_s};
        QTest::newRow("CR LF, final break is no line") << QStringLiteral("h\r\na\r\n") << QStringList{u"h"_s, u"a"_s};
        QTest::newRow("empty line inside stays a line")
            << QStringLiteral("h\r\n\r\na\r\n") << QStringList{u"h"_s, u""_s, u"a"_s};
        QTest::newRow("empty line before the final break stays a line")
            << QStringLiteral("h\r\na\r\n\r\n") << QStringList{u"h"_s, u"a"_s, u""_s};
        QTest::newRow("LF only, as Linux spreadsheets copy")
            << QStringLiteral("h\na\nb\n") << QStringList{u"h"_s, u"a"_s, u"b"_s};
        QTest::newRow("LF only, empty line kept") << QStringLiteral("h\n\nb\n") << QStringList{u"h"_s, u""_s, u"b"_s};
        QTest::newRow("quoted cell with a bare LF in a CR LF text")
            << QStringLiteral("h\r\n\"x\ny\"\tz\r\nb\r\n") << QStringList{u"h"_s, u"\"x\ny\"\tz"_s, u"b"_s};
        QTest::newRow("bare CR ends nothing") << QStringLiteral("h\ra\r\nb") << QStringList{u"h\ra"_s, u"b"_s};
        // The first break is the text's break: a cell typed with the other kind keeps it, or is split by it.
        QTest::newRow("CR LF rows, an LF inside a cell")
            << QStringLiteral("h\r\na\nb\r\nc\r\n") << QStringList{u"h"_s, u"a\nb"_s, u"c"_s};
        QTest::newRow("LF rows, a CR LF inside a cell")
            << QStringLiteral("h\na\r\nb\nc\n") << QStringList{u"h"_s, u"a\r"_s, u"b"_s, u"c"_s};
        QTest::newRow("LF first, CR LF at the end") << QStringLiteral("h\na\r\n") << QStringList{u"h"_s, u"a\r"_s};
        QTest::newRow("one line") << QStringLiteral("h\tx") << QStringList{u"h\tx"_s};
        QTest::newRow("one line with its break") << QStringLiteral("h\r\n") << QStringList{u"h"_s};
    }
    void lines() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(strings(splitLines(text)), lines);
    }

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
        QTest::newRow("a later header-like line is data")
            << standardHeader + u"\r\n用户编号\r\n"_s << 1 << QStringList{u"用户编号"_s};
        QTest::newRow("none") << u"用户编号 \t用户名称\r\nU1"_s << -1 << QStringList{};
    }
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

    void columns_data() {
        // Positions in the order user number, user name, asset number, longitude, latitude, address.
        QTest::addColumn<QString>("header");
        QTest::addColumn<QList<int>>("positions");
        QTest::newRow("standard") << standardHeader << QList<int>{0, 1, 2, 4, 5, 3};
        QTest::newRow("user number with a trailing blank is not found")
            << QStringLiteral("用户编号 \t用户名称\t资产编号\t用户地址\t经度\t纬度") << QList<int>{-1, 1, 2, 4, 5, 3};
        QTest::newRow("report title line as line 0 finds nothing")
            << QStringLiteral("某供电所用户编号用户名称资产编号用户地址经度纬度报表")
            << QList<int>{-1, -1, -1, -1, -1, -1};
        QTest::newRow("user name in the first column is not taken")
            << QStringLiteral("用户名称\t用户编号\t资产编号\t用户地址\t经度\t纬度") << QList<int>{1, -1, 2, 4, 5, 3};
        QTest::newRow("user name first and again further right")
            << QStringLiteral("用户名称\t用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度")
            << QList<int>{1, 2, 3, 5, 6, 4};
        QTest::newRow("duplicate titles: the first wins")
            << QStringLiteral("用户编号\t用户名称\t用户编号\t资产编号\t经度\t经度\t纬度\t用户地址\t用户名称")
            << QList<int>{0, 1, 3, 4, 6, 7};
        QTest::newRow("units behind longitude and latitude; the name needs an exact cell")
            << QStringLiteral("用户编号\t用户名称(户名)\t新资产编号\t经度(°)\t纬度(°)\t用户地址详细")
            << QList<int>{0, -1, 2, 3, 4, 5};
        QTest::newRow("a contained title in the first cell waits for a later one")
            << QStringLiteral("经度\t用户编号\t经度X\t纬度") << QList<int>{1, -1, -1, 2, 3, -1};
        QTest::newRow("one cell holding two titles gives both")
            << QStringLiteral("用户编号\t经度纬度") << QList<int>{0, -1, -1, 1, 1, -1};
    }
    void columns() {
        QFETCH(QString, header);
        QFETCH(QList<int>, positions);
        QCOMPARE(::positions(locateColumns(header)), positions);
    }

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
        QTest::newRow("blanks and quotes kept, bare LF stays in its cell")
            << standardHeader << QStringLiteral(" U1 \t\"张\n三\"\t'A'\t\"路\"\t1\t2")
            << QStringList{u" U1 "_s, u"\"张\n三\""_s, u"'A'"_s, u"1"_s, u"2"_s, u"\"路\""_s};
        QTest::newRow("cells beyond the last column are ignored")
            << standardHeader << QStringLiteral("U1\tn\ta\tg\tj\tw\textra\tmore")
            << QStringList{u"U1"_s, u"n"_s, u"a"_s, u"j"_s, u"w"_s, u"g"_s};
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
};

QTEST_APPLESS_MAIN(TestReportText)
#include "tst_reporttext.moc"
