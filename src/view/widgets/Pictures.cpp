#include "view/widgets/Pictures.h"

#include <QImageReader>

// The pictures are compiled into the static gui library, whose resources a program must register by hand.
static void registerPictures() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

QPixmap read(const QString& path, const QByteArray& format) {
    registerPictures();
    QImageReader reader(path, format);
    // With detection on, the reader loads every installed image plugin to ask whether one claims the format
    // before it turns to its own reader.
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace

namespace Pictures {

QPixmap background() {
    return read(QStringLiteral(":/background.bmp"), QByteArrayLiteral("bmp"));
}

QPixmap stopwatch() {
    return read(QStringLiteral(":/stopwatch.bmp"), QByteArrayLiteral("bmp"));
}

QIcon windowIcon() {
    return QIcon(read(QStringLiteral(":/icon.png"), QByteArrayLiteral("png")));
}

} // namespace Pictures
