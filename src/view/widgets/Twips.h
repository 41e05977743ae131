// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRect>

// The windows were laid out in twips, as left, top, width, height; 15 twips make one device-independent pixel.
constexpr QRect twips(int left, int top, int width, int height) {
    return {left / 15, top / 15, width / 15, height / 15};
}
