// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/CoordinateCheck.h"

#include "common/Texts.h"
#include "store/LocalStore.h"

#include <QHash>
#include <algorithm>
#include <array>

namespace CoordinateCheck {

namespace {

bool isDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// A text read once for both questions, whether it is a number and where it lies: every stored customer passes
// through here, so it takes one pass over the characters.
struct Reading {
    bool number = false;
    bool negative = false;
    int whole = 0;         // the digits before the point; -1 for 1000 or more, beyond every range here
    bool fraction = false; // a digit other than 0 behind the point
};

Reading read(QStringView text) {
    Reading r;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        r.negative = text[i++] == u'-';
    const qsizetype wholeStart = i;
    for (; i < n && isDigit(text[i]); ++i) {
        if (r.whole >= 0)
            r.whole = r.whole * 10 + (text[i].unicode() - u'0');
        if (r.whole >= 1000)
            r.whole = -1;
    }
    if (i == wholeStart)
        return r;
    if (i < n && text[i] == u'.') {
        const qsizetype fractionStart = ++i;
        for (; i < n && isDigit(text[i]); ++i)
            r.fraction = r.fraction || text[i] != u'0';
        if (i == fractionStart)
            return r;
    }
    r.number = i == n;
    return r;
}

// low <= value <= high, on the digits as written: no rounding moves a value across an end. low is above 0.
bool within(const Reading& r, int low, int high) {
    return !r.negative && r.whole >= low && (r.whole < high || (r.whole == high && !r.fraction));
}

bool isBlank(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

bool isNumber(QStringView text) {
    return read(text).number;
}

Kind classify(QStringView longitude, QStringView latitude) {
    const Reading x = read(longitude);
    const Reading y = read(latitude);
    if (!x.number || !y.number) // a number is never blank: only then is emptiness looked for
        return isBlank(longitude) || isBlank(latitude) ? Kind::Empty : Kind::NotNumber;
    if (within(x, longitudeLow, longitudeHigh) && within(y, latitudeLow, latitudeHigh))
        return Kind::Fine;
    if (within(x, latitudeLow, latitudeHigh) && within(y, longitudeLow, longitudeHigh))
        return Kind::Swapped;
    return Kind::Outside;
}

} // namespace CoordinateCheck

using CoordinateCheck::Kind;

void CoordinateTally::add(QStringView userNumber, std::optional<QStringView> longitude,
                          std::optional<QStringView> latitude) {
    const qint64 line = m_fed++;
    const bool known = longitude && latitude;
    const Kind kind = known ? CoordinateCheck::classify(*longitude, *latitude) : Kind::Fine;
    // The common case: a good pair, and no earlier line of this customer that looked wrong.
    if (known && kind == Kind::Fine && m_index.isEmpty())
        return;
    const size_t key = qHash(userNumber);
    for (auto it = m_index.constFind(key); it != m_index.cend() && it.key() == key; ++it) {
        Entry& entry = m_entries[size_t(*it)];
        if (entry.userNumber == userNumber) {
            // The later line is what the record now holds; the customer keeps its place in the list.
            entry.kind = kind;
            entry.unknown = !known;
            return;
        }
    }
    if (known && kind == Kind::Fine)
        return;
    m_index.insert(key, qsizetype(m_entries.size()));
    m_entries.push_back(Entry{userNumber.toString(), kind, line, !known});
}

void CoordinateTally::settle(LocalStore& store, qint64 notStored, std::optional<qint64> storedLines) {
    if (storedLines)
        std::erase_if(m_entries, [&](const Entry& entry) { return entry.firstLine >= *storedLines; });
    m_index.clear(); // the entries moved; nothing is fed after settling
    QStringList askFor;
    for (Entry& entry : m_entries) {
        entry.unknown = entry.unknown || notStored > 0;
        if (entry.unknown)
            askFor << entry.userNumber;
    }
    if (askFor.isEmpty())
        return;
    const auto stored = store.coordinatesOf(askFor);
    qsizetype asked = 0;
    for (Entry& entry : m_entries) {
        if (!entry.unknown)
            continue;
        const auto& pair = stored ? (*stored)[asked++] : std::nullopt;
        if (pair) {
            entry.kind = CoordinateCheck::classify(pair->first, pair->second);
            entry.unknown = false;
        }
    }
}

QStringList CoordinateTally::lines() const {
    constexpr std::array kinds{Kind::Empty, Kind::NotNumber, Kind::Swapped, Kind::Outside};
    QStringList lines;
    for (const Kind kind : kinds) {
        qint64 count = 0;
        QStringList first;
        for (const Entry& entry : m_entries) {
            if (entry.unknown || entry.kind != kind)
                continue;
            if (++count <= named)
                first << (entry.userNumber.isEmpty() ? Texts::coordinatesNoUserNumber : entry.userNumber);
        }
        if (count == 0)
            continue;
        const QString& what = kind == Kind::Empty       ? Texts::coordinatesEmpty
                              : kind == Kind::NotNumber ? Texts::coordinatesNotNumber
                              : kind == Kind::Swapped   ? Texts::coordinatesSwapped
                                                        : Texts::coordinatesOutside;
        lines << Texts::coordinatesLine(what, count, first, count > first.size());
    }
    return lines;
}
