// The area server's position text is typed by people at the bureau: any text can arrive.
#include "import/Coordinates.h"

#include <QRegularExpression>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {
void check(const std::optional<QString>& coordinate) {
    if (!coordinate)
        return;
    static const QRegularExpression sixDecimals(QStringLiteral("^-?\\d+\\.\\d{6}$"));
    if (!sixDecimals.match(*coordinate).hasMatch() || *coordinate == QStringLiteral("-0.000000"))
        __builtin_trap();
    bool ok = false;
    const double back = coordinate->toDouble(&ok);
    if (!ok || !std::isfinite(back))
        __builtin_trap();
    // No grouping, no leading zeros beyond the one before the point.
    const QString whole = coordinate->section(QLatin1Char('.'), 0, 0).remove(QLatin1Char('-'));
    if (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Coordinates c = Position::coordinatesFromPosition(text);
    check(c.longitude);
    check(c.latitude);
    // A text with no comma has no latitude piece.
    if (c.latitude && !text.contains(QLatin1Char(',')))
        __builtin_trap();
    // Cleaning the text beforehand changes nothing: the text read in place, cleaned on the stack and cleaned by
    // Qt's full lower-casing all give the same coordinates.
    QString cleaned = text.toLower();
    cleaned.remove(QLatin1Char('g'));
    const Coordinates again = Position::coordinatesFromPosition(cleaned);
    if (again.longitude != c.longitude || again.latitude != c.latitude)
        __builtin_trap();
    (void)Position::positionQualifies(text);
    return 0;
}
