// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/DelaySettings.h"

#include <algorithm>
#include <cmath>

namespace DelaySettings {

namespace {
constexpr double largestDelay = 32767;
}

Shown shown(qint16 delay) {
    // Widened to int before abs; -4000 shows unticked with "4000", and 0 shows ticked with "0".
    return {delay >= 0, QString::number(std::abs(int{delay}))};
}

std::optional<double> readNumber(const QString& text, const QLocale& locale) {
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    // The locale also reads "inf" and "nan", which are no delay.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint16> submitted(const QString& text, bool ticked, const QLocale& locale) {
    const auto number = readNumber(text, locale);
    if (!number)
        return std::nullopt;
    // Rounds down before clamping, so "-2.5" gives -3 and "40000" gives 32767.
    const auto whole = static_cast<qint16>(std::clamp(std::floor(*number), -largestDelay, largestDelay));
    // With the box clear, "2000.9" gives 2000, then -2000.
    return ticked ? whole : static_cast<qint16>(-whole);
}

} // namespace DelaySettings
