// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/GlobalKey.h"
#include "platform/none/NoGlobalKey.h"
#include "platform/win/WinGlobalKey.h"

#include <QGuiApplication>

// A Windows hot key on the Windows platform plugin; none on any other Qt was started on (offscreen).
std::unique_ptr<GlobalKey> GlobalKey::forThisDesktop() {
    if (QGuiApplication::platformName() == QLatin1String("windows"))
        return std::make_unique<WinGlobalKey>(defaultKey());
    return std::make_unique<NoGlobalKey>();
}
