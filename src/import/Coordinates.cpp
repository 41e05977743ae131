#include "import/Coordinates.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace {

constexpr qint64 longitudeCorrection = -43090; // −0.004309 in 1e-7
constexpr qint64 latitudeCorrection = 25535;   // +0.0025535 in 1e-7

// A whole number of arbitrary size, as decimal digits without leading zeros ("0" for zero). Coordinates are small,
// but a position text may hold anything, and rounding must stay exact for every number it can spell.
struct BigDecimal {
    bool negative = false;
    QByteArray digits = QByteArrayLiteral("0");
};

QByteArray stripLeadingZeros(QByteArray digits) {
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits.at(first) == '0')
        ++first;
    return digits.mid(first);
}

// |a| + b, b ≥ 0 and small.
QByteArray addMagnitude(const QByteArray& a, qint64 b) {
    QByteArray out = a;
    qint64 carry = b;
    for (qsizetype i = out.size() - 1; i >= 0 && carry > 0; --i) {
        const qint64 sum = (out.at(i) - '0') + carry;
        out[i] = char('0' + sum % 10);
        carry = sum / 10;
    }
    if (carry > 0)
        out.prepend(QByteArray::number(carry));
    return out;
}

bool magnitudeBelow(const QByteArray& a, qint64 b) {
    const QByteArray bDigits = QByteArray::number(b);
    if (a.size() != bDigits.size())
        return a.size() < bDigits.size();
    return a < bDigits;
}

// |a| − b for |a| ≥ b ≥ 0.
QByteArray subtractMagnitude(const QByteArray& a, qint64 b) {
    QByteArray out = a;
    qint64 borrow = b;
    for (qsizetype i = out.size() - 1; i >= 0 && borrow > 0; --i) {
        qint64 digit = (out.at(i) - '0') - borrow % 10;
        borrow /= 10;
        if (digit < 0) {
            digit += 10;
            ++borrow;
        }
        out[i] = char('0' + digit);
    }
    return stripLeadingZeros(out);
}

BigDecimal plus(const BigDecimal& value, qint64 delta) {
    const bool deltaNegative = delta < 0;
    const qint64 size = deltaNegative ? -delta : delta;
    if (value.negative == deltaNegative || value.digits == "0")
        return {value.digits == "0" ? deltaNegative : value.negative, addMagnitude(value.digits, size)};
    if (magnitudeBelow(value.digits, size))
        return {deltaNegative, QByteArray::number(size - value.digits.toLongLong())};
    return {value.negative, subtractMagnitude(value.digits, size)};
}

// Divides by ten, a remaining half (or more) rounded away from zero.
BigDecimal roundOffLastDigit(const BigDecimal& value) {
    QByteArray magnitude = addMagnitude(value.digits, 5);
    magnitude.chop(1);
    if (magnitude.isEmpty())
        magnitude = QByteArrayLiteral("0");
    return {value.negative, magnitude};
}

// The number the piece spells, in units of 1e-7 and already rounded to whole millionths.
std::optional<BigDecimal> readTenMillionths(const QString& piece) {
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)(e[+-]?\\d+)?$"));
    const QString text = piece.trimmed();
    if (!plainNumber.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // Fifteen significant digits give back the decimal number as written (no more digits are taken from it), not
    // the binary approximation that the double holds.
    const QByteArray scientific = QByteArray::number(std::fabs(value), 'e', 14); // d.dddddddddddddde±x
    const qsizetype e = scientific.indexOf('e');
    const QByteArray mantissa = scientific.left(1) + scientific.mid(2, e - 2); // 15 digits
    const int exponent = scientific.mid(e + 1).toInt();

    // value = mantissa × 10^(exponent − 14); in millionths that is a shift by exponent − 8.
    const int shift = exponent - 8;
    BigDecimal micro;
    micro.negative = value < 0;
    if (shift >= 0) {
        micro.digits = stripLeadingZeros(mantissa + QByteArray(shift, '0'));
    } else {
        const qsizetype keep = mantissa.size() + shift;
        const char roundingDigit = keep >= 0 ? mantissa.at(keep) : '0';
        const QByteArray kept = keep > 0 ? stripLeadingZeros(mantissa.left(keep)) : QByteArrayLiteral("0");
        micro.digits = roundingDigit >= '5' ? addMagnitude(kept, 1) : kept;
    }
    if (micro.digits == "0")
        micro.negative = false;
    micro.digits.append('0');
    return micro;
}

QString formatMillionths(const BigDecimal& value) {
    QByteArray digits = value.digits;
    if (digits.size() < 7)
        digits.prepend(QByteArray(7 - digits.size(), '0'));
    const bool zero = stripLeadingZeros(digits) == "0";
    QByteArray text = (value.negative && !zero ? QByteArrayLiteral("-") : QByteArray()) +
                      digits.left(digits.size() - 6) + '.' + digits.right(6);
    return QString::fromLatin1(text);
}

} // namespace

bool positionQualifies(const QString& position) {
    return position.contains(QStringLiteral(",2"));
}

std::optional<QString> correctedCoordinate(const QString& piece, qint64 correctionTenMillionths) {
    const auto value = readTenMillionths(piece);
    if (!value)
        return std::nullopt;
    return formatMillionths(roundOffLastDigit(plus(*value, correctionTenMillionths)));
}

Coordinates coordinatesFromPosition(const QString& position) {
    QString text = position.toLower();
    text.remove(QLatin1Char('g'));
    const QStringList pieces = text.split(QLatin1Char(','));
    Coordinates result;
    result.jing = correctedCoordinate(pieces.at(0), longitudeCorrection);
    if (pieces.size() > 1)
        result.wei = correctedCoordinate(pieces.at(1), latitudeCorrection);
    return result;
}
