// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLocale>
#include <QString>
#include <optional>

// The rules behind the settings dialog: how a delay is shown, which texts count as a number, and what a submitted
// text becomes. A delay above 0 means its automatic copy is on; 0 or below means off, the magnitude being the delay.
namespace DelaySettings {

inline const QString longitudeDefault = QStringLiteral("4000");
inline const QString latitudeDefault = QStringLiteral("2000");

// How the dialog shows a delay when it opens: ticked exactly when the delay is 0 or above, the text without a sign.
struct Shown {
    bool ticked;
    QString text;
};
Shown shown(qint16 delay);

// The number a text reads as in the user's number format (blanks around it, a sign, a decimal separator, an exponent
// and the user's digit grouping allowed); nothing for empty text or anything else.
std::optional<double> readNumber(const QString& text, const QLocale& locale = QLocale());
inline bool isNumeric(const QString& text, const QLocale& locale = QLocale()) {
    return readNumber(text, locale).has_value();
}

// The delay a submitted text gives: the number rounded down, clamped into -32767..32767 so it fits the 16-bit field
// and can always be negated, then negated when its box is clear. A text that isn't numeric gives nothing.
std::optional<qint16> submitted(const QString& text, bool ticked, const QLocale& locale = QLocale());

} // namespace DelaySettings
