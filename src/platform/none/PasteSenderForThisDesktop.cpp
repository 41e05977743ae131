// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/Texts.h"
#include "platform/PasteSender.h"
#include "platform/none/NoPasteSender.h"

// Built without XTest: the item says the desktop can't paste for us.
std::unique_ptr<PasteSender> PasteSender::forThisDesktop() {
    return std::make_unique<NoPasteSender>(Texts::pasteNotOnThisDesktop);
}
