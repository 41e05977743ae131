// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <optional>

// Longitude and latitude derived from the area server's position text ("110.123456,21.654321", possibly with g/G).
// A coordinate whose piece is no number stays absent: the record then keeps what it had.
struct Coordinates {
    std::optional<QString> longitude;
    std::optional<QString> latitude;
};

namespace Position {

// Only a position text holding a comma directly followed by the digit 2 is turned into coordinates: the bureau's
// latitudes all start with 2, so anything else is a text that was typed some other way.
bool positionQualifies(QStringView position);

// Lower-cases, drops every "g", splits at "," and reads piece 0 and 1. Each is rounded to six decimals half away
// from zero as the decimal number it reads as (at most 15 significant digits), corrected (−0.004309 longitude,
// +0.0025535 latitude) and rounded again; the texts have exactly six decimals and no grouping.
Coordinates coordinatesFromPosition(QStringView position);
// The same into coordinates in hand, whose texts' memory is taken again: a large import reads one position a row.
void coordinatesFromPosition(QStringView position, Coordinates* into);

} // namespace Position
