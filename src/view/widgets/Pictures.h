#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own pictures. They are kept in formats that QtGui reads by itself (BMP, PNG) and are read with
// their format named, so that showing them loads no image plugin and decodes no JPEG at start-up.
namespace Pictures {

QPixmap background();
QPixmap stopwatch();
QIcon windowIcon();

} // namespace Pictures
