// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

// fontconfig keeps the configuration it reads first for the whole process, so Qt's own FcInit() later finds it read.
// Should reading fail here, Qt's call tries again and reports as it always does.
FontConfigurationReader::Read FontConfigurationReader::desktopReading() {
    return [] { FcInit(); };
}
