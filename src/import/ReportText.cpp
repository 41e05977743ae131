// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/ReportText.h"

namespace ReportText {
namespace {

constexpr QChar tab = u'\t';
constexpr QChar quote = u'"';
constexpr QChar cr = u'\r';
constexpr QChar lf = u'\n';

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

// Excel, WPS and Calc wrap a cell that holds a line break in quotes and double the quotes inside it. Such a cell
// opens with a quote and closes with the first quote that isn't doubled, provided a TAB, a line break or the end
// follows it. Any other quote, and one that never closes, is an ordinary character: a name typed as 5" or "Tom
// can't swallow the lines below it. A CR after the closing quote counts as the start of a line break even without
// its LF, so that a line cut out of the text, its CR LF or LF gone, reads its cells as the whole text did.
//
// Where the unquoted part of the cell that starts at `start` begins: behind its closing quote when the cell is quoted,
// otherwise at `start`.
qsizetype behindQuotes(QStringView text, qsizetype start) {
    if (start >= text.size() || text[start] != quote)
        return start;
    for (qsizetype at = start + 1;; at += 2) {
        at = text.indexOf(quote, at);
        if (at < 0)
            return start;
        const qsizetype next = at + 1;
        if (next == text.size())
            return next;
        if (text[next] == quote)
            continue; // doubled: part of the cell
        const QChar after = text[next];
        return after == tab || after == lf || after == cr ? next : start;
    }
}

// Calls visit(index, cell) for the cells of a line from the left, until it returns false or the line ends. A TAB
// inside a quoted cell doesn't end it.
template <typename Visit> void forEachCell(QStringView line, Visit visit) {
    // Cells are short: stepping over their characters here costs less than a call to look for the TAB in each.
    const char16_t* const chars = line.utf16();
    const qsizetype size = line.size();
    qsizetype start = 0;
    for (int index = 0;; ++index) {
        qsizetype end = behindQuotes(line, start);
        while (end < size && chars[end] != tab.unicode())
            ++end;
        if (!visit(index, line.sliced(start, end - start)) || end == size)
            return;
        start = end + 1;
    }
}

// Where the first line break at or behind `cell`, the start of a cell, begins that lies outside every quoted cell:
// the first LF, or with crBefore the first CR LF; the text's size when there is none. Only lines that hold a quote
// are read this way, one character at a time.
qsizetype breakOutsideQuotes(QStringView text, qsizetype cell, bool crBefore) {
    for (qsizetype at = behindQuotes(text, cell); at < text.size(); ++at) {
        if (text[at] == tab)
            at = behindQuotes(text, at + 1) - 1;
        else if (text[at] == lf && !crBefore)
            return at;
        else if (text[at] == lf && at > 0 && text[at - 1] == cr)
            return at - 1;
    }
    return text.size();
}

// The first line break outside a quoted cell ends the text's first line and all the others. Excel's header often
// has a title typed on two lines: its bare LF, quoted, comes before the CR LF that ends the rows.
QStringView lineBreakOf(QStringView text) {
    qsizetype end = text.indexOf(lf);
    if (text.first(end < 0 ? text.size() : end).contains(quote))
        end = breakOutsideQuotes(text, 0, false);
    return end > 0 && end < text.size() && text[end - 1] == cr ? QStringView(u"\r\n") : QStringView(u"\n");
}

// Where the first `separator` at or behind `from` begins, or -1. A line break is found by its LF, which Qt looks for
// many characters at a time; a two-character search is several times slower, and every line pays for it twice.
qsizetype indexOfBreak(QStringView text, QStringView separator, qsizetype from) {
    for (qsizetype at = text.indexOf(lf, from); at >= 0; at = text.indexOf(lf, at + 1)) {
        if (separator.size() == 1)
            return at;
        if (at > from && text[at - 1] == cr)
            return at - 1;
    }
    return -1;
}

// How many separators the text holds, counted as indexOfBreak finds them.
qsizetype countBreaks(QStringView text, QStringView separator) {
    qsizetype breaks = 0;
    for (qsizetype at = indexOfBreak(text, separator, 0); at >= 0;
         at = indexOfBreak(text, separator, at + separator.size()))
        ++breaks;
    return breaks;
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
    Lines counter = *this;
    QStringView line;
    while (counter.step(line)) {
        ++m_count;
        if (counter.m_nextQuote == text.size() && counter.m_start < text.size()) {
            // Behind the last quote every break ends a line: those lines are counted at once.
            const QStringView rest = text.mid(counter.m_start);
            m_count += countBreaks(rest, m_separator) + (rest.endsWith(m_separator) ? 0 : 1);
            break;
        }
    }
}

bool Lines::next(QStringView& line) {
    if (m_given == m_count || !step(line))
        return false;
    ++m_given;
    return true;
}

bool Lines::step(QStringView& line) {
    if (m_start > m_text.size())
        return false;
    qsizetype end = indexOfBreak(m_text, m_separator, m_start);
    if (end < 0)
        end = m_text.size();
    // Most lines hold no quote at all; only those that do are read cell by cell.
    if (m_nextQuote < m_start) {
        m_nextQuote = m_text.indexOf(quote, m_start);
        if (m_nextQuote < 0)
            m_nextQuote = m_text.size();
    }
    if (m_nextQuote < end)
        end = breakOutsideQuotes(m_text, m_start, m_separator.size() == 2);
    line = m_text.mid(m_start, end - m_start);
    m_start = end + m_separator.size();
    // The empty remainder behind the final break is no line, but a text without any break is one line.
    if (m_start == m_text.size())
        ++m_start;
    return true;
}

bool Lines::seekHeader(QStringView& header) {
    const Title& userNumber = titles[UserNumber];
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
    if (line.isEmpty())
        return 0;
    // Only a quote can open a cell that holds a TAB.
    if (!line.contains(quote))
        return line.count(tab) + 1;
    qsizetype cells = 0;
    forEachCell(line, [&](int, QStringView) {
        ++cells;
        return true;
    });
    return cells;
}

Cells lineCells(QStringView line, const Columns& columns) {
    Cells cells;
    if (line.isEmpty())
        return cells;
    forEachCell(line, [&](int index, QStringView cell) {
        if (index < columns.width)
            for (int c = 0; c < ColumnCount; ++c)
                if (columns.position[c] == index)
                    cells.values[c] = cell;
        ++cells.count;
        return true;
    });
    return cells;
}

} // namespace ReportText
