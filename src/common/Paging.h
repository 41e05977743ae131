// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

// The window shows ten users to a page.
constexpr int slotsPerPage = 10;
// The page box holds a 16-bit page number: users past the last page it can name are stored but never shown.
constexpr qint64 maxReachableUsers = qint64{32767} * slotsPerPage;
