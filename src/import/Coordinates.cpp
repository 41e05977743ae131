// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/Coordinates.h"

#include "common/InlineCopy.h"

#include <QByteArray>
#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>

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

// A piece read as a plain decimal number: [sign] digits [. digits] [e [sign] digits], nothing else.
struct Decimal {
    bool negative = false;
    QByteArray digits; // significant digits, at most 15, no leading zeros; empty for zero
    int exponent = 0;  // value = digits × 10^exponent
};

std::optional<Decimal> readDecimal(QStringView text) {
    Decimal d;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        d.negative = text[i++] == u'-';
    QByteArray all;
    int pointShift = 0;
    bool point = false;
    bool anyDigit = false;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            anyDigit = true;
            if (!all.isEmpty() || c != u'0')
                all.append(char(c));
            if (point)
                --pointShift;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    qint64 exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            negativeExponent = text[i++] == u'-';
        const qsizetype first = i;
        for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i)
            exponent = qMin<qint64>(exponent * 10 + (text[i].unicode() - u'0'), 100000);
        if (i == first)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;
    // Zeros lost at the front still count for the exponent of a fraction like 0.000123: the point shift already
    // holds them, since every fraction digit moved it.
    exponent += pointShift;
    if (all.size() > 15) {
        // Only fifteen significant digits are taken, the rest rounded off half away from zero.
        const bool up = all.at(15) >= '5';
        exponent += all.size() - 15;
        all.truncate(15);
        if (up) {
            all = addMagnitude(all, 1);
            if (all.size() > 15) {
                all.chop(1);
                ++exponent;
            }
        }
    }
    while (!all.isEmpty() && all.endsWith('0')) {
        all.chop(1);
        ++exponent;
    }
    // Beyond what a double holds it is no number the way the bureau's texts are read.
    if (!all.isEmpty() && exponent + all.size() > 308)
        return std::nullopt;
    d.digits = all;
    d.exponent = static_cast<int>(qBound(qint64(-100000), exponent, qint64(100000)));
    if (d.digits.isEmpty())
        d.negative = false;
    return d;
}

// The number the piece spells, in units of 1e-7 and already rounded to whole millionths.
std::optional<BigDecimal> readTenMillionths(const std::optional<Decimal>& decimal) {
    if (!decimal)
        return std::nullopt;
    BigDecimal micro;
    micro.negative = decimal->negative;
    // value in millionths = digits × 10^(exponent + 6)
    const int shift = decimal->exponent + 6;
    const QByteArray& mantissa = decimal->digits;
    if (mantissa.isEmpty()) {
        micro.digits = QByteArrayLiteral("0");
    } else if (shift >= 0) {
        micro.digits = mantissa + QByteArray(shift, '0');
    } else {
        const qsizetype keep = mantissa.size() + shift;
        const char roundingDigit = keep >= 0 ? mantissa.at(keep) : '0';
        const QByteArray kept = keep > 0 ? mantissa.left(keep) : QByteArrayLiteral("0");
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

// A number small enough for 64-bit integers: value in millionths = mantissa × 10^shift, the mantissa of at most
// 17 digits. The digit strings above are exact for any number, but cost a dozen allocations per coordinate; every
// real position text holds a few integer digits and six or so decimals, and takes this shortcut instead.
struct SmallDecimal {
    bool negative = false;
    qint64 mantissa = 0;
    qsizetype digits = 0; // in the mantissa, without leading zeros
    int shift = 0;
};

std::optional<SmallDecimal> smallOf(const Decimal& decimal) {
    const int shift = decimal.exponent + 6;
    if (decimal.digits.size() + qMax(shift, 0) > 17)
        return std::nullopt;
    SmallDecimal small{decimal.negative, 0, decimal.digits.size(), shift};
    for (const char digit : decimal.digits)
        small.mantissa = small.mantissa * 10 + (digit - '0');
    return small;
}

// A piece of the plain form, [sign] digits [. digits] with at most 15 significant digits, read straight from the
// text. Nothing for any other piece, which the general reader then takes (it decides what is no number).
std::optional<SmallDecimal> readPlainSmall(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    SmallDecimal small;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        small.negative = text[i++] == u'-';
    bool point = false;
    bool anyDigit = false;
    int fractionDigits = 0; // a fraction longer than any position holds is left to the general reader
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            anyDigit = true;
            if (small.digits > 0 || c != u'0') {
                if (++small.digits > 15)
                    return std::nullopt;
                small.mantissa = small.mantissa * 10 + (c - u'0');
            }
            if (point && ++fractionDigits > 6 + 17)
                return std::nullopt;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    small.shift = 6 - fractionDigits;
    if (small.digits + qMax(small.shift, 0) > 17)
        return std::nullopt;
    return small;
}

// Written into the text in hand, whose memory a large import then takes again for every row rather than allocate two
// texts a row.
void correctedSmall(const SmallDecimal& decimal, qint64 correctionTenMillionths, std::optional<QString>& out) {
    const int shift = decimal.shift;
    qint64 millionths = decimal.mantissa;
    if (shift >= 0) {
        for (int i = 0; i < shift; ++i)
            millionths *= 10;
    } else if (-shift > decimal.digits) {
        millionths = 0; // below half a millionth: every digit is beyond the sixth decimal and the first is 0
    } else {
        qint64 divisor = 1;
        for (int i = 0; i < -shift; ++i)
            divisor *= 10;
        millionths = (decimal.mantissa + divisor / 2) / divisor; // half away from zero on the magnitude
    }
    const qint64 tenMillionths = (decimal.negative ? -millionths : millionths) * 10 + correctionTenMillionths;
    const qint64 magnitude = ((tenMillionths < 0 ? -tenMillionths : tenMillionths) + 5) / 10;
    // Written from the right: six decimals, the point, then at least one whole digit and the sign.
    char text[32];
    char* p = text + sizeof text;
    qint64 rest = magnitude;
    for (int i = 0; i < 6; ++i, rest /= 10)
        *--p = char('0' + rest % 10);
    *--p = '.';
    do {
        *--p = char('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (tenMillionths < 0 && magnitude != 0)
        *--p = '-';
    if (!out)
        out.emplace();
    out->resize(text + sizeof text - p);
    std::copy(p, text + sizeof text, reinterpret_cast<char16_t*>(out->data()));
}

// The piece rounded and corrected, or nothing when it is no number. The correction is applied in units of 1e-7,
// so the latitude's seven-decimal correction stays exact.
void correctedCoordinate(QStringView piece, qint64 correctionTenMillionths, std::optional<QString>& out) {
    const QStringView text = piece.trimmed();
    if (const auto plain = readPlainSmall(text)) {
        correctedSmall(*plain, correctionTenMillionths, out);
    } else if (const auto decimal = readDecimal(text); !decimal) {
        out.reset();
    } else if (const auto small = smallOf(*decimal)) {
        correctedSmall(*small, correctionTenMillionths, out);
    } else {
        out = formatMillionths(roundOffLastDigit(plus(*readTenMillionths(*decimal), correctionTenMillionths)));
    }
}

// The first comma from `from` on, or -1. A plain loop: QStringView's search went through the library's general one,
// which for a text this short cost more than the rest of reading it.
qsizetype commaAt(QStringView text, qsizetype from = 0) {
    const char16_t* const begin = text.utf16();
    const char16_t* const end = begin + text.size();
    const char16_t* const found = std::find(begin + from, end, u',');
    return found == end ? -1 : found - begin;
}

} // namespace

bool Position::positionQualifies(QStringView position) {
    for (qsizetype at = commaAt(position); at >= 0 && at + 1 < position.size(); at = commaAt(position, at + 1))
        if (position[at + 1] == u'2')
            return true;
    return false;
}

Coordinates Position::coordinatesFromPosition(QStringView position) {
    Coordinates result;
    coordinatesFromPosition(position, &result);
    return result;
}

void Position::coordinatesFromPosition(QStringView position, Coordinates* into) {
    // Most texts hold nothing to lower-case or drop ("110.4,21.2"): they are read where they stand. The usual other
    // case, ASCII with a G or g in it, is cleaned on the stack, in the same pass that looks for what to clean.
    QVarLengthArray<char16_t, 64> asciiCleaned;
    QString cleaned;
    QStringView text = position;
    const qsizetype n = position.size();
    qsizetype i = 0;
    while (i < n && position[i].unicode() < 0x80 && position[i] != u'g' &&
           !(position[i] >= u'A' && position[i] <= u'Z'))
        ++i;
    if (i < n) {
        asciiCleaned.resize(i);
        copyInline(asciiCleaned.data(), position.utf16(), size_t(i) * sizeof(char16_t));
        for (; i < n && position[i].unicode() < 0x80; ++i) {
            const char16_t c = position[i].unicode();
            const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
            if (lower != u'g')
                asciiCleaned.append(lower);
        }
        if (i < n) {
            cleaned = position.toString().toLower();
            cleaned.remove(QLatin1Char('g'));
            text = cleaned;
        } else {
            text = QStringView(asciiCleaned.data(), asciiCleaned.size());
        }
    }
    const qsizetype comma = commaAt(text);
    correctedCoordinate(comma < 0 ? text : text.left(comma), longitudeCorrection, into->longitude);
    if (comma >= 0) {
        const QStringView rest = text.mid(comma + 1);
        const qsizetype next = commaAt(rest);
        correctedCoordinate(next < 0 ? rest : rest.left(next), latitudeCorrection, into->latitude);
    } else {
        into->latitude.reset();
    }
}
