// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/GlobalKey.h"

// GlobalKey::forThisDesktop() is in the folder of the desktop the build was made for: x11/ or none/.

QKeySequence GlobalKey::defaultKey() {
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N);
}
