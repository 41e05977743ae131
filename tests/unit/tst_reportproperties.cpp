// SPDX-License-Identifier: GPL-3.0-or-later

// Importing a copied report against a reference reading of the report rules written out here, the slow and obvious
// way, over random texts built from what spreadsheets put on the clipboard: title rows, header cells in any order,
// quoted cells holding TABs and line breaks of either kind and doubled quotes, lone quotes, empty lines, CR LF and LF
// rows. Each text goes through the real import into a real database file. The seed is fixed, and a failure names it
// with the text that broke.
#include "import/ReportImport.h"
#include "import/ReportText.h"
#include "store/LocalStore.h"
#include "support/RandomDraw.h"
#include "support/StoreFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::uint32_t seed = 4101;
constexpr int cases = 3'000;

// The report rules, one step after the other.
namespace Reference {

constexpr QChar tab = u'\t';
constexpr QChar cr = u'\r';
constexpr QChar lf = u'\n';
constexpr QChar quote = u'"';

struct Title {
    QString text;
    bool exact;     // the cell is the title, or merely holds it
    int lowestCell; // only the user number may be the first cell
};
const std::array<Title, 6> titles{{
    {u"用户编号"_s, true, 0},
    {u"用户名称"_s, true, 1},
    {u"资产编号"_s, false, 1},
    {u"经度"_s, false, 1},
    {u"纬度"_s, false, 1},
    {u"用户地址"_s, false, 1},
}};

// How long the quoted part of the cell that starts at `at` is: from its opening quote to the quote that closes it,
// the first one that isn't doubled, provided a TAB, a CR, an LF or the end of the text follows. 0 when the cell
// doesn't start with a quote, or no quote closes it.
qsizetype quotedPart(const QString& text, qsizetype at) {
    if (at >= text.size() || text[at] != quote)
        return 0;
    for (qsizetype q = at + 1; q < text.size(); ++q) {
        if (text[q] != quote)
            continue;
        if (q + 1 < text.size() && text[q + 1] == quote) {
            ++q; // doubled: one quote of the cell's text
            continue;
        }
        const bool closes = q + 1 == text.size() || text[q + 1] == tab || text[q + 1] == cr || text[q + 1] == lf;
        return closes ? q + 1 - at : 0;
    }
    return 0;
}

struct Line {
    QStringList cells;
    qsizetype end = 0; // where its line break starts, or the text's size
};

// The line that starts at `start`: a TAB ends a cell and `lineBreak` the line, except inside a quoted part.
Line lineAt(const QString& text, qsizetype start, const QString& lineBreak) {
    Line line;
    qsizetype cell = start;
    qsizetype at = cell + quotedPart(text, cell);
    while (at < text.size() && !QStringView(text).sliced(at).startsWith(lineBreak)) {
        if (text[at] == tab) {
            line.cells << text.sliced(cell, at - cell);
            cell = at + 1;
            at = cell + quotedPart(text, cell);
        } else {
            ++at;
        }
    }
    line.cells << text.sliced(cell, at - cell);
    line.end = at;
    return line;
}

struct Report {
    bool accepted = false;
    QList<QStringList> lines; // each line's cells; an empty line has none
    int header = -1;          // the header line's index
};

Report read(const QString& text) {
    Report report;
    // The text's line break is whatever ends its first line when an LF alone is taken to end one.
    const qsizetype firstEnd = lineAt(text, 0, u"\n"_s).end;
    const QString lineBreak = firstEnd > 0 && firstEnd < text.size() && text[firstEnd - 1] == cr ? u"\r\n"_s : u"\n"_s;
    for (qsizetype start = 0;;) {
        const Line line = lineAt(text, start, lineBreak);
        report.lines << (line.cells == QStringList{QString()} ? QStringList{} : line.cells);
        if (line.end == text.size())
            break;
        start = line.end + lineBreak.size();
        if (start == text.size())
            break; // the empty remainder behind the final break is no line
    }
    for (qsizetype i = 0; i < report.lines.size() && report.header < 0; ++i)
        if (report.lines[i].contains(titles[0].text))
            report.header = int(i);
    report.accepted = text.contains(tab) && report.header >= 0;
    for (const Title& title : titles)
        report.accepted = report.accepted && text.contains(title.text);
    return report;
}

// The six values of every line below the header, in the order user number, name, asset number, longitude,
// latitude, address.
QList<QStringList> values(const Report& report) {
    QList<QStringList> all;
    if (report.header < 0)
        return all;
    const QStringList& header = report.lines[report.header];
    std::array<qsizetype, 6> column{};
    for (size_t c = 0; c < titles.size(); ++c) {
        column[c] = -1;
        for (qsizetype i = titles[c].lowestCell; i < header.size() && column[c] < 0; ++i)
            if (titles[c].exact ? header[i] == titles[c].text : header[i].contains(titles[c].text))
                column[c] = i;
    }
    for (qsizetype l = report.header + 1; l < report.lines.size(); ++l) {
        QStringList six;
        for (const qsizetype at : column)
            six << (at >= 0 && at < report.lines[l].size() ? report.lines[l][at] : QString());
        all << six;
    }
    return all;
}

// The numbers, from 1, of the lines below the header whose cell count differs from the header's.
QList<qint64> unevenLines(const Report& report) {
    QList<qint64> uneven;
    for (qsizetype l = report.header + 1; report.header >= 0 && l < report.lines.size(); ++l)
        if (report.lines[l].size() != report.lines[report.header].size())
            uneven << l + 1;
    return uneven;
}

} // namespace Reference

// Draws report texts out of the pieces real ones are made of.
class Draw : public RandomDraw {
public:
    using RandomDraw::RandomDraw;

    QString report() {
        m_break = chance(50) ? u"\r\n"_s : u"\n"_s;
        QStringList lines;
        for (int n = upTo(2); n > 0; --n)
            lines << titleRow();
        QStringList header = headerCells();
        lines << header.join(u'\t');
        for (int n = upTo(8); n > 0; --n)
            lines << dataLine(int(header.size()));
        QString text = lines.join(m_break);
        if (chance(80))
            text += m_break;
        if (chance(10))
            text += m_break.repeated(upTo(2));
        return text;
    }

private:
    QString otherBreak() const { return m_break == u"\n"_s ? u"\r\n"_s : u"\n"_s; }

    QString titleRow() {
        return oneOf(QStringList{u"城东供电所用户报表"_s, u"日期：2026-12-01\t"_s, u"用户编号一览\t"_s,
                                 u"\"报表\n标题\"\t"_s, u"\"报表"_s, QString()});
    }

    QString headerTitle(int c) {
        switch (c) {
        case 0:
            // Now and then a user number title that isn't one: the text then has no header line.
            return chance(4) ? u"用户编号 "_s : u"用户编号"_s;
        case 1:
            return chance(10) ? u"用户名称(户名)"_s : u"用户名称"_s;
        case 2:
            return oneOf(QStringList{u"资产编号"_s, u"新资产编号"_s});
        case 3:
            return oneOf(QStringList{u"经度"_s, u"经度(°)"_s, u"\"经度\n(°)\""_s, u"\"经度\r\n(°)\""_s});
        case 4:
            return oneOf(QStringList{u"纬度"_s, u"纬度(°)"_s, u"\"纬度" + otherBreak() + u"(°)\""_s});
        default:
            return oneOf(QStringList{u"用户地址"_s, u"用户地址详细"_s, u"\"用户\"\"地址\"\"\""_s});
        }
    }

    QStringList headerCells() {
        QStringList cells;
        for (int c = 0; c < 6; ++c)
            cells << headerTitle(c);
        for (int n = upTo(2); n > 0; --n)
            cells << oneOf(QStringList{u"备注"_s, u"电话"_s, u"经度"_s, u"用户名称"_s, QString()});
        std::shuffle(cells.begin(), cells.end(), engine());
        return cells;
    }

    // Text as it stands in a cell, quotes that close nothing included.
    QString plain() {
        QString text;
        for (int n = upTo(2); n > 0; --n)
            text +=
                oneOf(QStringList{u"U1"_s, u"U2"_s, u"O'Neil"_s, u"张三"_s, u"110.359377"_s, u"湛江市 1号"_s, u" "_s,
                                  u"5\""_s, u"\"Tom"_s, u"\"a\"b"_s, u"\""_s, u"\"\""_s, u"x\""_s, u"\r"_s});
        return text;
    }

    // A cell as a spreadsheet quotes it, or one that only looks like it.
    QString quoted() {
        QString inner;
        for (int n = upTo(3); n > 0; --n)
            inner += oneOf(QStringList{plain(), u"\t"_s, u"\n"_s, u"\r\n"_s, u"\"\""_s, u"\r"_s});
        return u'"' + inner + u'"' + (chance(15) ? plain() : QString());
    }

    QString dataLine(int headerCells) {
        if (chance(15))
            return {};
        QStringList cells;
        for (int n = std::max(1, headerCells + (chance(70) ? 0 : upTo(4) - 2)); n > 0; --n) {
            const int kind = upTo(99);
            cells << (kind < 20 ? quoted() : kind < 23 ? plain() + otherBreak() + plain() : plain());
        }
        return cells.join(u'\t');
    }

    QString m_break;
};

// Where the database file goes: a folder in memory where there is one. Every import syncs the file to the disk
// several times, and thousands of them spend minutes waiting for a disk whose durability this test doesn't look at.
QString folderInMemory() {
    const QFileInfo shm(u"/dev/shm"_s);
    return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
}

QString shown(const QString& text) {
    QString out = text;
    out.replace(u'\\', u"\\\\"_s).replace(u'\t', u"\\t"_s).replace(u'\r', u"\\r"_s).replace(u'\n', u"\\n"_s);
    return u'"' + out + u'"';
}

QString shown(const QList<QStringList>& rows) {
    QStringList lines;
    for (const QStringList& row : rows) {
        QStringList cells;
        for (const QString& cell : row)
            cells << shown(cell);
        lines << u"  "_s + cells.join(u" | "_s);
    }
    return lines.join(u'\n');
}

QList<QStringList> oneCellEach(const QStringList& lines) {
    QList<QStringList> rows;
    for (const QString& line : lines)
        rows << QStringList{line};
    return rows;
}

QString shown(const QList<qint64>& numbers) {
    QStringList list;
    for (qint64 n : numbers)
        list << QString::number(n);
    return u'[' + list.join(u", "_s) + u']';
}

} // namespace

class TestReportProperties : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir{folderInMemory() + u"/marvolen-report-XXXXXX"_s};

    // What the reference reading and the import disagree on; empty when they agree.
    static QString disagreement(LocalStore& store, const QString& path, const QString& text) {
        const Reference::Report expected = Reference::read(text);
        if (ReportText::headerAccepted(text) != expected.accepted)
            return u"the header check says %1"_s.arg(expected.accepted ? u"no"_s : u"yes"_s);

        QStringList lines;
        for (const QStringList& cells : expected.lines)
            lines << cells.join(u'\t');
        QStringList split;
        for (QStringView line : ReportText::splitLines(text))
            split << line.toString();
        if (split != lines)
            return u"lines\n"_s + shown(oneCellEach(split)) + u"\nexpected\n"_s + shown(oneCellEach(lines));

        if (!store.deleteAllUsers())
            return u"the store could not be emptied"_s;
        QList<QStringList> values;
        const ReportImport::Result result =
            ReportImport::store(store, text, [&](qint64, qint64, const ReportText::Values& six) {
                QStringList row;
                for (QStringView value : six)
                    row << value.toString();
                values << row;
            });
        const QList<QStringList> expectedValues = Reference::values(expected);
        if (values != expectedValues)
            return u"values\n"_s + shown(values) + u"\nexpected\n"_s + shown(expectedValues);
        if (result.lines != expectedValues.size() || result.notStored != 0)
            return u"%1 lines, %2 not stored; expected %3 lines"_s.arg(result.lines)
                .arg(result.notStored)
                .arg(expectedValues.size());
        const QList<qint64> uneven = Reference::unevenLines(expected);
        if (result.unevenLines != uneven.size() ||
            result.firstUnevenLines != uneven.first(qMin<qsizetype>(5, uneven.size())))
            return u"%1 uneven lines, first %2; expected %3"_s.arg(result.unevenLines)
                .arg(shown(result.firstUnevenLines), shown(uneven));

        // What is stored: one user per user number, with the values of its last line, in the order the numbers
        // first came.
        QList<QStringList> users;
        for (const QStringList& row : expectedValues) {
            const auto same =
                std::find_if(users.begin(), users.end(), [&](const QStringList& u) { return u[0] == row[0]; });
            if (same == users.end())
                users << row;
            else
                *same = row;
        }
        const QList<QStringList> stored = StoreFile::Connection(path).rows(
            "SELECT userid, username, jing, wei, bnumber, gongb FROM allusers ORDER BY id");
        QList<QStringList> storedInColumnOrder;
        for (const QStringList& u : stored)
            storedInColumnOrder << QStringList{u[0], u[1], u[4], u[2], u[3], u[5]};
        if (storedInColumnOrder != users)
            return u"stored\n"_s + shown(storedInColumnOrder) + u"\nexpected\n"_s + shown(users);
        return {};
    }

private Q_SLOTS:
    void importReadsAsTheRulesSay() {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(u"configthis.mdb"_s);
        LocalStore store(path);
        QVERIFY(store.isOpen());
        qsizetype accepted = 0;
        qsizetype uneven = 0;
        for (int n = 0; n < cases; ++n) {
            const std::uint32_t caseSeed = seed + std::uint32_t(n);
            const QString text = Draw(caseSeed).report();
            const QString wrong = disagreement(store, path, text);
            if (!wrong.isEmpty())
                QFAIL(qPrintable(u"seed %1 (case %2): %3\ntext %4"_s.arg(QString::number(caseSeed), QString::number(n),
                                                                         wrong, shown(text))));
            const Reference::Report expected = Reference::read(text);
            accepted += expected.accepted;
            uneven += !Reference::unevenLines(expected).isEmpty();
        }
        // The draw must give both accepted and refused texts, and lines of both kinds, or it tests little.
        QVERIFY2(accepted > cases / 2 && accepted < cases && uneven > cases / 4 && uneven < cases,
                 qPrintable(u"%1 accepted, %2 with uneven lines"_s.arg(accepted).arg(uneven)));
    }
};

QTEST_GUILESS_MAIN(TestReportProperties)
#include "tst_reportproperties.moc"
