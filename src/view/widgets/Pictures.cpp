// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/widgets/Pictures.h"

#include <QImageReader>
#include <QResource>

// The pictures are compiled into the static gui library, whose resources a program must register by hand.
static void registerPictures() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

// A picture stored as rows of blue, green, red and 255, top row first (ImageMagick's BGRA), uncompressed in the
// executable: on a little-endian machine that is QImage::Format_RGB32 as it lies in memory, so the image is the
// stored bytes themselves, with nothing decoded or copied.
QImage bgraImage(const uchar* data, QSize size) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return QImage(data, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32);
#else
    return QImage(data, size.width(), size.height(), size.width() * 4, QImage::Format_RGBA8888).rgbSwapped();
#endif
}

QPixmap bgra(const QString& path, QSize size) {
    registerPictures();
    const QResource resource(path);
    const qsizetype bytes = qsizetype(size.width()) * size.height() * 4;
    if (resource.compressionAlgorithm() != QResource::NoCompression) {
        // Were rcc ever to compress it, its bytes would have to be unpacked and copied: right still, only slower.
        const QByteArray data = resource.uncompressedData();
        if (data.size() != bytes)
            return {};
        return QPixmap::fromImage(bgraImage(reinterpret_cast<const uchar*>(data.constData()), size).copy());
    }
    if (!resource.isValid() || resource.size() != bytes)
        return {};
    return QPixmap::fromImage(bgraImage(resource.data(), size));
}

} // namespace

namespace Pictures {

QPixmap background() {
    return bgra(QStringLiteral(":/background.bgra"), {468, 560});
}

QPixmap stopwatch() {
    return bgra(QStringLiteral(":/stopwatch.bgra"), {143, 183});
}

QIcon windowIcon() {
    registerPictures();
    QImageReader reader(QStringLiteral(":/icon.png"), QByteArrayLiteral("png"));
    // With detection on, the reader loads every installed image plugin to ask whether one claims the format
    // before it turns to its own PNG reader.
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

} // namespace Pictures
