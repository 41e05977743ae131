// SPDX-License-Identifier: GPL-3.0-or-later

// The settings dialog's boxes take whatever the operator types or pastes.
#include "view/DelaySettings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany), QLocale()}) {
        for (const bool ticked : {true, false}) {
            const auto delay = DelaySettings::submitted(text, ticked, locale);
            // Every text the check accepts converts, and every delay fits and can be negated.
            if (delay.has_value() != DelaySettings::isNumeric(text, locale))
                __builtin_trap();
            if (delay && (*delay < -32767 || *delay > 32767))
                __builtin_trap();
            if (!delay)
                continue;
            // What the dialog then shows submits to the same delay.
            const DelaySettings::Shown shown = DelaySettings::shown(*delay);
            if (DelaySettings::submitted(shown.text, shown.ticked, QLocale::c()) != delay)
                __builtin_trap();
        }
    }
    return 0;
}
