#include "viewers/DocPictures.h"

#include "pages/DocPicture.h"

#include <QBuffer>
#include <QCache>
#include <QCryptographicHash>
#include <QImageReader>

namespace corbelia {

QImage DocPictures::image(const DocPicture& picture)
{
    if (!picture.data)
        return {};
    // Bitmaps are counted in KiB so that the cost fits QCache's int.
    static QCache<QByteArray, QImage> cache(int(costLimit / 1024));
    const QByteArray key = QCryptographicHash::hash(*picture.data, QCryptographicHash::Sha1);
    if (QImage* cached = cache.object(key))
        return *cached;
    QBuffer buffer;
    buffer.setData(*picture.data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid()) {
        const double side = 2800;
        const double longest = std::max(size.width(), size.height());
        if (longest > side)
            reader.setScaledSize((QSizeF(size) * (side / longest)).toSize());
    }
    QImage decoded = reader.read();
    if (decoded.isNull())
        return {};
    const int cost = std::max(1, int(qint64(decoded.bytesPerLine()) * decoded.height() / 1024));
    cache.insert(key, new QImage(decoded), cost);
    return decoded;
}

} // namespace corbelia
