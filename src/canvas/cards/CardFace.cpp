#include "canvas/cards/CardFace.h"

#include "canvas/cards/BandText.h"
#include "canvas/cards/CardPaint.h"
#include "canvas/cards/CardFaces.h"
#include "media/PaintBands.h"
#include "canvas/cards/TextPictures.h"
#include "interface/Fonts.h"
#include "interface/Theme.h"
#include "platform/MainThread.h"

#include <QPainter>
#include <QHash>
#include <QStaticText>
#include <QTextLayout>
#include <QTextOption>

namespace corbelia {

QRectF PlainCardFace::titleRect(const CardSlot& slot)
{
    const double h = 14 * 1.35 * 2 + 8;
    return QRectF(14, slot.size.height() - h - 10, slot.size.width() - 28, h);
}

void PlainCardFace::paint(QPainter& painter, const CardSlot& slot) const
{
    const QRectF r(QPointF(0, 0), slot.size);
    const double radius = cardCornerRadius(slot.node);
    const QColor tint = nodeQColor(slot.node.color);
    const bool folder = slot.isFolderCard() || slot.fan;
    painter.setRenderHint(QPainter::Antialiasing);
    // Folders are filled with their colour; other cards are white, with a
    // band of their colour along the top when they have one.
    painter.setPen(QPen(QColor(0, 0, 0, 20), 1));
    painter.setBrush(folder ? shade(tint, 0.35) : QColor(Qt::white));
    painter.drawRoundedRect(r, radius, radius);
    if (!folder && slot.node.color != NodeColor::gray) {
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(r, radius, radius);
        painter.setClipPath(clip);
        painter.fillRect(QRectF(0, 0, r.width(), 10), tint);
        painter.restore();
    }
    if (slot.isFolderCard() && slot.ringed) {
        const double w = 2 / std::max(slot.zoom, 0.01);
        painter.setPen(QPen(Theme::accent(), w));
        painter.setBrush(noBrush());
        painter.drawRoundedRect(r.adjusted(-w / 2, -w / 2, w / 2, w / 2), radius + w / 2, radius + w / 2);
    }
    if (slot.renaming) return; // the field covers the title
    // Titles far too small to read are left out; the card's shape is enough.
    const double onScreen = 14.0 * painter.worldTransform().m11();
    if (onScreen < 4) return;
    const QString title = cardLabel(slot.node, slot.fan.has_value());
    const QRectF box = titleRect(slot);
    painter.setPen(folder ? QColor(Qt::white) : QColor(0x1C, 0x1C, 0x1E));
    painter.setFont(interFont(14.0, 600));
    const QStaticText* text = titleText(title, box.size(), 14.0);
    if (!text) return; // a band's miss: the frame is drawn again
    // The block sits on the bottom of the title box.
    drawSharedStaticText(painter, QPointF(box.left(), box.bottom() - text->size().height()), *text);
}

const QStaticText* PlainCardFace::titleText(const QString& title, QSizeF box, double size)
{
    // Laid out once per title and width: a frame of many cards only draws them.
    static QHash<QString, QStaticText> cache;
    const QString key =
        title + QLatin1Char('\x1f') + QString::number(box.width()) + QLatin1Char('\x1f') + QString::number(size);
    if (auto it = std::as_const(cache).constFind(key); it != cache.constEnd()) return &*it;
    if (PaintBands::inBand()) {
        // Other bands read the cache at once: laid out on the main thread.
        PaintBands::missed();
        return nullptr;
    }
    CORBELIA_ASSERT_MAIN();
    if (cache.size() > 20000) cache.clear();
    const QFont font = interFont(size, 600);
    const QFontMetricsF metrics(font);
    // At most two lines, the second cut short with an ellipsis.
    QString shown = title;
    QTextLayout layout(title, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        first.setLineWidth(box.width());
        const int rest = first.textStart() + first.textLength();
        if (rest < title.size())
            shown = title.left(rest) + QChar::LineSeparator +
                    metrics.elidedText(title.mid(rest).trimmed(), Qt::ElideRight, box.width());
    }
    layout.endLayout();
    QStaticText text(shown);
    text.setTextFormat(Qt::PlainText);
    text.setTextWidth(box.width());
    text.setPerformanceHint(QStaticText::AggressiveCaching);
    text.prepare(QTransform(), font);
    return &*cache.insert(key, text);
}

CardFaces::CardFaces()
{
    for (auto& face : m_faces) face = std::make_unique<PlainCardFace>();
}

CardFaces& CardFaces::shared()
{
    static CardFaces faces;
    return faces;
}

void CardFaces::install(FaceKind kind, std::unique_ptr<CardFace> face)
{
    if (!face) face = std::make_unique<PlainCardFace>();
    m_faces[static_cast<size_t>(kind)] = std::move(face);
    Q_EMIT changed();
}

void CardFaces::retain(const QSet<QString>& keys, bool same) const
{
    if (!same)
        for (const auto& face : m_faces) face->retain(keys);
    TextPictures::shared().frameDone();
}

const CardFace& CardFaces::face(FaceKind kind) const
{
    return *m_faces[static_cast<size_t>(kind)];
}

} // namespace corbelia
