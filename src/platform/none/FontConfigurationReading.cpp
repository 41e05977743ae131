// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FontConfiguration.h"

// Qt reads no font configuration of the desktop's here: nothing to read ahead.
FontConfigurationReader::Read FontConfigurationReader::desktopReading() {
    return nullptr;
}
