// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own pictures. The two large ones are kept as bare pixels in the layout a QImage uses, so that
// showing them decodes nothing and loads no image plugin at start-up; the icon is a PNG, which QtGui reads itself.
namespace Pictures {

QPixmap background();
QPixmap stopwatch();
QIcon windowIcon();

} // namespace Pictures
