// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/GlobalKey.h"
#include "platform/none/NoGlobalKey.h"
#include "platform/x11/X11GlobalKey.h"

#include <QGuiApplication>

// An X11 key grab under xcb (XWayland included); none on any other platform Qt was started on.
std::unique_ptr<GlobalKey> GlobalKey::forThisDesktop() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto key = X11GlobalKey::create(defaultKey()))
            return key;
    }
    return std::make_unique<NoGlobalKey>();
}
