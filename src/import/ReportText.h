// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QStringView>
#include <array>

// Reading a report that the operator copied from a spreadsheet: tab-separated cells, a header line with the column
// titles, one user per later line. Everything here works on views into the clipboard text; nothing is copied.
namespace ReportText {

// The six columns a report must have, in the order of the record's fields.
enum Column { UserNumber, Name, AssetNumber, Longitude, Latitude, Address, ColumnCount };

// The check made before anything is touched: at least one TAB, every title somewhere in the text, and a header line
// (see Lines::seekHeader). The titles are looked for in the whole text, not the header line alone.
bool headerAccepted(QStringView text);

// The longest text an import takes, in UTF-16 units: room for the largest list the view can page through (327,670
// users) with many more columns than the six, while the text, its copy on the way from the clipboard and the import
// stay within a few hundred megabytes. A longer text is refused before anything is touched.
inline constexpr qsizetype maxLength = 50'000'000;

// The first line break of the text, CR LF or LF, that lies outside a quoted cell is the line break of the whole text:
// Windows spreadsheets end their rows with CR LF, Linux ones with LF, and either may leave the other kind inside a
// cell that was typed with it. A cell that starts with a quote and closes with one before a TAB, a line break or
// the end holds its line breaks and TABs, whatever their kind; its quotes stay in it. A quote that never closes is an
// ordinary character. A text without any such break is one line. The empty remainder behind the final break is no
// line; every other empty line is one.
QList<QStringView> splitLines(QStringView text);

// The same lines one at a time, for texts too large for a list of them (a million empty lines is a 16 MB list).
class Lines {
public:
    explicit Lines(QStringView text);
    // How many lines the text holds, as splitLines counts them.
    qsizetype count() const { return m_count; }
    // The next line; false once every line has been given.
    bool next(QStringView& line);
    // How many lines have been given so far: the number, from 1, of the line given last.
    qsizetype given() const { return m_given; }
    // Moves to the header line, the first line with a cell that is exactly the user number's title, and gives it.
    // Lines above it (a report's title, its date) are neither header nor data. False when no line has such a cell.
    bool seekHeader(QStringView& header);

private:
    // Reads the line that starts at m_start and moves behind its break; false once the text is used up.
    bool step(QStringView& line);

    QStringView m_text;
    QStringView m_separator;
    qsizetype m_start = 0;
    qsizetype m_nextQuote = -1; // the first quote from the start of the line read last on, or the text's size
    qsizetype m_count = 0;
    qsizetype m_given = 0;
};

// Where each column stands in the header line, or -1 when it is not there. The user number is found only in a cell
// that is exactly its title and may be the first cell; the user name likewise but never in the first cell; the other
// four in any later cell that contains their title. The first qualifying cell wins.
struct Columns {
    std::array<int, ColumnCount> position{-1, -1, -1, -1, -1, -1};
    // One past the rightmost found column: cells beyond it are never looked at.
    int width = 0;
};
Columns locateColumns(QStringView headerLine);

// The six values of one data line; a column that is missing or lies beyond the line's last cell gives empty text.
using Values = std::array<QStringView, ColumnCount>;
Values lineValues(QStringView line, const Columns& columns);

// How many cells a line has, as lineValues splits it (a quoted cell holding a TAB is one); an empty line has none. A
// data line whose count differs from its header line's has almost always had a cell broken by a line break or a TAB
// typed inside it and copied unquoted.
qsizetype cellCount(QStringView line);

// A data line's values and its cell count, as lineValues and cellCount give them, read in one pass over the line.
struct Cells {
    Values values;
    qsizetype count = 0;
};
Cells lineCells(QStringView line, const Columns& columns);

} // namespace ReportText
