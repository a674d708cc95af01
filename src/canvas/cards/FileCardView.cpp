#include "canvas/cards/FileCardView.h"

#include "media/BandReads.h"
#include "canvas/cards/CardPaint.h"
#include "media/PaintBands.h"
#include "canvas/cards/CardTitle.h"
#include "canvas/cards/PainterReset.h"
#include "canvas/cards/ShadowTiles.h"
#include "interface/FileGlyph.h"
#include "interface/Fonts.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "library/CloudFiles.h"
#include "media/ImageStore.h"
#include "library/Library.h"
#include "library/DiskSync.h"
#include "library/RedrawCount.h"
#include "platform/ByteSize.h"
#include "platform/MimeTypes.h"

#include <QPainter>
#include <QPainterPath>

namespace corbelia {

namespace {

const QColor tileFill = colorFromHex(0xF2F2F7);

bool isTextLikeMime(const QString& mime)
{
    static const QStringList others = {QStringLiteral("application/json"), QStringLiteral("application/javascript"),
                                       QStringLiteral("application/xml"), QStringLiteral("application/x-yaml"),
                                       QStringLiteral("application/toml")};
    return mime.startsWith(QStringLiteral("text/")) || others.contains(mime);
}

} // namespace

void TextHeadView::paintSheetLines(QPainter& p, const QRectF& rect)
{
    static const double widths[7] = {0.70, 0.92, 0.58, 0.84, 0.44, 0.76, 0.62};
    p.save();
    p.setPen(noPen());
    p.setBrush(colorFromHex(0x6E6E73, 0.5));
    for (int i = 0; i < 7; ++i) {
        const QRectF line(rect.left() + 10, rect.top() + 12 + i * 8, widths[i] * 144, 3);
        p.drawRoundedRect(line, 1.5, 1.5);
    }
    p.restore();
}

void TextHeadView::paint(QPainter& p, const QRectF& rect, const Node& node, const FileReads& kept, bool simple,
                         const CardEnv& env)
{
    const std::optional<QString>& file = kept.file;
    const BandReads reads;
    const double modified = kept.modified;
    if (file && !m_head) {
        if (std::optional<TextHead> cached = TextHeads::cachedHead(*file, modified)) {
            if (reads.inBand()) return PaintBands::missed(); // kept on the main thread
            m_head = std::move(cached);
        }
    }
    const double stamp = node.updatedAt.timeIntervalSince1970();
    if (file && (m_loaded != node.id || m_loadedAt != stamp)) {
        if (reads.inBand()) return PaintBands::missed(); // loaded from the main thread
        m_loaded = node.id;
        m_loadedAt = stamp;
        if (std::optional<TextHead> cached = TextHeads::cachedHead(*file, modified)) {
            m_head = cached;
        } else {
            std::weak_ptr<bool> alive = m_alive;
            TextHeads::load(*file, modified, node.title, node.mime.value_or(QString()),
                            [this, alive, env](const TextHead& head) {
                                if (alive.expired()) return;
                                m_head = head;
                                env.changedNow();
                            });
        }
    }
    if (!mayShow(p, rect)) return; // the head stays loaded for when it shows
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The sheet is the white of the file card it lies on, which the card has
    // filled already: only its outline shows.
    // Lines run past the sheet's right edge; a plain clip inside the rounded
    // corners cuts them (a rounded clip costs a mask per card).
    p.setClipRect(rect.adjusted(4, 4, -4, -4), Qt::IntersectClip);
    if (simple) {
        paintSheetLines(p, rect);
    } else if (m_head && !m_head->text.isEmpty()) {
        QFont font = monoFont(false, false, 6);
        CardText text;
        text.text = m_head->text;
        text.font = font;
        text.size = 6;
        text.lineHeight = 1.5;
        text.color = Theme::ink();
        text.colors = m_head->colors;
        text.lines = TextHeads::linesKept;
        text.wrap = false;
        text.paint(p, rect.topLeft() + QPointF(10, 10), rect.width() - 20);
    }
    p.restore();
    strokeInside(p, rect, 14, QColor(0, 0, 0, qRound(0.07 * 255)));
}

FilePreviewTile::~FilePreviewTile()
{
    ImageStore::shared().cancelThumbnail(m_token);
}

void FilePreviewTile::ensure(const Node& node, const FileReads& kept, const CardEnv& env)
{
    if (m_asked || !env.library) return;
    if (env.library->linkSync().isMissing(node)) return;
    const std::optional<QString>& file = kept.file;
    const QString& mime = kept.mime;
    const QString& thumb = kept.thumb;
    if (ImageStore::shared().hasThumbnail(thumb, file)) return;
    if (PaintBands::inBand()) return PaintBands::missed(); // asked for on the main thread
    m_asked = true;
    m_askedInCloud = kept.cloud;
    if (!file) return;
    if (mime.startsWith(QStringLiteral("application/zip"))) return; // archives get no thumbnail
    if (mime.startsWith(QStringLiteral("audio/")) && !isDataless(*file)) return;
    std::weak_ptr<bool> alive = m_alive;
    ImageStore::shared().requestThumbnail(*file, thumb, m_token, [this, alive, env](bool made) {
        if (alive.expired() || !made) return;
        m_madeThumb = true;
        env.changedNow();
    });
}

QRectF FilePreviewTile::covers(const QRectF& rect, const FileReads& kept)
{
    if (isTextLikeMime(kept.mime) && !kept.cloud) return QRectF();
    return insideCorners(rect, 14); // the tile's own fill, first whatever follows
}

void FilePreviewTile::paint(QPainter& p, const QRectF& rect, const Node& node, const FileReads& kept, double zoom,
                            const CardEnv& env)
{
    const QString& mime = kept.mime;
    const double updated = node.updatedAt.timeIntervalSince1970();
    const BandReads reads;
    if (reads.inBand() && updated != m_updatedAt) return PaintBands::missed();
    if (m_updatedAt != 0 && updated != m_updatedAt) {
        m_madeThumb = false;
        m_asked = false;
    }
    if (!reads.inBand()) m_updatedAt = updated; // equal already in a band, which bands read
    const std::optional<QString>& file = kept.file;
    const bool inCloud = kept.cloud;
    // Asked while the file was only in the cloud: once it lands it is drawn
    // from the disk, whatever the cloud's answer was.
    if (m_asked && m_askedInCloud && !inCloud && !m_madeThumb) {
        if (reads.inBand()) return PaintBands::missed();
        m_asked = false;
    }
    const bool simple = zoom < 0.3;
    if (isTextLikeMime(mime) && !inCloud) {
        m_head.paint(p, rect, node, kept, simple, env); // its sheet covers the whole tile
        return;
    }
    fillRounded(p, rect, 14, tileFill);
    if (!inCloud) {
        if (mime == u"application/zip" || mime == u"application/x-zip-compressed") {
            m_zip.paint(p, rect, node, kept, simple, env);
            return;
        }
        if (mime.startsWith(QStringLiteral("video/"))) {
            m_video.paint(p, rect, node, kept, env);
            return;
        }
        if (mime.startsWith(QStringLiteral("audio/"))) {
            m_audio.paint(p, rect, node, kept, env);
            return;
        }
    }
    const QString& thumb = kept.thumb;
    const bool hasThumb = env.library && (m_madeThumb || kept.thumbSize > 0);
    if (hasThumb) {
        std::optional<ImageStore::Original> original;
        if (mime == QStringLiteral("application/pdf") && !inCloud && file)
            original = ImageStore::Original{ImageStore::Original::Kind::pdf, *file};
        p.save();
        const OutlineClip cut(p, roundedPath(rect, 14));
        p.fillRect(rect, Qt::white);
        DiskImage::Input input{thumb,
                               zoom * 164 * 1.1 * 2,
                               true,
                               Qt::AlignTop | Qt::AlignHCenter,
                               rect.size(),
                               original,
                               redrawnTimes(*env.library, node.id),
                               {}};
        m_picture.paint(p, rect, input, env);
        p.restore();
        strokeInside(p, rect, 14, QColor(0, 0, 0, qRound(0.1 * 255)));
        return;
    }
    const QRectF glyph(rect.center() - QPointF(16, 16), QSizeF(32, 32));
    if (mayShow(p, glyph)) {
        p.save();
        p.setClipRect(rect, Qt::IntersectClip);
        paintFileGlyph(p, glyph, mime, node.title, 32, colorFromHex(0x6E6E73), false);
        p.restore();
    }
    ensure(node, kept, env);
}

bool FileCardView::isEditedHere(const Node& node, Library& library)
{
    if (node.kind != NodeKind::file || !node.path || !node.path->startsWith(QStringLiteral(".corbelia/edits/")))
        return false;
    // Bands drawing at once only read the answers; one not kept yet is
    // asked on the main thread.
    static QHash<QString, std::pair<QString, bool>> cache;
    auto found = std::as_const(cache).constFind(node.id);
    if (found != cache.constEnd() && found->first == *node.path) return found->second;
    if (PaintBands::inBand()) {
        PaintBands::missed();
        return false;
    }
    const bool edited = library.hasEditOriginal(node.id);
    cache.insert(node.id, {*node.path, edited});
    return edited;
}

bool FileCardView::comeDownWhenSelected(const Node& node, const QSet<QString>& selection, Library& library)
{
    if (selection.size() != 1 || !selection.contains(node.id)) return false;
    const std::optional<QString> file = library.url(node);
    if (!file || !ImageStore::shared().facts(*file).cloud) return false;
    // Only selected, not opened: fetched ahead within the limits of size and room.
    CloudFiles::shared().downloadIfRoomy(*file);
    return true;
}

void FileCardView::paint(QPainter& p, const QRectF& rect, const Node& node, double zoom, bool renaming,
                         const CardEnv& env)
{
    const QRectF card(rect.topLeft(), QSizeF(176, 224));
    // A band draws the card whole under a clip to its rows: what lies
    // outside the clip is skipped before its look-ups. Weighed once; the
    // face's own clips are undone before each test.
    const std::optional<QRectF> shown = p.hasClipping() ? std::optional(p.clipBoundingRect()) : std::nullopt;
    const auto shows = [&](const QRectF& part) { return !shown || shown->intersects(part); };
    FileReads scratch;
    const FileReads& kept = m_reads.of(node, env.library, scratch);
    BoxShadow{20, 18, 40, -16, 0.18}.paint(p, card);
    // No clip is changed here: what is, is put back by hand.
    const PainterReset state(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(noPen());
    p.setBrush(Qt::white);
    const QRectF tile(card.left() + 6, card.top() + 6, 164, 134);
    // Under the tile only where its own fill leaves the card's white to show.
    fillRounded(p, card, 20, Qt::white, FilePreviewTile::covers(tile, kept));
    // Off a band the tile is always painted, as its paint also asks for
    // what it will show; a band leaves those asks to the band it crosses.
    // Its antialiased edges stay within a point of it.
    if (!PaintBands::inBand() || shows(tile.adjusted(-1, -1, 1, 1))) {
        const PainterReset aroundTile(p);
        p.setBrush(tileFill);                         // the preview fills the tile itself
        m_tile.paint(p, tile, node, kept, zoom, env); // each preview keeps to the tile's outline itself
    }

    const bool compact = zoom < 0.7;
    const QPointF titleAt(card.left() + 6 + 8, tile.bottom() + 10);
    // The title and the size line stand below titleAt, their ink within 8
    // points of their boxes.
    if (shown && shown->bottom() <= titleAt.y() - 8) return;
    double y = titleAt.y();
    if (!renaming) {
        CardTitle title{kept.title, 13, 148, env.titleZoomOr(zoom), FontWeight::semibold, 1, Theme::ink(), 1.375, 0};
        const CardTitle::Laid laid = title.laidOut(m_title);
        const double height = laid.height();
        // Ink may stand a little outside the line box.
        if (shows(QRectF(titleAt, QSizeF(148, height)).adjusted(-8, -8, 8, 8))) laid.paint(p, titleAt);
        y += height;
    } else {
        y += 13 * 1.375; // the rename field stands here
    }
    y += 2;
    if (!compact && env.library && shows(QRectF(titleAt.x() - 8, y - 8, 148 + 16, 12 * 1.4 + 16))) {
        if (node.path && node.path->startsWith(QLatin1Char('/')) && env.library->linkSync().isMissing(node)) {
            const CardText missing =
                CardText::line(QStringLiteral("Can’t find this file"), interFont(12, 400), Theme::danger(), 12, 1.4);
            missing.paint(p, QPointF(titleAt.x(), y), 148);
        } else if (node.byteSize) {
            const bool cloud = kept.cloud;
            QString label = formatByteSize(*node.byteSize);
            if (isEditedHere(node, *env.library)) label += QStringLiteral(" · Edited here");
            double x = titleAt.x();
            if (cloud) {
                Symbols::draw(p, QRectF(x, y + 2, 13, 13), QStringLiteral("icloud"), Theme::inkMuted(), 11);
                x += 13 + 4;
            }
            CardText size = CardText::line(label, interFont(12, 400), Theme::inkMuted(), 12, 1.4);
            size.tabularDigits = true;
            size.paint(p, QPointF(x, y), 148 - (x - titleAt.x()));
        }
    }
}

} // namespace corbelia
