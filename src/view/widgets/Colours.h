// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>

// The window's colours, given as the old &H00BBGGRR values.
namespace Colours {

inline const QColor white{0xFF, 0xFF, 0xFF};     // &H00FFFFFF: behind user numbers and names
inline const QColor lightGrey{0xE0, 0xE0, 0xE0}; // &H00E0E0E0: behind coordinates, and the window
inline const QColor paleGreen{0xC0, 0xFF, 0xC0}; // &H00C0FFC0: the field copied last

} // namespace Colours
