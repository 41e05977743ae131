// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/GlobalKey.h"
#include "platform/none/NoGlobalKey.h"

// Built without a key grab for any desktop: the menu shows the global key as not supported here.
std::unique_ptr<GlobalKey> GlobalKey::forThisDesktop() {
    return std::make_unique<NoGlobalKey>();
}
