// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/Texts.h"
#include "platform/PasteSender.h"
#include "platform/none/NoPasteSender.h"
#include "platform/x11/X11PasteSender.h"

#include <QGuiApplication>

// XTest under xcb (XWayland included); under any other platform Qt was started on, a sender that says why not.
std::unique_ptr<PasteSender> PasteSender::forThisDesktop() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::make_unique<NoPasteSender>(Texts::pasteNotOnThisDesktop);
    if (auto sender = X11PasteSender::create())
        return sender;
    return std::make_unique<NoPasteSender>(Texts::pasteNoXTest);
}
