/*
 * Paints an item's icon by its kind, a file's by its type and title as well. The static paint does
 * all the drawing and needs no widget; paintEvent calls it with the widget's own copy of the node,
 * so later changes to the caller's node do not show.
 */
#include "interface/ItemKindIcon.h"

#include "interface/FileGlyph.h"
#include "interface/SmallViews.h"
#include "interface/Theme.h"
#include "platform/MimeTypes.h"

#include <QPainter>

namespace corbelia {

ItemKindIcon::ItemKindIcon(const Node& node, QWidget* parent)
    : QWidget(parent)
    , m_node(node)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString ItemKindIcon::glyphType(const Node& node)
{
    return mimeType(node.title, node.mime ? std::optional<QString>(*node.mime) : std::nullopt);
}

void ItemKindIcon::paint(QPainter& painter, const QRectF& box, const Node& node)
{
    const QColor grey = colorFromHex(0x6E6E73);
    // There is no default: a kind without a case here draws nothing.
    switch (node.kind) {
    case NodeKind::folder: drawSymbolOrMark(painter, box, QStringLiteral("folder"), grey, 14.3); break;
    case NodeKind::page: drawSymbolOrMark(painter, box, QStringLiteral("doc.text"), grey, 14.3); break;
    case NodeKind::link: drawSymbolOrMark(painter, box, QStringLiteral("globe"), grey, 14.3); break;
    case NodeKind::file: paintFileGlyph(painter, box, glyphType(node), node.title, 17.6, grey, false); break;
    }
}

void ItemKindIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, rect(), m_node);
}

} // namespace corbelia
