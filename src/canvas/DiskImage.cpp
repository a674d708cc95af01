/*
 * Draws a file's picture from the shared picture store and holds on to the last image it got.
 * paint() builds a request, compares its key with the held one, takes a cached picture or asks for
 * a load, then passes the held image to draw(). A load that ends later fills the same held image
 * and calls back through the card environment.
 */
#include "canvas/DiskImage.h"

#include <QDateTime>
#include <QPainter>
#include <algorithm>

namespace corbelia {

double CardEnv::now() const
{
    if (clock) return clock();
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

void DiskImage::draw(QPainter& painter, const QRectF& rect, const QImage& image, bool fill, Qt::Alignment alignment)
{
    if (image.isNull() || rect.isEmpty()) return;
    const QSizeF source = image.size();
    // A 200 by 100 image in a 100 by 100 box gets scale 1 when filling, so the clip cuts 100 off
    // its width, and 0.5 when fitting, shown 100 by 50.
    const double scale = fill ? std::max(rect.width() / source.width(), rect.height() / source.height())
                              : std::min(rect.width() / source.width(), rect.height() / source.height());
    const QSizeF shown = source * scale;
    double x = rect.left() + (rect.width() - shown.width()) / 2;
    double y = rect.top() + (rect.height() - shown.height()) / 2;
    if (alignment & Qt::AlignTop) y = rect.top();
    if (alignment & Qt::AlignBottom) y = rect.bottom() - shown.height();
    if (alignment & Qt::AlignLeft) x = rect.left();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (fill) painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawImage(QRectF(QPointF(x, y), shown), image);
    painter.restore();
}

bool DiskImage::paint(QPainter& painter, const QRectF& rect, const Input& input, const CardEnv& env)
{
    if (!input.url) return false;
    ImageStore::PictureRequest request{*input.url, input.pixels, input.box, input.fill, input.original,
                                       input.redrawn};
    const QString key = request.key();
    if (key != m_key) {
        // A new density keeps the old picture until the new one is ready;
        // another file does not.
        if (!m_key.startsWith(request.path + QLatin1Char('|'))) m_image = QImage();
        m_key = key;
        // One load per key: a load that answers with a null image is not asked for again until the
        // key changes.
        m_asked = false;
    }
    if (std::optional<QImage> cached = ImageStore::shared().cachedPicture(request)) {
        m_image = *cached;
    } else if (!m_asked) {
        m_asked = true;
        std::weak_ptr<bool> alive = m_alive;
        ImageStore::shared().loadPicture(request, [this, alive, key, env](const QImage& image) {
            // The expiry test comes first because reading m_key needs this object alive; an answer
            // for an earlier key is dropped.
            if (alive.expired() || key != m_key) return;
            if (!image.isNull()) m_image = image;
            env.changedNow();
        });
    }
    if (m_image.isNull()) return false;
    draw(painter, rect, m_image, input.fill, input.alignment);
    return true;
}

} // namespace corbelia
