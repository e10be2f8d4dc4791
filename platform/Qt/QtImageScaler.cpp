/*
 * Tries UIJPEGImageScaler first and falls back to Qt's readers for whatever that returns nothing
 * for. The fallback checks the size the reader reports before it decodes, shrinks the picture,
 * paints it on white and encodes it as JPEG. Failure at any step gives nothing.
 */
#include "Qt/QtImageScaler.h"

#include <algorithm>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>

std::optional<NSData> QtImageScaler::scaledJPEG(const NSData& image, int maxSide, int quality) {
    if (auto jpeg = UIJPEGImageScaler().scaledJPEG(image, maxSide, quality))
        return jpeg;
    if (maxSide < 1 || quality < 1 || quality > 100)
        return std::nullopt;
    // Wraps the bytes without copying them, so image must stay alive until reading is done.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(image.bytes()),
                                               static_cast<qsizetype>(image.length()));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Multiplied as long long: 70000 x 70000 is 4,900,000,000, too much for a 32-bit int.
    if (!size.isValid() ||
        static_cast<long long>(size.width()) * size.height() > UIJPEGImageScaler::kMaxPixels) {
        return std::nullopt;
    }
    QImage decoded = reader.read();
    if (decoded.isNull())
        return std::nullopt;
    // Only ever shrinks: with maxSide 1000, 4000 x 3000 becomes 1000 x 750.
    if (std::max(decoded.width(), decoded.height()) > maxSide)
        decoded = decoded.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A JPEG has no transparency: what was transparent shows white, as on a page.
    QImage flat(decoded.size(), QImage::Format_RGB888);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, decoded);
    }
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    if (!flat.save(&out, "JPEG", quality))
        return std::nullopt;
    return NSData(encoded.constData(), static_cast<size_t>(encoded.size()));
}
