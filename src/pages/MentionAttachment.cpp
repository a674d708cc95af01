/*
 * Builds and paints the chip that stands for a mentioned item: a glyph and a title on a rounded
 * fill. make() looks the node up in the library and stores title, glyph and size in the chip;
 * draw() and image() then paint from those stored values without asking the library again. The key
 * of the glyph is stored too, so isCurrent() can compare it with the key the library would give
 * now. Page icons and file glyphs come from a cache shared by the chips, filled on first use.
 */
#include "pages/MentionAttachment.h"

#include "interface/MimeTypes.h"
#include "interface/NodeColor.h"
#include "library/Library.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextOption>
#include <cmath>

namespace corbelia {

namespace {

// The shared colours of the interface, as sRGB.
const QColor gray5(229, 229, 234);
const QColor gray6(242, 242, 247);
const QColor ink(28, 28, 30);
const QColor ink2(72, 72, 74);
const QColor ink3(110, 110, 115);
const QColor selectionTint(0, 113, 227, qRound(0.18 * 255));
const QColor glassFill(255, 255, 255, qRound(0.12 * 255));
const QColor glassHover(255, 255, 255, qRound(0.18 * 255));
const QColor glassFg(255, 255, 255, qRound(0.95 * 255));

constexpr double inset = 1.1;
constexpr double radius = 6.6;
constexpr double padding = 6.6;
// Counted from the left edge of the fill, so it covers the padding, the glyph and the gap after
// it. make() adds it to the width and draw() subtracts it again; the two must agree or titles get
// cut short.
constexpr double titleStart = 26.4;

// Design sizes are in points of 1/72 inch shown at 96 per inch here.
QFont interFont(double size)
{
    QFont font(QStringLiteral("Inter"));
    // A design size of 16 becomes 12 points, which is 16 pixels again at 96 per inch.
    font.setPointSizeF(size * 0.75);
    font.setWeight(QFont::Normal);
    return font;
}

// The symbol names the chips use, as ligatures of the Material Icons font.
QString materialName(const QString& symbol)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("doc"), QStringLiteral("description")},
        {QStringLiteral("doc.text"), QStringLiteral("article")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder")},
        {QStringLiteral("globe"), QStringLiteral("public")},
        {QStringLiteral("photo"), QStringLiteral("image")},
        {QStringLiteral("film"), QStringLiteral("movie")},
        {QStringLiteral("waveform"), QStringLiteral("graphic_eq")},
        {QStringLiteral("archivebox"), QStringLiteral("archive")},
        {QStringLiteral("tablecells"), QStringLiteral("table_chart")},
        {QStringLiteral("doc.plaintext"), QStringLiteral("notes")},
        {QStringLiteral("text.page"), QStringLiteral("subject")},
        {QStringLiteral("curlybraces"), QStringLiteral("code")},
        {QStringLiteral("document"), QStringLiteral("insert_drive_file")},
    };
    // An unknown symbol gives an empty name, which tintedSymbol() turns into a null image.
    return names.value(symbol);
}

QImage drawn(double size, const std::function<void(QPainter&, const QRectF&)>& body)
{
    // Two pixels per unit, rounded up: a size of 13.2 needs 27 pixels. With the device pixel ratio
    // set to 2, the body still paints in units from 0 to size.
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

QImage tintedSymbol(const QString& symbol, const QColor& tint, double size)
{
    const QString name = materialName(symbol);
    if (name.isEmpty()) return {};
    return drawn(size, [&](QPainter& p, const QRectF& r) {
        QFont font(QStringLiteral("Material Icons"));
        // The two factors cancel out, so the font is as tall as the glyph box. The lower bound
        // keeps the pixel size positive, as QFont requires.
        font.setPixelSize(std::max(1, qRound(size * 0.8 * 1.25)));
        p.setFont(font);
        p.setPen(tint);
        p.drawText(r, Qt::AlignCenter, name);
    });
}

struct FileGlyph {
    QString glyph;
    QColor color;
    bool lettered = false;
};

FileGlyph fileGlyph(const QString& mime, const QString& title)
{
    // The first match below wins, so the order matters. Office types such as
    // "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" contain "xml" and would
    // end up as code if that test came first; likewise CSV, Markdown and plain text must come
    // before the general "text/" test.
    const QString type = mimeType(title, mime).toLower();
    static const QColor pdf(0xE5, 0x48, 0x3D), x(0x1F, 0x7A, 0x45), pColor(0xC8, 0x56, 0x2E), w(0x2B, 0x57, 0x97);
    if (type.startsWith(u"image/")) return {QStringLiteral("photo"), {}, false};
    if (type.startsWith(u"video/")) return {QStringLiteral("film"), {}, false};
    if (type.startsWith(u"audio/")) return {QStringLiteral("waveform"), {}, false};
    if (type == u"application/pdf") return {QStringLiteral("PDF"), pdf, true};
    // Searched anywhere in the type, so "application/x-zip-compressed" and "application/epub+zip"
    // both count as archives.
    static const QRegularExpression archives(QStringLiteral("zip|x-7z|rar|gzip|x-tar"));
    if (archives.match(type).hasMatch()) return {QStringLiteral("archivebox"), {}, false};
    if (type == u"text/csv" || type == u"text/tab-separated-values") return {QStringLiteral("tablecells"), x, false};
    if (type.contains(u"spreadsheet") || type.startsWith(u"application/vnd.ms-excel")) return {QStringLiteral("X"), x, true};
    if (type.contains(u"presentation") || type.startsWith(u"application/vnd.ms-powerpoint"))
        return {QStringLiteral("P"), pColor, true};
    if (type.contains(u"wordprocessingml") || type == u"application/msword" ||
        type.startsWith(u"application/vnd.ms-word") || type == u"application/rtf" || type.contains(u"opendocument.text"))
        return {QStringLiteral("W"), w, true};
    if (type == u"text/markdown") return {QStringLiteral("doc.plaintext"), {}, false};
    if (type == u"text/plain") return {QStringLiteral("text.page"), {}, false};
    if (type.startsWith(u"text/")) return {QStringLiteral("curlybraces"), {}, false};
    static const QRegularExpression code(QStringLiteral("json|xml|javascript|typescript|yaml|toml"));
    if (code.match(type).hasMatch()) return {QStringLiteral("curlybraces"), {}, false};
    return {QStringLiteral("document"), {}, false};
}

QImage renderedFileGlyph(const Node& node, double size)
{
    const FileGlyph g = fileGlyph(node.mime.value_or(QString()), node.title);
    // Only a few types bring a colour of their own; an invalid colour means the neutral ink.
    if (!g.lettered) return tintedSymbol(g.glyph, g.color.isValid() ? g.color : ink3, size);
    return drawn(size, [&](QPainter& p, const QRectF& r) {
        // The margins make an upright sheet: at size 20 it is 14.4 wide and 18.4 tall.
        const QRectF page = r.adjusted(size * 0.14, size * 0.04, -size * 0.14, -size * 0.04);
        p.setPen(Qt::NoPen);
        p.setBrush(g.color);
        p.drawRoundedRect(page, size * 0.12, size * 0.12);
        // Three letters need a smaller font than one to fit the sheet: at size 20, 6.4 for "PDF"
        // and 10 for "W".
        QFont font = interFont(size * (g.glyph.size() > 1 ? 0.32 : 0.5));
        font.setWeight(QFont::Bold);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(page, Qt::AlignCenter, g.glyph);
    });
}

bool isSymbolName(const QString& icon)
{
    // An emoji falls outside this set, which is how a page's icon text is told apart from a symbol
    // name. An empty text does not match either.
    static const QRegularExpression symbol(QStringLiteral("^[a-z0-9.]+$"));
    return symbol.match(icon).hasMatch();
}

QImage renderedPageIcon(const QString& icon, double size)
{
    if (isSymbolName(icon)) return tintedSymbol(icon, ink, size);
    return drawn(size, [&](QPainter& p, const QRectF& r) {
        QFont font(QStringLiteral("Noto Color Emoji"));
        font.setPixelSize(std::max(1, qRound(size * 0.85)));
        p.setFont(font);
        p.drawText(r, Qt::AlignCenter, icon);
    });
}

} // namespace

const QFont& MentionAttachment::defaultFont()
{
    static const QFont font = interFont(14.25 * 1.1);
    return font;
}

const QImage& MentionAttachment::blankImage()
{
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32_Premultiplied);
        i.fill(Qt::transparent);
        return i;
    }();
    return image;
}

// Lives until the program ends, and entries are not replaced by glyph(), so a key must name
// everything its picture depends on.
QHash<QString, QImage>& MentionAttachment::glyphCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

// Serves both as cache key and as the stamp isCurrent() compares. A page with the icon "folder" at
// size 16 gives "page|folder|16". Whatever comes to influence a glyph must be added here, or old
// pictures stay in use.
QString MentionAttachment::glyphKey(const std::optional<Node>& node, double size)
{
    const QString sizeText = QString::number(size);
    if (!node) return QStringLiteral("none|") + sizeText;
    switch (node->kind) {
    case NodeKind::folder: return QStringLiteral("folder|") + toText(node->color) + u'|' + sizeText;
    case NodeKind::page: return QStringLiteral("page|") + node->icon.value_or(QString()) + u'|' + sizeText;
    case NodeKind::link: return QStringLiteral("link|") + sizeText;
    case NodeKind::file:
        // Keyed by the resolved type and not by the item, so all PDF files of one size share a
        // picture.
        return QStringLiteral("file|") + mimeType(node->title, node->mime) + u'|' + sizeText;
    }
    return QStringLiteral("none|") + sizeText;
}

QImage MentionAttachment::glyph(const std::optional<Node>& node, double size)
{
    if (!node) return tintedSymbol(QStringLiteral("doc"), ink2, size);
    switch (node->kind) {
    case NodeKind::folder: return tintedSymbol(QStringLiteral("folder"), QColor::fromRgb(hex(node->color)), size);
    case NodeKind::link: return tintedSymbol(QStringLiteral("globe"), ink, size);
    case NodeKind::page:
        // Past this check a page is sure to have an icon, which the dereference below relies on.
        // Folders, links and pages without an icon have returned by then and bypass the cache.
        if (!node->icon || node->icon->isEmpty()) return tintedSymbol(QStringLiteral("doc.text"), ink, size);
        break;
    case NodeKind::file: break;
    }
    const QString key = glyphKey(node, size);
    auto cached = glyphCache().constFind(key);
    if (cached != glyphCache().cend()) return *cached;
    QImage image = node->kind == NodeKind::page ? renderedPageIcon(*node->icon, size) : renderedFileGlyph(*node, size);
    // A null image, as from an unknown symbol name, is not kept, so the next call tries again.
    if (!image.isNull()) glyphCache().insert(key, image);
    return image;
}

std::shared_ptr<MentionAttachment> MentionAttachment::make(const QString& nodeID, const QString& label, bool glass,
                                                           bool notes)
{
    std::shared_ptr<MentionAttachment> chip(new MentionAttachment());
    chip->m_nodeID = nodeID;
    chip->m_label = label;
    chip->m_glass = glass;
    chip->m_notes = notes;
    chip->m_nameFont = notes ? interFont(13.585) : defaultFont();
    const std::optional<Node> node = Library::shared().node(nodeID);
    // The label given by the caller shows only when the library has no such node.
    chip->m_title = node ? node->title : label;
    chip->m_glyph = glyph(node, glyphSize);
    chip->m_drawnFrom = glyphKey(node, glyphSize);
    const QFontMetricsF metrics(chip->m_nameFont);
    // Rounded up so the title fits whole: an advance of 80.3 gives 81 + 26.4 + 6.6 = 114, and the
    // bounds add 1.1 on either side for 116.2.
    const double width = std::ceil(metrics.horizontalAdvance(chip->m_title)) + titleStart + padding;
    // The origin lies on the baseline with y growing upwards: an ascent of 12 and a descent of 3
    // give a box from -3 to 12.
    chip->m_bounds = QRectF(0, -metrics.descent(), width + 2 * inset, metrics.ascent() + metrics.descent());
    return chip;
}

void MentionAttachment::draw(QPainter& painter, const QRectF& rect, bool hovered, bool selected) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Takes off the side margins make() added, so the fills of neighbouring chips do not touch.
    const QRectF inner(rect.x() + inset, rect.y(), rect.width() - 2 * inset, rect.height());
    QPainterPath path;
    path.addRoundedRect(inner, radius, radius);
    if (m_glass) painter.fillPath(path, hovered ? glassHover : glassFill);
    else painter.fillPath(path, hovered ? gray5 : gray6);
    if (!m_glyph.isNull()) {
        const QRectF target(inner.left() + padding, inner.top() + (inner.height() - glyphSize) / 2, glyphSize, glyphSize);
        painter.drawImage(target, m_glyph);
    }
    const QFontMetricsF metrics(m_nameFont);
    const double height = metrics.ascent() + metrics.descent();
    const double x = inner.left() + titleStart;
    const double y = inner.top() + (inner.height() - height) / 2;
    const double available = (inner.right() - padding) - x;
    painter.setFont(m_nameFont);
    painter.setPen(m_glass ? glassFg : ink);
    const double titleWidth = std::ceil(metrics.horizontalAdvance(m_title));
    // In a rectangle as wide as the bounds the two widths are equal by construction; the half unit
    // absorbs rounding that would otherwise shorten a title that fits.
    if (titleWidth <= available + 0.5) {
        painter.drawText(QPointF(x, y + metrics.ascent()), m_title);
    } else {
        // A very narrow rectangle can leave less than nothing for the title. Eliding in the middle
        // keeps its start and its end, such as a file extension.
        const double boxWidth = std::max(available, 0.0);
        const QString elided = metrics.elidedText(m_title, Qt::ElideMiddle, boxWidth);
        painter.drawText(QRectF(x, y, boxWidth, height + 2), Qt::AlignLeft | Qt::AlignTop, elided);
    }
    // Painted last and translucent, so it tints glyph and title along with the fill.
    if (selected) painter.fillPath(path, selectionTint);
    painter.restore();
}

QImage MentionAttachment::image(bool hovered, double scale) const
{
    const double width = m_bounds.width();
    const double height = std::max(m_bounds.height(), drawnHeight());
    // Rounded up so the right and bottom edges are not cut: 116.2 wide at scale 2 takes 233
    // pixels.
    QImage picture(static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale)),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    draw(painter, QRectF(0, 0, width, height), hovered, false);
    return picture;
}

bool MentionAttachment::isCurrent() const
{
    return glyphKey(Library::shared().node(m_nodeID), glyphSize) == m_drawnFrom;
}

QRectF MentionAttachment::notesBounds(double lineWidth, double headIndent) const
{
    const double available = lineWidth - headIndent;
    // On a line with 52.8 or less to spare the chip keeps its full width. Written as a negation,
    // the test also catches a width that is not a number.
    if (!(available > 52.8)) return m_bounds;
    QRectF narrowed = m_bounds;
    // With a line of 300 and an indent of 20, a chip of 320 shrinks to 280 and one of 116.2 stays;
    // draw() elides the title to match.
    narrowed.setWidth(std::min(m_bounds.width(), available));
    return narrowed;
}

} // namespace corbelia
