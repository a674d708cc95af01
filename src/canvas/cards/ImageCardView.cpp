/*
 * Gives cards their corner radius and paints a picture file's card. Each paint takes the file's
 * facts from m_reads, picks a thumbnail or the file itself as the source, hands it to m_picture,
 * then lays the missing strip, one badge and the rename band on top. A cloud picture without a
 * thumbnail is asked for once, and the answer sets m_madeThumb and calls for a redraw. Painting
 * may run in a band, where that request is left to the main thread.
 */
#include "canvas/cards/ImageCardView.h"

#include "media/BandReads.h"
#include "canvas/cards/CardFaces.h"
#include "canvas/cards/CardPaint.h"
#include "canvas/cards/CardTitle.h"
#include "media/PaintBands.h"
#include "canvas/cards/ShadowTiles.h"
#include "interface/FileGlyph.h"
#include "interface/Fonts.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "library/CardGeometry.h"
#include "library/DiskSync.h"
#include "media/ImageStore.h"
#include "library/Library.h"
#include "library/RedrawCount.h"
#include "platform/MimeTypes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace corbelia {

// File cards fall out of the switch. A picture gets 16, but an unreadable one gets 20 like other
// files, because the file face draws it.
double cardCornerRadius(const Node& node)
{
    switch (node.kind) {
    case NodeKind::folder:
    case NodeKind::page: return 16;
    case NodeKind::link: return 12;
    case NodeKind::file: break;
    }
    return node.isImage() && !CardGeometry::isUnreadablePicture(node) ? 16 : 20;
}

void ImageCardView::paint(QPainter& p, const QRectF& rect, const Node& node, const QSizeF& size, double zoom,
                          bool renaming, const CardEnv& env)
{
    if (CardGeometry::isUnreadablePicture(node)) {
        m_fallback.paint(p, rect, node, zoom, renaming, env);
        return;
    }
    const QRectF card(rect.topLeft(), size);
    BoxShadow{16, 6, 16, -8, 0.12}.paint(p, card);
    BoxShadow{16, 1, 2, 0, 0.04}.paint(p, card);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const OutlineClip cut(p, roundedPath(card, 16));
    p.fillRect(card, colorFromHex(0xF2F2F7));

    Library* library = env.library;
    const BandReads reads;
    FileReads scratch;
    const FileReads& kept = m_reads.of(node, library, scratch);
    const QString& thumb = kept.thumb;
    const std::optional<QString>& file = kept.file;
    // m_madeThumb counts as well as the size read, so a thumbnail made during this view's life is
    // used even while the kept facts give a negative size.
    const bool thumbReady = library && (m_madeThumb || kept.thumbSize >= 0);
    const bool inCloud = kept.cloud;
    const bool missing = library && library->linkSync().isMissing(node);

    DiskImage::Input input;
    // A ready thumbnail wins. Without one, a cloud picture gets no source and any other picture is
    // drawn from its own file.
    input.url = thumbReady ? std::optional<QString>(thumb) : inCloud ? std::nullopt : file;
    if (thumbReady && !inCloud && file) input.original = ImageStore::Original{ImageStore::Original::Kind::image, *file};
    // Follows the longer side: a 200 x 150 card at zoom 1 asks for 440 pixels.
    input.pixels = std::max(size.width(), size.height()) * zoom * 1.1 * 2;
    input.fill = true;
    input.alignment = Qt::AlignCenter;
    input.box = size;
    input.redrawn = library ? redrawnTimes(*library, node.id) : 0;
    // A save of its own keeps the half opacity of a missing file off the glyph, strip and badges
    // that follow.
    p.save();
    if (missing) p.setOpacity(0.5);
    const bool drawn = m_picture.paint(p, card, input, env);
    p.restore();
    if (!drawn && inCloud && !thumbReady) {
        const QString stored = node.mime.value_or(QString());
        // An empty or octet-stream type says nothing about the format, so the title decides.
        const QString mime = stored.isEmpty() || stored == QStringLiteral("application/octet-stream")
                                 ? mimeType(node.title, std::nullopt)
                                 : stored;
        paintFileGlyph(p, QRectF(card.center() - QPointF(16, 16), QSizeF(32, 32)), mime, node.title, 32,
                       Theme::inkMuted(), false);
    }
    // A cloud picture without a thumbnail asks for one once it is on screen.
    if (inCloud && !thumbReady && !m_asked && file && library && reads.inBand()) {
        PaintBands::missed(); // asked for on the main thread
    } else if (inCloud && !thumbReady && !m_asked && file && library) {
        // Set before the request and not cleared on failure, so repeated frames don't ask again.
        m_asked = true;
        // The answer can come after this view is gone, so `this` is touched only once the weak
        // pointer proves it alive.
        std::weak_ptr<bool> alive = m_alive;
        const Node measured = node;
        ImageStore::shared().requestThumbnail(*file, thumb, std::nullopt, [this, alive, measured, env](bool made) {
            if (alive.expired() || !made) return;
            m_madeThumb = true;
            CardGeometry::remeasure(measured);
            env.changedNow();
        });
    }

    if (missing && !renaming && zoom >= 0.7) {
        bottomBand(p, card, 48, 0.6);
        p.setPen(Qt::white);
        p.setFont(interFont(12, 500));
        p.drawText(QRectF(card.left() + 12, card.bottom() - 10 - 20, card.width() - 24, 20),
                   Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Can’t find this file"));
    }
    // Both badges hang from this point, and the cloud badge takes precedence.
    const QPointF corner(card.right() - 6, card.bottom() - 6);
    if (inCloud) {
        const QRectF badge(corner - QPointF(21, 21), QSizeF(21, 21));
        p.setPen(noPen());
        p.setBrush(QColor(0, 0, 0, qRound(0.35 * 255)));
        p.drawEllipse(badge);
        Symbols::draw(p, badge, QStringLiteral("icloud"), Qt::white, 11);
    } else if (!renaming && zoom >= 0.7 && library && FileCardView::isEditedHere(node, *library)) {
        const QString label = QStringLiteral("Edited here");
        const QFont font = interFont(11, 500);
        const double width = QFontMetricsF(font).horizontalAdvance(label) + 16;
        // 14.3 + 8 gives 22.3, and half of it as radius makes the ends full half circles.
        const double height = 11 * 1.3 + 8;
        const QRectF badge(corner - QPointF(width, height), QSizeF(width, height));
        p.setPen(noPen());
        p.setBrush(QColor(0, 0, 0, qRound(0.35 * 255)));
        p.drawRoundedRect(badge, height / 2, height / 2);
        p.setPen(Qt::white);
        p.setFont(font);
        p.drawText(badge, Qt::AlignCenter, label);
    }
    if (renaming) bottomBand(p, card, 60, 0.75);
    p.restore();
    strokeInside(p, card, 16, QColor(0, 0, 0, qRound(0.1 * 255)));
}

} // namespace corbelia
