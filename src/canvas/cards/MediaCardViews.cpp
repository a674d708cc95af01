/*
 * Paints what a zip archive, a video or a sound file holds inside its card's tile, or the file's
 * glyph while there is nothing to show. A paint first compares the node's identity with the one
 * last loaded; on a change it takes the media cache's answer or starts one background load, then
 * draws whatever result the view holds. An older result therefore stays on show until its
 * successor arrives and asks for a repaint through `env`. A paint inside a band never changes this
 * state: if a load is due, it reports a miss and draws nothing.
 */
#include "canvas/cards/MediaCardViews.h"

#include "media/BandReads.h"
#include "canvas/cards/CardPaint.h"
#include "canvas/cards/FileCardView.h"
#include "media/PaintBands.h"
#include "interface/FileGlyph.h"
#include "interface/Fonts.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "library/Library.h"
#include "platform/DecimalText.h"
#include "platform/MainThread.h"
#include "media/ImageStore.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QThreadPool>

namespace corbelia {

namespace {

const QColor iconGrey = colorFromHex(0x6E6E73);
const QColor accentBlue = colorFromHex(0x0071E3);
const QColor inkBlack = colorFromHex(0x1C1C1E);
const QColor textGrey = colorFromHex(0x48484A);
const QColor hairline(0, 0, 0, qRound(0.07 * 255));

// Names one version of an item, so a new change time makes the views load again. Node "a" changed
// at 12.5 seconds gives "a|" and the decimal text of 12.5. The bar keeps the result from ever
// being empty, and an empty m_loaded can thus stand for "nothing loaded yet".
QString loadIdentity(const Node& node)
{
    return node.id + u'|' + decimalText(node.updatedAt.timeIntervalSince1970());
}

void paintGlyph(QPainter& p, const QRectF& rect, const QString& mime, const QString& title)
{
    // The glyph's box is 32 by 32 whatever the tile's size: a 100 by 60 tile at the origin gets it
    // from (34, 14) to (66, 46). The clip keeps it inside a smaller tile.
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    paintFileGlyph(p, QRectF(rect.center() - QPointF(16, 16), QSizeF(32, 32)), mime, title, 32, iconGrey, false);
    p.restore();
}

// Runs `work` off the main thread (utility) and `then` with its answer on the
// main thread while the view still lives.
template <typename Result> void inBackground(const std::shared_ptr<bool>& alive, std::function<Result()> work,
                                             std::function<void(const Result&)> then)
{
    // Only a weak reference travels with the work, so a waiting load doesn't keep the flag alive.
    // The test stands in the main-thread block, right before `then`, because `then` uses the
    // view's own pointer and the view may go while the work runs.
    std::weak_ptr<bool> living = alive;
    QThreadPool::globalInstance()->start([living, work = std::move(work), then = std::move(then)] {
        Result result = work();
        onMain([living, result, then] {
            if (!living.expired()) then(result);
        });
    });
}

} // namespace

void ZipContentsView::paint(QPainter& p, const QRectF& rect, const Node& node, const FileReads& kept, bool simple,
                            const CardEnv& env)
{
    const BandReads reads;
    const std::optional<QString>& file = kept.file;
    const double modified = kept.modified;
    if (reads.inBand() && file && m_loaded != loadIdentity(node))
        return PaintBands::missed(); // loads from the main thread
    if (file && m_loaded.isEmpty())
        if (auto hit = ZipListing::cached(*file, modified)) m_listing = *hit;
    if (file && m_loaded != loadIdentity(node)) {
        // Set before the load starts, so the paints that follow don't start it again. An answer
        // without a listing is kept too, and isn't asked for again until the identity changes.
        m_loaded = loadIdentity(node);
        if (auto hit = ZipListing::cached(*file, modified)) {
            m_listing = *hit;
        } else {
            const QString path = *file;
            inBackground<std::optional<ZipListing::Listing>>(
                m_alive, [path, modified] { return ZipListing::listing(path, modified); },
                [this, env](const std::optional<ZipListing::Listing>& listing) {
                    m_listing = listing;
                    env.changedNow();
                });
        }
    }
    // Covers a load still under way, an answer without a listing and an archive with no items.
    if (!m_listing || m_listing->items.isEmpty()) {
        paintGlyph(p, rect, QStringLiteral("application/zip"), node.title);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const OutlineClip cut(p, roundedPath(rect, 14));
    p.fillRect(rect, Qt::white);
    if (simple) {
        TextHeadView::paintSheetLines(p, rect);
    } else {
        const QFont font = interFont(7, 400);
        const QFontMetricsF metrics(font);
        // Rows are 11 high and start 8 below the top, so the third begins at 30. They aren't
        // counted against the tile's height; the outline clip cuts off what runs past it.
        double y = rect.top() + 8;
        const double x = rect.left() + 10;
        const double width = 144;
        p.setFont(font);
        for (const ZipListing::Item& item : m_listing->items) {
            const QRectF row(x, y, width, 11);
            Symbols::draw(p, QRectF(x, y + 1.5, 8, 8), item.folder ? QStringLiteral("folder") : QStringLiteral("doc"),
                          item.folder ? accentBlue : iconGrey, 6.5);
            p.setPen(inkBlack);
            const QRectF text(x + 12, y, width - 12, 11);
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                       metrics.elidedText(item.name, Qt::ElideRight, text.width()));
            y = row.bottom();
        }
        // The listing may hold fewer items than it counts: 12 held of 40 end in a line saying "+28
        // more".
        if (m_listing->count > m_listing->items.size()) {
            p.setPen(iconGrey);
            p.drawText(QRectF(x, y, width, 11), Qt::AlignVCenter | Qt::AlignLeft,
                       QStringLiteral("+%1 more").arg(m_listing->count - m_listing->items.size()));
        }
    }
    p.restore();
    strokeInside(p, rect, 14, hairline);
}

void VideoStillView::paint(QPainter& p, const QRectF& rect, const Node& node, const FileReads& kept, const CardEnv& env)
{
    const BandReads reads;
    const std::optional<QString>& file = kept.file;
    const double modified = kept.modified;
    if (reads.inBand() && file && m_loaded != loadIdentity(node))
        return PaintBands::missed(); // loads from the main thread
    if (file && m_loaded.isEmpty() && !m_still) m_still = VideoStills::cached(*file, modified);
    if (file && m_loaded != loadIdentity(node)) {
        m_loaded = loadIdentity(node);
        if (auto hit = VideoStills::cached(*file, modified)) {
            m_still = hit;
        } else {
            const QString path = *file;
            inBackground<std::optional<VideoStills::Still>>(
                m_alive, [path] { return VideoStills::make(path); },
                [this, env, path, modified](const std::optional<VideoStills::Still>& still) {
                    // Returning ahead of the assignment leaves a still of the item's earlier
                    // version on show, and stores nothing in the cache.
                    if (!still) return; // tried again on the next load
                    VideoStills::store(*still, path, modified);
                    m_still = still;
                    env.changedNow();
                });
        }
    }
    if (!m_still) {
        paintGlyph(p, rect, node.mime.value_or(QStringLiteral("video/mp4")), node.title);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const OutlineClip cut(p, roundedPath(rect, 14));
    p.fillRect(rect, Qt::black);
    const QSizeF size = m_still->image.size();
    // The larger ratio makes the still cover the tile, with the overhang cut evenly at both ends:
    // a 100 by 100 still in a 200 by 100 tile is drawn 200 by 200 and loses 50 above and 50 below.
    const double scale = std::max(rect.width() / size.width(), rect.height() / size.height());
    const QSizeF shown = size * scale;
    p.drawImage(QRectF(rect.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), m_still->image);
    p.restore();
    strokeInside(p, rect, 14, QColor(0, 0, 0, qRound(0.1 * 255)));
    if (m_still->duration) paintDurationBadge(p, rect, *m_still->duration, true);
}

void AudioWaveView::paint(QPainter& p, const QRectF& rect, const Node& node, const FileReads& kept, const CardEnv& env)
{
    const BandReads reads;
    const std::optional<QString>& file = kept.file;
    const double modified = kept.modified;
    if (reads.inBand() && file && m_loaded != loadIdentity(node))
        return PaintBands::missed(); // loads from the main thread
    if (file && m_loaded.isEmpty() && !m_wave) m_wave = AudioWaves::cached(*file, modified);
    if (file && m_loaded != loadIdentity(node)) {
        m_loaded = loadIdentity(node);
        if (auto hit = AudioWaves::cached(*file, modified)) {
            m_wave = hit;
        } else {
            const QString path = *file;
            inBackground<AudioWaves::Wave>(
                m_alive, [path] { return AudioWaves::wave(path); },
                [this, env, path, modified](const AudioWaves::Wave& wave) {
                    // Unlike a missing still, a wave is stored and kept whatever it holds: without
                    // bars the tile shows the glyph, and a known duration still gets its badge.
                    AudioWaves::store(wave, path, modified);
                    m_wave = wave;
                    env.changedNow();
                });
        }
    }
    if (m_wave && m_wave->bars) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(noPen());
        p.setBrush(textGrey);
        const QRectF area = rect.adjusted(12, 24, -12, -24);
        // The vertical radius is capped at half the bar's height: a bar 1 high gets 0.5, one of 2
        // or more gets 1.
        for (const QRectF& bar : AudioWaves::barRects(*m_wave->bars, area))
            p.drawRoundedRect(bar, 1, std::min(bar.height() / 2, 1.0));
        p.restore();
    } else {
        paintGlyph(p, rect, node.mime.value_or(QStringLiteral("audio/mpeg")), node.title);
    }
    if (m_wave && m_wave->duration) paintDurationBadge(p, rect, *m_wave->duration, false);
}

void paintDurationBadge(QPainter& p, const QRectF& rect, double seconds, bool onDark)
{
    const QString text = durationText(seconds);
    const QFont font = interFont(10, 500);
    const QFontMetricsF metrics(font);
    // The capsule adds 6 on both sides of the text and 2 above and below, and stands 6 in from the
    // corner. Text 20 wide and 12 high makes it 32 by 16, so in a 100 by 100 tile it spans x 62 to
    // 94 and y 78 to 94.
    const QSizeF size(metrics.horizontalAdvance(text) + 12, metrics.height() + 4);
    const QRectF capsule(rect.right() - 6 - size.width(), rect.bottom() - 6 - size.height(), size.width(),
                         size.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(noPen());
    p.setBrush(onDark ? QColor(0, 0, 0, qRound(0.55 * 255)) : QColor(Qt::white));
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    if (!onDark) {
        p.setBrush(noBrush());
        p.setPen(QPen(hairline, 1));
        // The pen is centred on its path, so the path is drawn in by 0.5 and its radius cut by as
        // much; the 1-wide line then stays within the fill.
        p.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), capsule.height() / 2 - 0.5,
                          capsule.height() / 2 - 0.5);
    }
    p.setFont(font);
    p.setPen(onDark ? QColor(Qt::white) : textGrey);
    p.drawText(capsule, Qt::AlignCenter, text);
    p.restore();
}

} // namespace corbelia
