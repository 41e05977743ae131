// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QMultiHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class LocalStore;

// Longitudes and latitudes that can't be right. The other application takes them as typed, so a swapped, empty or
// garbled pair only shows up as a wrong place on the map; the imports name such customers instead of storing them
// without a word. Nothing is refused or changed: this only looks.
namespace CoordinateCheck {

// In the order the checks apply: a pair counts once, as the first of these that fits.
enum class Kind {
    Fine,
    Empty,     // either is empty or only blanks
    NotNumber, // either is no number the other application reads
    Swapped,   // the longitude lies in the latitude range and the latitude in the longitude range
    Outside,   // either lies outside China's extent
};

// The number the other application reads: plain ASCII decimal, an optional leading "+" or "-", digits, and an
// optional "." with digits behind it ("110", "110.2", "-110.2"). Anything else is no number: blanks around it (the
// operator pastes the cell as it stands, blanks and all), an exponent ("1e2" is no way to write a coordinate, and a
// spreadsheet shows one only when it has lost digits), a comma for the point ("110,2"), full-width digits
// ("１１０.２"), a point without digits on both sides ("110.", ".5"), and words such as "NULL".
bool isNumber(QStringView text);

// China's extent: longitude 73 to 136, latitude 3 to 54, both ends included, compared exactly on the digits.
constexpr int longitudeLow = 73;
constexpr int longitudeHigh = 136;
constexpr int latitudeLow = 3;
constexpr int latitudeHigh = 54;

Kind classify(QStringView longitude, QStringView latitude);

} // namespace CoordinateCheck

// The customers of one import whose stored coordinates can't be right, for the lines the final message adds.
//
// An import feeds it every line it stored, in order. A user number fed again is one customer, with the values of its
// later line: it counts once, at the place it first came. Only the customers that ever looked wrong are kept, so
// an import of good coordinates costs one look at each pair.
class CoordinateTally final {
public:
    // How many user numbers each line names at most.
    static constexpr qsizetype named = 5;

    // A coordinate left out (nullopt) was not assigned: the record keeps what it had, which only the file knows;
    // settle() reads it back.
    void add(QStringView userNumber, std::optional<QStringView> longitude, std::optional<QStringView> latitude);

    // Reads back from the file what the lines fed can't tell. notStored: how many lines fed the writer failed to
    // store; then every customer kept is read back, since a refused line left the record as it was. storedLines: a
    // writer that stopped part way stored only the first lines fed; customers first fed after those are dropped.
    // A customer the file can't give back is left out rather than guessed.
    void settle(LocalStore& store, qint64 notStored = 0, std::optional<qint64> storedLines = std::nullopt);

    // One line per kind that has customers (empty, not a number, swapped, outside), each with the count and the
    // first few user numbers in the order the customers came. Empty when every stored pair looks right.
    QStringList lines() const;

private:
    struct Entry {
        QString userNumber;
        CoordinateCheck::Kind kind;
        qint64 firstLine;
        bool unknown; // a coordinate was left unassigned, or the entry is to be read back
    };
    std::vector<Entry> m_entries;
    QMultiHash<size_t, qsizetype> m_index; // qHash of the user number -> entry
    qint64 m_fed = 0;
};
