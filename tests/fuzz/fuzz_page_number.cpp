// SPDX-License-Identifier: GPL-3.0-or-later

// The page box takes whatever the operator types or pastes.
#include "view/PageRules.h"

#include <cstddef>
#include <cstdint>

using namespace PageRules;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto page = readPageNumber(text);
    const qint64 first = firstIndexOfPage(text);
    // The first index is always a real offset into the table, and only a page above 1 moves it.
    if (first < 0 || first > (32767 - 1) * 10 || (first > 0 && (!page || *page <= 1)))
        __builtin_trap();
    if (const auto previous = previousPage(text); previous && *previous < 0)
        __builtin_trap();
    if (const auto next = nextPage(text); next && *next <= readPageNumber(text).value_or(1))
        __builtin_trap();
    const Customer user{text, text, text, text, text, text};
    const SlotTexts slot = slotTexts(user);
    if (slot.name.size() > 8 || (!slot.name.isEmpty() && slot.name.back().isHighSurrogate()))
        __builtin_trap();
    return 0;
}
