#include "import/ReportText.h"

namespace ReportText {
namespace {

constexpr QChar tab = u'\t';

struct Title {
    QStringView text;
    bool exact;     // the cell must be the title itself, not merely contain it
    int lowestCell; // the first cell can hold only the user number
};

constexpr std::array<Title, ColumnCount> titles{{
    {u"用户编号", true, 0},
    {u"用户名称", true, 1},
    {u"资产编号", false, 1},
    {u"经度", false, 1},
    {u"纬度", false, 1},
    {u"用户地址", false, 1},
}};

bool matches(const Title& title, QStringView cell) {
    return title.exact ? cell == title.text : cell.contains(title.text);
}

// Calls visit(index, cell) for the cells of a line from the left, until it returns false or the line ends.
template <typename Visit> void forEachCell(QStringView line, Visit visit) {
    qsizetype start = 0;
    for (int index = 0;; ++index) {
        const qsizetype end = line.indexOf(tab, start);
        if (!visit(index, line.mid(start, (end < 0 ? line.size() : end) - start)) || end < 0)
            return;
        start = end + 1;
    }
}

// The break that ends the text's first line ends all of them.
QStringView lineBreakOf(QStringView text) {
    const qsizetype lf = text.indexOf(u'\n');
    return lf > 0 && text[lf - 1] == u'\r' ? QStringView(u"\r\n") : QStringView(u"\n");
}

} // namespace

bool headerAccepted(QStringView text) {
    if (!text.contains(tab))
        return false;
    for (const Title& title : titles)
        if (!text.contains(title.text))
            return false;
    Lines lines(text);
    QStringView header;
    return lines.seekHeader(header);
}

Lines::Lines(QStringView text)
    : m_text(text)
    , m_separator(lineBreakOf(text)) {
    const qsizetype breaks = text.count(m_separator);
    // The empty remainder behind the final break is no line, but a text without any break is one line.
    m_count = (breaks > 0 && text.endsWith(m_separator)) ? breaks : breaks + 1;
}

bool Lines::next(QStringView& line) {
    if (m_given == m_count)
        return false;
    const qsizetype end = m_text.indexOf(m_separator, m_start);
    line = m_text.mid(m_start, (end < 0 ? m_text.size() : end) - m_start);
    m_start = end < 0 ? m_text.size() : end + m_separator.size();
    ++m_given;
    return true;
}

bool Lines::seekHeader(QStringView& header) {
    const Title& userNumber = titles[UserId];
    while (next(header)) {
        // Most lines don't hold the title at all; only those that do are split into cells.
        if (!header.contains(userNumber.text))
            continue;
        bool found = false;
        forEachCell(header, [&](int, QStringView cell) {
            found = matches(userNumber, cell);
            return !found;
        });
        if (found)
            return true;
    }
    return false;
}

QList<QStringView> splitLines(QStringView text) {
    Lines reader(text);
    QList<QStringView> lines;
    lines.reserve(reader.count());
    QStringView line;
    while (reader.next(line))
        lines.append(line);
    return lines;
}

Columns locateColumns(QStringView headerLine) {
    Columns columns;
    forEachCell(headerLine, [&](int index, QStringView cell) {
        for (int c = 0; c < ColumnCount; ++c) {
            if (columns.position[c] < 0 && index >= titles[c].lowestCell && matches(titles[c], cell)) {
                columns.position[c] = index;
                columns.width = std::max(columns.width, index + 1);
            }
        }
        return true;
    });
    return columns;
}

Values lineValues(QStringView line, const Columns& columns) {
    Values values;
    if (line.isEmpty() || columns.width == 0)
        return values;
    forEachCell(line, [&](int index, QStringView cell) {
        for (int c = 0; c < ColumnCount; ++c)
            if (columns.position[c] == index)
                values[c] = cell;
        return index + 1 < columns.width;
    });
    return values;
}

qsizetype cellCount(QStringView line) {
    return line.isEmpty() ? 0 : line.count(tab) + 1;
}

} // namespace ReportText
