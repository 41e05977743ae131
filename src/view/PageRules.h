// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "common/Paging.h"
#include "store/LocalStore.h"

#include <QLocale>
#include <QString>
#include <optional>

// How the page box's text becomes a page, and how a stored user becomes the texts of one slot.

namespace PageRules {

// Blanks around, an optional sign, digits with an optional fraction (in the user's decimal separator), a fraction
// rounded half to even; nullopt when the text is no such number or leaves the 16-bit range.
std::optional<qint16> readPageNumber(const QString& text, const QLocale& locale = QLocale());

// Index of the first user shown for the page box's text: pages below 1, and text that is no page, show the first ten.
qint64 firstIndexOfPage(const QString& pageText, const QLocale& locale = QLocale());

// The page the paging buttons move to, or nullopt when they do nothing. A box without a number counts as page 1.
std::optional<qint16> previousPage(const QString& pageText, const QLocale& locale = QLocale());
std::optional<qint16> nextPage(const QString& pageText, const QLocale& locale = QLocale());

QString counterText(qint64 users);

} // namespace PageRules

struct SlotTexts {
    QString userNumber;
    QString userNumberTip; // the asset number
    QString name;
    QString nameTip; // the whole name and the address
    QString longitude;
    QString latitude;
};

namespace PageRules {
SlotTexts slotTexts(const Customer& user);
} // namespace PageRules
