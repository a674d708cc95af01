/*
 * Turns a face's input into a store request and keeps the last picture between frames. A paint
 * first lets holdResize() decide whether the request must wait, then takes a cache hit, a nearby
 * cached size or a background load, and ends in the fade or the placeholder. Late answers are
 * matched by key and late timers by generation, and both check m_alive because they can outlive
 * the object. In a band paint() goes to a const path instead, which changes no member and reports
 * a miss where one would have to change.
 */
#include "media/DiskImage.h"

#include "media/BandReads.h"
#include "media/PaintBands.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QTimer>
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
    // Fill takes the larger ratio and fit the smaller. A 400 by 200 image in a 100 by 100
    // rectangle has ratios 0.25 and 0.5: filled it is 200 by 100, centred 50 outside each side and
    // clipped; fitted it is 100 by 50.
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

std::optional<ImageStore::Request> DiskImage::request(const Input& input, QSizeF measured)
{
    const QSizeF size = input.box.value_or(measured);
    // Written as !(x > 0) so that a NaN size is refused along with zero and negative ones; the
    // division for the density below relies on it.
    if (!input.url || !(size.width() > 0) || !(size.height() > 0)) return std::nullopt;
    ImageStore::Request request;
    request.url = *input.url;
    request.original = input.original;
    request.box = size;
    request.version = ImageStore::shared().versionKey(*input.url, input.original);
    // A count of 3 adds "#3". The changed version also keeps holdResize() from taking a thumbnail
    // made again for a mere resize, so it is asked for without a rest.
    if (input.redrawn != 0) request.version += u'#' + QString::number(input.redrawn);
    // Pixels per unit of the longer side: 512 pixels for a 256 by 128 box give 2 before the bucket
    // is chosen.
    request.density = ImageStore::sizeBucket(input.pixels / std::max(size.width(), size.height()));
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

bool DiskImage::holdResize(const Input& input, const std::optional<ImageStore::Request>& wanted, bool kept,
                           const CardEnv& env)
{
    // A repaint with the same request gets the standing answer. Starting over here would restart
    // the rest with each repaint.
    if (wanted == m_lastWanted) return m_held;
    const std::optional<ImageStore::Request> before = std::exchange(m_lastWanted, wanted);
    // Raised for every changed request, resize or not, so that a timer started for an earlier one
    // finds another number and does nothing.
    const int generation = ++m_resizing;
    // Only a self-measured size waits, and only while a picture of the same file and version is
    // there to scale meanwhile. A given box, a first picture or a new version is asked for at
    // once.
    const bool resized = !input.box && kept && before && wanted && before->url == wanted->url &&
                         before->original == wanted->original && before->version == wanted->version;
    m_held = resized;
    if (resized) {
        // Sizes arriving during a live resize void each other; the last one
        // is asked for once it has rested.
        std::weak_ptr<bool> alive = m_alive;
        QTimer::singleShot(std::chrono::milliseconds(qRound(restSeconds * 1000)), [this, alive, generation, env] {
            if (alive.expired() || m_resizing != generation) return;
            // Cleared before the repaint, which brings the same request, gets false from
            // holdResize() and so may ask the store.
            m_held = false;
            env.changedNow();
        });
    }
    return m_held;
}

bool DiskImage::paint(QPainter& painter, const QRectF& rect, const Input& input, const CardEnv& env)
{
    // Open for the whole paint, so that the version lookup in request() falls under it too.
    const BandReads reads;
    if (reads.inBand()) return paintInBand(painter, rect, input);
    if (!input.url) {
        // Everything tied to the former file goes: with m_asked empty a load still under way is
        // dropped when it answers, and the raised generation voids a resting timer.
        m_image = QImage();
        m_showing.clear();
        m_drawnFrom.clear();
        m_asked.clear();
        m_fadeFrom.reset();
        m_lastWanted.reset();
        m_held = false;
        ++m_resizing;
        if (input.placeholder) input.placeholder(painter, rect);
        return false;
    }
    QStringList sources{*input.url};
    if (input.original) sources.append(input.original->url);
    // A picture counts as this file's when it was drawn from the file or from its original,
    // whatever its size.
    const auto keeps = [this](const QStringList& from) {
        if (m_image.isNull()) return false;
        for (const QString& source : from)
            if (m_drawnFrom.contains(source)) return true;
        return false;
    };
    const std::optional<ImageStore::Request> wanted = request(input, rect.size());
    const bool held = holdResize(input, wanted, keeps(sources), env);
    if (wanted) {
        ImageStore& store = ImageStore::shared();
        const QString key = wanted->key();
        if (key != m_showing) {
            if (std::optional<QImage> hit = store.cache().image(store.cacheKey(*wanted))) {
                if (held) {
                    // Drawn as it is; the resting size takes it once it is asked for.
                    draw(painter, rect, *hit, input.fill, input.alignment);
                    return true;
                }
                m_image = *hit;
                m_showing = key;
                m_drawnFrom = sources;
                m_fadeFrom.reset();
            } else {
                if (!keeps(sources)) {
                    // Another file: its picture never stands in, a nearby size of this one does.
                    m_image = store.nearestCached(*wanted).value_or(QImage());
                    m_drawnFrom = m_image.isNull() ? QStringList() : sources;
                    m_fadeFrom.reset();
                }
                // The key is noted before asking, so that repaints during the load do not ask
                // again. It stays after a failed load too, so the same key is not asked for again
                // until another key or an empty input has come between.
                if (!held && m_asked != key) {
                    m_asked = key;
                    std::weak_ptr<bool> alive = m_alive;
                    store.requestImage(*wanted, m_token,
                                       [this, alive, key, sources, env, keeps](const std::optional<QImage>& image) {
                                           if (alive.expired() || m_asked != key) return;
                                           // Read before m_image is replaced, since afterwards it
                                           // would be true for the new picture. A nearby size
                                           // already on show counts as kept, so the exact size
                                           // then replaces it without a fade; a failed load leaves
                                           // a kept picture standing.
                                           const bool kept = keeps(sources);
                                           if (image) {
                                               // Only a first picture fades in; a new size of the
                                               // one shown takes its place as it is.
                                               if (!kept && env.fades()) m_fadeFrom = env.now();
                                               m_image = *image;
                                               m_showing = key;
                                               m_drawnFrom = sources;
                                           } else if (!kept) {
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
    if (!keeps(sources)) {
        if (input.placeholder) input.placeholder(painter, rect);
        return false;
    }
    drawFading(painter, rect, input, env);
    return true;
}

void DiskImage::drawFading(QPainter& painter, const QRectF& rect, const Input& input, const CardEnv& env)
{
    // Without a fade the elapsed time is set to the full length, which takes the plain path. A
    // negative time, from a clock that went back, ends the fade as well.
    const double elapsed = m_fadeFrom ? env.now() - *m_fadeFrom : fadeSeconds;
    if (elapsed >= fadeSeconds || elapsed < 0) {
        m_fadeFrom.reset();
        draw(painter, rect, m_image, input.fill, input.alignment);
        return;
    }
    if (input.placeholder) input.placeholder(painter, rect);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Rises fast and settles slowly: halfway, at 0.075 seconds, the opacity is already about 0.96.
    // It multiplies the painter's own opacity, so a face drawn half transparent stays so.
    curve.addCubicBezierSegment(QPointF(0.22, 1), QPointF(0.36, 1), QPointF(1, 1));
    painter.save();
    painter.setOpacity(painter.opacity() * curve.valueForProgress(elapsed / fadeSeconds));
    draw(painter, rect, m_image, input.fill, input.alignment);
    painter.restore();
    // One timer at a time, however often the face is painted within those 16 milliseconds; each
    // frame of the fade starts the next.
    if (m_framePending) return;
    m_framePending = true;
    std::weak_ptr<bool> alive = m_alive;
    QTimer::singleShot(std::chrono::milliseconds(16), [this, alive, env] {
        if (alive.expired()) return;
        m_framePending = false;
        env.changedNow();
    });
}

bool DiskImage::paintInBand(QPainter& painter, const QRectF& rect, const Input& input) const
{
    // Bands of one frame may draw this picture at once: what paint() would
    // change (the picture held, a new request, a cache hit's use, a fade's
    // next frame) is a miss, and what it would draw unchanged is drawn.
    if (!input.url) {
        if (!m_image.isNull() || !m_showing.isEmpty() || !m_drawnFrom.isEmpty() || !m_asked.isEmpty())
            PaintBands::missed();
        if (input.placeholder) input.placeholder(painter, rect);
        return false;
    }
    const bool kept = !m_image.isNull() && (m_drawnFrom.contains(*input.url) ||
                                            (input.original && m_drawnFrom.contains(input.original->url)));
    const std::optional<ImageStore::Request> wanted = request(input, rect.size());
    // A request other than the last one would need holdResize() to record it, and a running fade
    // needs its next frame scheduled; both change members.
    if (wanted != m_lastWanted || (kept && m_fadeFrom)) {
        PaintBands::missed();
        return false;
    }
    if (wanted) {
        ImageStore& store = ImageStore::shared();
        const QString key = wanted->key();
        // Under another key the kept picture may still be drawn while a resize rests or the new
        // size is already asked for. Once the cache holds that size, paint() has to take it, so
        // the band misses.
        if (key != m_showing &&
            (!kept || (!m_held && m_asked != key) || store.cache().contains(store.cacheKey(*wanted)))) {
            PaintBands::missed();
            return false;
        }
    }
    if (!kept) {
        if (input.placeholder) input.placeholder(painter, rect);
        return false;
    }
    draw(painter, rect, m_image, input.fill, input.alignment);
    return true;
}

} // namespace corbelia
