// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/PageRules.h"

#include "common/Texts.h"

#include <cmath>
#include <limits>

namespace {

constexpr int shownNameLength = 8;

} // namespace

namespace PageRules {

std::optional<qint16> readPageNumber(const QString& text, const QLocale& locale) {
    // Read by hand rather than by a regular expression: the box is read on every page change, and compiling a
    // pattern each time cost more than the rest of the rule.
    const QStringView trimmed = QStringView(text).trimmed();
    qsizetype at = 0;
    const auto digitsFrom = [&](qsizetype from) {
        qsizetype end = from;
        while (end < trimmed.size() && trimmed[end] >= u'0' && trimmed[end] <= u'9')
            ++end;
        return end;
    };
    QStringView sign;
    if (at < trimmed.size() && (trimmed[at] == u'+' || trimmed[at] == u'-'))
        sign = trimmed.mid(at++, 1);
    const qsizetype wholeEnd = digitsFrom(at);
    const QStringView whole = trimmed.mid(at, wholeEnd - at);
    at = wholeEnd;
    QStringView fraction;
    const QString point = locale.decimalPoint();
    if (at < trimmed.size() && !point.isEmpty() && trimmed.mid(at).startsWith(point)) {
        at += point.size();
        const qsizetype fractionEnd = digitsFrom(at);
        fraction = trimmed.mid(at, fractionEnd - at);
        at = fractionEnd;
    }
    if (at != trimmed.size() || (whole.isEmpty() && fraction.isEmpty()))
        return std::nullopt;
    // Parsed from a canonical spelling so that the user's separator never confuses the conversion.
    bool ok = false;
    const QString canonical = sign.toString() + (whole.isEmpty() ? QStringLiteral("0") : whole.toString()) +
                              QStringLiteral(".") + (fraction.isEmpty() ? QStringLiteral("0") : fraction.toString());
    const double value = canonical.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // Halves go to the even neighbour. remainder() is exact and ties to even whatever the rounding mode, so no
    // floating-point environment is read or changed.
    const double rounded = value - std::remainder(value, 1.0);
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(rounded);
}

qint64 firstIndexOfPage(const QString& pageText, const QLocale& locale) {
    const auto page = readPageNumber(pageText, locale);
    if (!page || *page < 1)
        return 0;
    return (static_cast<qint64>(*page) - 1) * slotsPerPage;
}

std::optional<qint16> previousPage(const QString& pageText, const QLocale& locale) {
    const int page = readPageNumber(pageText, locale).value_or(1);
    if (page - 1 < 0)
        return std::nullopt;
    return static_cast<qint16>(page - 1);
}

std::optional<qint16> nextPage(const QString& pageText, const QLocale& locale) {
    const int page = readPageNumber(pageText, locale).value_or(1);
    if (page >= std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(page + 1);
}

QString counterText(qint64 users) {
    if (users < 1)
        return Texts::emptyCounter;
    const qint64 pages = (users + slotsPerPage - 1) / slotsPerPage;
    return QStringLiteral("共") + QString::number(pages) + QStringLiteral("页 ") + QString::number(users) +
           QStringLiteral("条记录");
}

SlotTexts slotTexts(const Customer& user) {
    // A name is cut after 8 UTF-16 units, but never between the halves of a surrogate pair: half a character
    // would reach the clipboard as garbage.
    qsizetype cut = std::min<qsizetype>(shownNameLength, user.name.size());
    if (cut > 0 && cut < user.name.size() && user.name.at(cut - 1).isHighSurrogate())
        --cut;
    QString address = user.address;
    address.remove(QStringLiteral("广东省")).remove(QStringLiteral("Kestrava市"));
    return SlotTexts{user.userNumber, user.assetNumber, user.name.left(cut), user.name + QStringLiteral("-") + address,
                     user.longitude,  user.latitude};
}

} // namespace PageRules
