/*
 * Builds and paints the chips that stand for mentioned items: a rounded pill with a glyph and a
 * title. make() looks the item up once and fixes the title, glyph, font and bounds; draw() and
 * image() then paint from those stored values without another lookup. The key of the glyph is kept
 * as well, so that isCurrent() can later tell whether the item would now get a different one.
 * Glyphs that are costlier than a tinted symbol go through a cache shared by all chips.
 */
#include "pages/document/MentionAttachment.h"

#include "interface/FileGlyph.h"
#include "interface/Fonts.h"
#include "platform/MimeTypes.h"
#include "platform/NodeColor.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "library/ItemLookup.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextOption>
#include <cmath>

namespace corbelia {

namespace {

// The chip's own fills where the theme has no name for them.
const QColor glassHover(255, 255, 255, qRound(0.18 * 255));

// Empty space left and right of the pill, inside the chip's bounds.
constexpr double inset = 1.1;
constexpr double radius = 6.6;
constexpr double padding = 6.6;
// Counted from the pill's left edge, not from the glyph, so titles begin at the same place whether
// or not a glyph was drawn.
constexpr double titleStart = 26.4;

QFont chipFont(double size)
{
    return interFont(size, 400);
}

// Makes an image with two pixels per unit, rounded up: a size of 13.2 gives 27 pixels. The ratio
// is set before the painter is made, so `body` can draw in plain units. The fill is needed because
// a new QImage holds undefined pixels.
QImage drawn(double size, const std::function<void(QPainter&, const QRectF&)>& body)
{
    const int pixels = static_cast<int>(std::ceil(size * 2));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    body(painter, QRectF(0, 0, size, size));
    return image;
}

// Symbols are drawn as file glyphs draw theirs, at 0.82 of the glyph size.
QImage tintedSymbol(const QString& symbol, const QColor& tint, double size)
{
    // An unknown symbol gives a null image, which draw() skips and glyph() does not cache.
    if (!Symbols::glyph(symbol)) return {};
    return drawn(size, [&](QPainter& p, const QRectF& r) { Symbols::draw(p, r, symbol, tint, size * 0.82); });
}

QImage renderedFileGlyph(const Node& node, double size)
{
    return drawn(size, [&](QPainter& p, const QRectF& r) {
        paintFileGlyph(p, r, node.mime.value_or(QString()), node.title, size, Theme::inkMuted(), false);
    });
}

// Tells the two kinds of page icon apart: "doc.text" is a symbol's name, while an emoji, or an
// empty string, does not match.
bool isSymbolName(const QString& icon)
{
    static const QRegularExpression symbol(QStringLiteral("^[a-z0-9.]+$"));
    return symbol.match(icon).hasMatch();
}

QImage renderedPageIcon(const QString& icon, double size)
{
    if (isSymbolName(icon)) return tintedSymbol(icon, Theme::ink(), size);
    return drawn(size, [&](QPainter& p, const QRectF& r) {
        p.setFont(emojiFont(size * 0.85));
        p.drawText(r, Qt::AlignCenter, icon);
    });
}

} // namespace

const QFont& MentionAttachment::defaultFont()
{
    // Made on the first call and not at program start, because fonts need the application object
    // to exist.
    static const QFont font = chipFont(14.25 * 1.1);
    return font;
}

// Shared by all chips and not locked, so it has to be used from one thread. No entry is removed
// here.
QHash<QString, QImage>& MentionAttachment::glyphCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

// Holds what the picture depends on for each kind: a folder's colour, a page's icon, a file's
// type. It serves both as the cache key and as the mark that isCurrent() compares. At size 16 a
// page without an icon gives "page||16" and an absent item "none|16".
QString MentionAttachment::glyphKey(const std::optional<Node>& node, double size)
{
    const QString sizeText = QString::number(size);
    if (!node) return QStringLiteral("none|") + sizeText;
    switch (node->kind) {
    case NodeKind::folder: return QStringLiteral("folder|") + toText(node->color) + u'|' + sizeText;
    case NodeKind::page: return QStringLiteral("page|") + node->icon.value_or(QString()) + u'|' + sizeText;
    case NodeKind::link: return QStringLiteral("link|") + sizeText;
    case NodeKind::file:
        return QStringLiteral("file|") + mimeType(node->title, node->mime) + u'|' + sizeText;
    }
    return QStringLiteral("none|") + sizeText;
}

// Plain symbols are tinted anew and returned before the cache is reached. Only files and pages
// with an icon of their own go on to it.
QImage MentionAttachment::glyph(const std::optional<Node>& node, double size)
{
    if (!node) return tintedSymbol(QStringLiteral("doc"), Theme::inkSecondary(), size);
    switch (node->kind) {
    case NodeKind::folder: return tintedSymbol(QStringLiteral("folder"), nodeQColor(node->color), size);
    case NodeKind::link: return tintedSymbol(QStringLiteral("globe"), Theme::ink(), size);
    case NodeKind::page:
        if (!node->icon || node->icon->isEmpty()) return tintedSymbol(QStringLiteral("doc.text"), Theme::ink(), size);
        break;
    case NodeKind::file: break;
    }
    const QString key = glyphKey(node, size);
    auto cached = glyphCache().constFind(key);
    if (cached != glyphCache().cend()) return *cached;
    QImage image = node->kind == NodeKind::page ? renderedPageIcon(*node->icon, size) : renderedFileGlyph(*node, size);
    // A null image is not stored, so the next request tries again.
    if (!image.isNull()) glyphCache().insert(key, image);
    return image;
}

std::shared_ptr<MentionAttachment> MentionAttachment::make(const QString& nodeID, const QString& label,
                                                           const ItemLookup& items, bool glass, bool notes)
{
    std::shared_ptr<MentionAttachment> chip(new MentionAttachment());
    chip->m_nodeID = nodeID;
    chip->m_label = label;
    chip->m_glass = glass;
    chip->m_notes = notes;
    chip->m_nameFont = notes ? chipFont(13.585) : defaultFont();
    const std::optional<Node> node = items.node(nodeID);
    // An item that is found shows its present title; the label stored with the mention is used
    // only when it is not.
    chip->m_title = node ? node->title : label;
    chip->m_glyph = glyph(node, glyphSize);
    // Taken from the same node as the glyph, or isCurrent() would compare against something never
    // drawn.
    chip->m_drawnFrom = glyphKey(node, glyphSize);
    const QFontMetricsF metrics(chip->m_nameFont);
    // A title 40.2 wide gives 41 + 26.4 + 6.6 = 74 for the pill, and the insets make the bounds
    // 76.2 wide.
    const double width = std::ceil(metrics.horizontalAdvance(chip->m_title)) + titleStart + padding;
    chip->m_bounds = QRectF(0, -metrics.descent(), width + 2 * inset, metrics.ascent() + metrics.descent());
    return chip;
}

void MentionAttachment::draw(QPainter& painter, const QRectF& rect, bool hovered, bool selected) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The inset is taken off again, at the sides only; the pill fills the full height.
    const QRectF inner(rect.x() + inset, rect.y(), rect.width() - 2 * inset, rect.height());
    QPainterPath path;
    path.addRoundedRect(inner, radius, radius);
    if (m_glass) painter.fillPath(path, hovered ? glassHover : Theme::panelFill());
    else painter.fillPath(path, hovered ? Theme::washDeep() : Theme::wash());
    if (!m_glyph.isNull()) {
        const QRectF target(inner.left() + padding, inner.top() + (inner.height() - glyphSize) / 2, glyphSize, glyphSize);
        painter.drawImage(target, m_glyph);
    }
    const QFontMetricsF metrics(m_nameFont);
    const double height = metrics.ascent() + metrics.descent();
    const double x = inner.left() + titleStart;
    const double y = inner.top() + (inner.height() - height) / 2;
    // For a chip at its natural width this equals the rounded-up title width, 41 in the example of
    // make().
    const double available = (inner.right() - padding) - x;
    painter.setFont(m_nameFont);
    painter.setPen(m_glass ? Theme::panelInk() : Theme::ink());
    const double titleWidth = std::ceil(metrics.horizontalAdvance(m_title));
    // The half unit absorbs rounding in the sums above, which could otherwise shorten a title that
    // fits.
    if (titleWidth <= available + 0.5) {
        // This call places the baseline and the one below places the top of a box, so the ascent
        // is added here to put both at the same height.
        painter.drawText(QPointF(x, y + metrics.ascent()), m_title);
    } else {
        // In a rectangle too narrow for any text the difference is negative, and the box becomes
        // empty instead.
        const double boxWidth = std::max(available, 0.0);
        const QString elided = metrics.elidedText(m_title, Qt::ElideMiddle, boxWidth);
        painter.drawText(QRectF(x, y, boxWidth, height + 2), Qt::AlignLeft | Qt::AlignTop, elided);
    }
    // Painted last, so the tint lies over the glyph and title as well as the fill.
    if (selected) painter.fillPath(path, Theme::accentWash());
    painter.restore();
}

// Paints the chip unselected, at its natural width. The pixel size is rounded up so that no edge
// is cut: 76.2 at scale 2 gives 153 pixels.
QImage MentionAttachment::image(bool hovered, double scale) const
{
    const double width = m_bounds.width();
    const double height = std::max(m_bounds.height(), drawnHeight());
    QImage picture(static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale)),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    draw(painter, QRectF(0, 0, width, height), hovered, false);
    return picture;
}

// Compares only what the glyph depends on. A new title counts only where it changes a file's type,
// while an item that has disappeared no longer matches.
bool MentionAttachment::isCurrent(const ItemLookup& items) const
{
    return glyphKey(items.node(m_nodeID), glyphSize) == m_drawnFrom;
}

QRectF MentionAttachment::notesBounds(double lineWidth, double headIndent) const
{
    const double available = lineWidth - headIndent;
    // With 50 units left the chip keeps its full bounds, as it would be too narrow to read.
    // Written as a negation, the test also sends a width that is not a number this way.
    if (!(available > 52.8)) return m_bounds;
    QRectF narrowed = m_bounds;
    // A chip 140 wide with 100 available becomes 100 wide, and draw() then shortens its title in
    // the middle. The left edge and height stay.
    narrowed.setWidth(std::min(m_bounds.width(), available));
    return narrowed;
}

} // namespace corbelia
