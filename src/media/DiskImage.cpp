#include "media/DiskImage.h"

#include "media/BandReads.h"
#include "media/PaintBands.h"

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

DiskImage::~DiskImage()
{
    ImageStore::shared().cancelImage(m_token);
}

std::optional<ImageStore::Request> DiskImage::request(const Input& input)
{
    if (!input.url || !(input.box.width() > 0) || !(input.box.height() > 0)) return std::nullopt;
    ImageStore::Request request;
    request.url = *input.url;
    request.original = input.original;
    request.box = input.box;
    request.version = ImageStore::shared().versionKey(*input.url, input.original);
    if (input.redrawn != 0) request.version += u'#' + QString::number(input.redrawn);
    request.density = ImageStore::sizeBucket(input.pixels / std::max(input.box.width(), input.box.height()));
    request.fill = input.fill;
    const Qt::Alignment across = input.alignment & Qt::AlignHorizontal_Mask;
    const Qt::Alignment down = input.alignment & Qt::AlignVertical_Mask;
    request.anchor = QPointF(across == Qt::AlignLeft    ? 0
                             : across == Qt::AlignRight ? 1
                                                        : 0.5,
                             down == Qt::AlignTop      ? 0
                             : down == Qt::AlignBottom ? 1
                                                       : 0.5);
    return request;
}

bool DiskImage::paint(QPainter& painter, const QRectF& rect, const Input& input, const CardEnv& env)
{
    const BandReads reads;
    if (reads.inBand()) return paintInBand(painter, rect, input);
    if (!input.url) {
        m_image = QImage();
        m_showing.clear();
        m_drawnFrom.clear();
        m_asked.clear();
        return false;
    }
    QStringList sources{*input.url};
    if (input.original) sources.append(input.original->url);
    const auto kept = [&] {
        for (const QString& source : sources)
            if (m_drawnFrom.contains(source)) return true;
        return false;
    };
    if (const std::optional<ImageStore::Request> wanted = request(input)) {
        ImageStore& store = ImageStore::shared();
        const QString key = wanted->key();
        if (key != m_showing) {
            if (std::optional<QImage> hit = store.cache().image(store.cacheKey(*wanted))) {
                m_image = *hit;
                m_showing = key;
                m_drawnFrom = sources;
            } else {
                if (!kept()) {
                    // Another file: its picture never stands in, a nearby size of this one does.
                    m_image = store.nearestCached(*wanted).value_or(QImage());
                    m_drawnFrom = m_image.isNull() ? QStringList() : sources;
                }
                if (m_asked != key) {
                    m_asked = key;
                    std::weak_ptr<bool> alive = m_alive;
                    store.requestImage(*wanted, m_token,
                                       [this, alive, key, sources, env](const std::optional<QImage>& image) {
                                           if (alive.expired() || m_asked != key) return;
                                           if (image) {
                                               m_image = *image;
                                               m_showing = key;
                                               m_drawnFrom = sources;
                                           } else if (m_image.isNull() || !m_drawnFrom.contains(sources.first())) {
                                               m_image = QImage();
                                               m_showing.clear();
                                               m_drawnFrom.clear();
                                           }
                                           env.changedNow();
                                       });
                }
            }
        }
    }
    if (m_image.isNull() || !kept()) return false;
    draw(painter, rect, m_image, input.fill, input.alignment);
    return true;
}

bool DiskImage::paintInBand(QPainter& painter, const QRectF& rect, const Input& input) const
{
    // Bands of one frame may draw this picture at once: what paint() would
    // change (the picture held, a new request, a cache hit's use) is a miss,
    // and what it would draw unchanged is drawn.
    if (!input.url) {
        if (!m_image.isNull() || !m_showing.isEmpty() || !m_drawnFrom.isEmpty() || !m_asked.isEmpty())
            PaintBands::missed();
        return false;
    }
    const bool kept = m_drawnFrom.contains(*input.url) || (input.original && m_drawnFrom.contains(input.original->url));
    if (const std::optional<ImageStore::Request> wanted = request(input)) {
        ImageStore& store = ImageStore::shared();
        const QString key = wanted->key();
        if (key != m_showing && (!kept || m_asked != key || store.cache().contains(store.cacheKey(*wanted)))) {
            PaintBands::missed();
            return false;
        }
    }
    if (m_image.isNull() || !kept) return false;
    draw(painter, rect, m_image, input.fill, input.alignment);
    return true;
}

} // namespace corbelia
