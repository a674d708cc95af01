#include "canvas/cards/TextPictures.h"

#include "canvas/cards/CardPaint.h"
#include "canvas/cards/PixelRows.h"
#include "media/PaintBands.h"
#include "platform/MainThread.h"

#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <vector>

namespace corbelia {

size_t qHash(const TextPictures::Key& key, size_t seed)
{
    return qHashMulti(seed, key.text, key.color, key.scale, key.ground);
}

TextPictures::TextPictures(qsizetype budget)
    : m_budget(budget)
{
    HandOvers::atomic(&m_use, sizeof m_use);
}

TextPictures::~TextPictures()
{
    HandOvers::plain(&m_use, sizeof m_use);
}

TextPictures& TextPictures::shared()
{
    // About two screens of text at two pixels a point.
    static TextPictures pictures(64 * 1024 * 1024);
    return pictures;
}

QSize TextPictures::sizeFor(const Key& key, const QRectF& bounds, QPoint* offset)
{
    const double s = key.scale;
    const QPoint from(qFloor(bounds.left() * s), qFloor(bounds.top() * s));
    if (offset) *offset = from;
    const QSize size(qCeil(bounds.right() * s) - from.x(), qCeil(bounds.bottom() * s) - from.y());
    if (size.isEmpty() || size.width() > 4096 || size.height() > 4096) return QSize(); // drawn directly
    return size;
}

const TextPictures::Picture* TextPictures::inBand(const Key& key, const QRectF& bounds) const
{
    if (const auto found = m_made.constFind(key); found != m_made.constEnd()) {
        // Once a frame is enough to keep it; the bands need not all write
        // the same stamp.
        if (found->frame.get() != m_frame) {
            found->frame.set(m_frame);
            found->use.set(m_use.fetch_add(1, std::memory_order_relaxed) + 1);
        }
        return &found->picture;
    }
    if (m_lookUpOnly > 0) return nullptr;
    // Where the main thread could make none, it draws the text itself as
    // the band does; anywhere else it would mark the text seen or make its
    // picture, and so draw the text otherwise than a band could now.
    const QSize size = sizeFor(key, bounds);
    if (size.isEmpty()) return nullptr;
    const qsizetype bytes = qsizetype(size.width()) * size.height() * 4;
    if (bytes > m_budget) return nullptr;
    // A full budget with nothing old to let go of makes no picture, and lets
    // go of none, in the whole frame: the text is drawn directly every frame
    // while the text on screen is more than the budget holds.
    if (m_seen.contains(key) && m_bytes + bytes > m_budget && (m_fullIn == m_frame || m_oldBytes == 0)) return nullptr;
    PaintBands::missed();
    return nullptr;
}

const TextPictures::Picture* TextPictures::picture(const Key& key, const QRectF& bounds, const Draw& draw)
{
    if (PaintBands::inBand()) return inBand(key, bounds);
    CORBELIA_ASSERT_MAIN();
    if (const auto found = m_made.constFind(key); found != m_made.constEnd()) {
        found->frame.set(m_frame);
        found->use.set(++m_use);
        return &found->picture;
    }
    if (m_lookUpOnly > 0) return nullptr;
    if (!m_seen.contains(key)) {
        if (m_seen.size() > 50000) m_seen.clear();
        m_seen.insert(key);
        return nullptr;
    }
    const double s = key.scale;
    QPoint offset;
    const QSize size = sizeFor(key, bounds, &offset);
    if (size.isEmpty()) return nullptr;
    const qsizetype bytes = qsizetype(size.width()) * size.height() * 4;
    if (!makeRoom(bytes)) return nullptr;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return nullptr;
    image.fill(Qt::transparent);
    {
        QPainter q(&image);
        q.translate(-offset);
        q.scale(s, s);
        draw(q);
    }
    // Most of a text's box is clear (the padding for ink, the space between
    // lines and after short ones): kept and copied is only what holds ink.
    QList<QRect> parts = inkedParts(image, image.rect());
    QRect inked;
    for (const QRect& part : std::as_const(parts)) inked |= part;
    if (inked != image.rect()) {
        image = inked.isEmpty() ? QImage() : image.copy(inked);
        for (QRect& part : parts) part.translate(-inked.topLeft());
    }
    if (qAlpha(key.ground) == 255 && !image.isNull()) {
        // The text over its ground as the copy of the clear picture onto it
        // would leave it, pixel for pixel.
        QImage over(image.size(), QImage::Format_RGB32);
        over.fill(key.ground);
        blendRows(reinterpret_cast<quint32*>(over.bits()), over.bytesPerLine(),
                  reinterpret_cast<const quint32*>(image.constBits()), image.bytesPerLine(), image.width(),
                  image.height());
        image = over;
    }
    m_seen.remove(key);
    ++m_changes;
    m_bytes += image.sizeInBytes();
    Entry& made =
        *m_made.insert(key, Entry{{std::move(image), offset + inked.topLeft(), std::move(parts)}, m_frame, ++m_use});
    return &made.picture;
}

void TextPictures::frameDone()
{
    ++m_frame;
    m_oldBytes = 0;
    for (auto it = m_made.cbegin(); it != m_made.cend(); ++it)
        if (it->frame.get() + 1 < m_frame) m_oldBytes += it->picture.image.sizeInBytes();
}

TextPictures::LookUpOnly::LookUpOnly(TextPictures& pictures)
    : m_pictures(pictures)
{
    ++m_pictures.m_lookUpOnly;
}

TextPictures::LookUpOnly::~LookUpOnly()
{
    --m_pictures.m_lookUpOnly;
}

bool TextPictures::makeRoom(qsizetype bytes)
{
    if (bytes > m_budget) return false;
    if (m_bytes + bytes <= m_budget) return true;
    if (m_fullIn == m_frame) return false; // nothing more to let go of this frame
    // Only pictures drawn in neither this frame nor the last may go: while
    // the text on screen is more than the budget holds, the pictures stay
    // those of the first text drawn and the rest is drawn directly, instead
    // of each frame pushing out what the next one needs. The longest undrawn
    // go first, and a quarter of the budget more than asked, so that a frame
    // does not sort them for every picture.
    std::vector<std::pair<quint64, Key>> old;
    for (auto it = m_made.cbegin(); it != m_made.cend(); ++it)
        if (it->frame.get() + 1 < m_frame) old.push_back({it->use.get(), it.key()});
    std::sort(old.begin(), old.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const qsizetype goal = std::max<qsizetype>(m_budget - bytes - m_budget / 4, 0);
    for (const auto& [use, key] : old) {
        if (m_bytes <= goal) break;
        const auto found = m_made.find(key);
        m_bytes -= found->picture.image.sizeInBytes();
        m_made.erase(found);
        ++m_changes;
    }
    if (m_bytes + bytes <= m_budget) return true;
    m_fullIn = m_frame;
    return false;
}

} // namespace corbelia
