/*
 * Walks a tree of shape nodes and draws them in document order, so later shapes cover earlier
 * ones. drawShape picks the method by element name, and drawGroup calls it again for its children,
 * passing on a Placement that maps their coordinates and the fill that a:grpFill refers to. Shapes
 * and pictures collect a chain of nodes, their own first, and look up frame, geometry, line and
 * shadow along it. Rotation and flips go onto the painter, so the drawing methods save and restore
 * it around their work.
 */
#include "office/slides/DeckSlide.h"

#include "office/slides/DeckTable.h"
#include "office/slides/DeckTextLayout.h"
#include "office/slides/ShadowLayer.h"
#include "office/slides/ShapeGeometry.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corbelia {

namespace {

const DeckNode* nonVisual(const DeckNode& node)
{
    for (const auto& c : node.children)
        if (c->name.startsWith(QLatin1String("p:nv")))
            return c.get();
    return nullptr;
}

// Lists the node itself first and then those it inherits from; the lookups below take the first
// match, so this order decides who wins. Layers other than 0 inherit nothing. The list is never
// empty, which drawSp relies on when it skips the first entry.
std::vector<const DeckNode*> chainOf(const DeckSlide& slide, const DeckNode& node, int layer)
{
    std::vector<const DeckNode*> chain{&node};
    if (layer == 0)
        for (const DeckNode* n : slide.inherited(node))
            chain.push_back(n);
    return chain;
}

std::vector<const DeckNode*> spPrsOf(const std::vector<const DeckNode*>& chain)
{
    std::vector<const DeckNode*> out;
    for (const DeckNode* n : chain)
        if (const DeckNode* spPr = n->child(QStringLiteral("p:spPr")))
            out.push_back(spPr);
    return out;
}

// An a:xfrm without a:ext is passed over, so position, size, rotation and flips all come from one
// node.
const DeckNode* sizedXfrm(const std::vector<const DeckNode*>& spPrs)
{
    for (const DeckNode* spPr : spPrs)
        if (const DeckNode* xfrm = spPr->child(QStringLiteral("a:xfrm")); xfrm && xfrm->child(QStringLiteral("a:ext")))
            return xfrm;
    return nullptr;
}

const DeckNode* geometryOf(const std::vector<const DeckNode*>& spPrs)
{
    for (const DeckNode* spPr : spPrs)
        if (spPr->child(QStringLiteral("a:prstGeom")) || spPr->child(QStringLiteral("a:custGeom")))
            return spPr;
    return nullptr;
}

// Rotation in degrees, read from 60000ths (2700000 is 45), plus the mirror flags. A null node
// gives no turn.
struct Turn {
    double rotation = 0;
    bool flipH = false, flipV = false;
    static Turn of(const DeckNode* xfrm)
    {
        Turn t;
        if (!xfrm)
            return t;
        const auto rot = deckInt(*xfrm, QStringLiteral("rot"));
        t.rotation = rot ? static_cast<double>(*rot) / 60000 : 0;
        t.flipH = xfrm->flag(QStringLiteral("flipH")).value_or(false);
        t.flipV = xfrm->flag(QStringLiteral("flipV")).value_or(false);
        return t;
    }
    // Moves the painter to the frame's own space, turned and flipped about
    // its centre.
    void enter(QPainter& painter, const QRectF& frame) const
    {
        // Painter calls act on the drawing in reverse order: it is centred on the origin, flipped,
        // rotated, then moved to the frame. With rotate and scale swapped, a shape flipped on one
        // axis would turn the other way.
        painter.translate(frame.center());
        if (rotation != 0)
            painter.rotate(rotation);
        if (flipH || flipV)
            painter.scale(flipH ? -1 : 1, flipV ? -1 : 1);
        painter.translate(-frame.width() / 2, -frame.height() / 2);
    }
};

} // namespace

void DeckSlide::drawShape(const DeckNode& node, const QString& part, int layer, const FillChoice& groupFill,
                          QPainter& painter, const Placement& placement) const
{
    if (node.name == u"mc:AlternateContent") {
        // The fallback is preferred, and the first mc:Choice serves only when there is none. The
        // children go back through drawShape, so the hidden and placeholder checks apply to them
        // too.
        const DeckNode* chosen = node.child(QStringLiteral("mc:Fallback"));
        if (!chosen)
            chosen = node.child(QStringLiteral("mc:Choice"));
        if (chosen)
            for (const auto& c : chosen->children)
                drawShape(*c, part, layer, groupFill, painter, placement);
        return;
    }
    if (const DeckNode* nv = nonVisual(node)) {
        const DeckNode* c = nv->child(QStringLiteral("p:cNvPr"));
        if (c && c->flag(QStringLiteral("hidden")).value_or(false))
            return;
        // Placeholders are drawn on layer 0 only. The layer is passed down through groups, so this
        // also holds for nested ones.
        if (layer != 0 && nv->find(QStringLiteral("p:nvPr/p:ph")))
            return;
    }
    const QString& name = node.name;
    if (name == u"p:sp" || name == u"p:cxnSp")
        drawSp(node, part, layer, groupFill, painter, placement);
    else if (name == u"p:pic")
        drawPicture(node, part, layer, std::nullopt, painter, placement);
    else if (name == u"p:grpSp")
        drawGroup(node, part, layer, groupFill, painter, placement);
    else if (name == u"p:graphicFrame")
        drawGraphicFrame(node, part, layer, painter, placement);
}

void DeckSlide::drawSp(const DeckNode& node, const QString& part, int layer, const FillChoice& groupFill,
                       QPainter& painter, const Placement& placement) const
{
    const std::vector<const DeckNode*> chain = chainOf(*this, node, layer);
    const std::vector<const DeckNode*> spPrs = spPrsOf(chain);
    const DeckNode* xfrm = sizedXfrm(spPrs);
    if (!xfrm)
        return;
    const QRectF box = frame(xfrm, placement);
    const DeckNode* style = nullptr;
    for (const DeckNode* n : chain)
        if ((style = n->child(QStringLiteral("p:style"))))
            break;
    const ShapeGeometry geometry = shapeGeometry(geometryOf(spPrs), box.width(), box.height());
    const auto fill = resolveFill(spPrs, style, part, groupFill);
    const auto line = resolveLine(spPrs, style);
    const auto shadow = resolveShadow(spPrs);
    const Turn turn = Turn::of(xfrm);
    if (fill || line) {
        painter.save();
        turn.enter(painter, box);
        const QRectF own(0, 0, box.width(), box.height());
        // Used for both paths below, so the shadow is made from the same fill and stroke as the
        // shape. The outline comes second because the fill would cover its inner half.
        auto paintShape = [&](QPainter& p) {
            if (fill && geometry.fill)
                paint(*fill, *geometry.fill, geometry.evenOdd, p, own);
            if (line && geometry.stroke)
                stroke(*geometry.stroke, *line, p);
        };
        if (shadow) {
            const double grow = line ? strokeWidth(*line) * 4 : 0;
            ShadowLayer layerPainter(painter, *shadow, m_scale, own.adjusted(-grow, -grow, grow, grow));
            paintShape(layerPainter.painter());
            layerPainter.finish();
        } else {
            paintShape(painter);
        }
        painter.restore();
    }
    const DeckNode* body = node.child(QStringLiteral("p:txBody"));
    if (!body || !DeckTextLayout::hasText(*body))
        return;
    QRectF textFrame = box;
    // Text is turned but never mirrored, so it is drawn after the shape's transform is restored.
    // flipH is ignored and flipV becomes a half turn: with a rotation of 90 the text stands at
    // 270. A p:txXfrm replaces both frame and angle.
    double angle = turn.flipV ? 180 : 0;
    if (const DeckNode* txXfrm = node.child(QStringLiteral("p:txXfrm"))) {
        textFrame = frame(txXfrm, placement);
        const auto rot = deckInt(*txXfrm, QStringLiteral("rot"));
        angle = rot ? static_cast<double>(*rot) / 60000 : 0;
    } else {
        angle += turn.rotation;
    }
    painter.save();
    painter.translate(textFrame.center());
    if (angle != 0)
        painter.rotate(angle);
    painter.translate(-textFrame.width() / 2, -textFrame.height() / 2);
    const std::vector<const DeckNode*> rest(chain.begin() + 1, chain.end());
    DeckTextLayout::draw(*body, listStyles(node, rest, style, layer), bodyStyle(node, rest), m_theme, m_palette,
                         m_number, painter, QRectF(0, 0, textFrame.width(), textFrame.height()));
    painter.restore();
}

// given is the frame to use when the chain has no sized a:xfrm; with neither, nothing is drawn.
void DeckSlide::drawPicture(const DeckNode& node, const QString& part, int layer, std::optional<QRectF> given,
                            QPainter& painter, const Placement& placement) const
{
    const std::vector<const DeckNode*> chain = chainOf(*this, node, layer);
    const std::vector<const DeckNode*> spPrs = spPrsOf(chain);
    const DeckNode* xfrm = sizedXfrm(spPrs);
    if (!xfrm && !given)
        return;
    const QRectF box = xfrm ? frame(xfrm, placement) : *given;
    const DeckNode* blipFill = node.child(QStringLiteral("p:blipFill"));
    if (!blipFill)
        return;
    const ShapeGeometry geometry = shapeGeometry(geometryOf(spPrs), box.width(), box.height());
    const DeckNode* style = node.child(QStringLiteral("p:style"));
    const auto line = resolveLine(spPrs, style);
    const auto shadow = resolveShadow(spPrs);
    const Turn turn = xfrm ? Turn::of(xfrm) : Turn{};
    painter.save();
    turn.enter(painter, box);
    const QRectF own(0, 0, box.width(), box.height());
    auto paintPicture = [&](QPainter& p) {
        p.save();
        if (geometry.fill) {
            QPainterPath clip = *geometry.fill;
            clip.setFillRule(Qt::WindingFill);
            p.setClipPath(clip, Qt::IntersectClip);
        } else {
            p.setClipRect(own, Qt::IntersectClip);
        }
        drawBlip(*blipFill, part, p, own);
        // The clip is dropped before the outline is stroked, otherwise it would cut off the outer
        // half of the line.
        p.restore();
        if (line && geometry.stroke)
            stroke(*geometry.stroke, *line, p);
    };
    if (shadow) {
        ShadowLayer layerPainter(painter, *shadow, m_scale, own.adjusted(-4, -4, 4, 4));
        paintPicture(layerPainter.painter());
        layerPainter.finish();
    } else {
        paintPicture(painter);
    }
    painter.restore();
}

// Finds the mapping that puts the group's inner rectangle (a:chOff, a:chExt) onto its frame. With
// a frame at x 100 and 200 wide, chOff x 1000 and chExt cx 4000, sx is 0.05 and tx is 100 - 50 =
// 50, so child x 1000 lands on 100 and 5000 on 300. A zero or missing extent keeps the parent's
// scale.
DeckSlide::Placement DeckSlide::childPlacement(const DeckNode& grpSpPr, const Placement& placement)
{
    Placement child = placement;
    const DeckNode* xfrm = grpSpPr.child(QStringLiteral("a:xfrm"));
    if (!xfrm)
        return child;
    const QRectF f = frame(xfrm, placement);
    auto value = [](const DeckNode* n, const char* name) {
        const auto v = n ? n->number(QLatin1String(name)) : std::nullopt;
        return v.value_or(0.0);
    };
    const DeckNode* chExt = xfrm->child(QStringLiteral("a:chExt"));
    const DeckNode* chOff = xfrm->child(QStringLiteral("a:chOff"));
    const double cx = value(chExt, "cx"), cy = value(chExt, "cy");
    if (cx > 0)
        child.sx = f.width() / cx;
    if (cy > 0)
        child.sy = f.height() / cy;
    child.tx = f.x() - child.sx * value(chOff, "x");
    child.ty = f.y() - child.sy * value(chOff, "y");
    return child;
}

void DeckSlide::drawGroup(const DeckNode& node, const QString& part, int layer, const FillChoice& groupFill,
                          QPainter& painter, const Placement& placement) const
{
    painter.save();
    Placement child = placement;
    FillChoice fill = groupFill;
    if (const DeckNode* grpSpPr = node.child(QStringLiteral("p:grpSpPr"))) {
        child = childPlacement(*grpSpPr, placement);
        if (const DeckNode* xfrm = grpSpPr->child(QStringLiteral("a:xfrm"))) {
            const Turn turn = Turn::of(xfrm);
            if (turn.rotation != 0 || turn.flipH || turn.flipV) {
                const QRectF f = frame(xfrm, placement);
                // Turns about the frame's centre and then moves back, unlike Turn::enter, because
                // childPlacement already includes the frame's position.
                painter.translate(f.center());
                if (turn.rotation != 0)
                    painter.rotate(turn.rotation);
                painter.scale(turn.flipH ? -1 : 1, turn.flipV ? -1 : 1);
                painter.translate(-f.center());
            }
        }
        for (const auto& c : grpSpPr->children) {
            const FillChoice choice = fillChoice(*c, std::nullopt, part, groupFill);
            if (choice.state == FillChoice::State::unset)
                continue;
            // An explicit no fill is passed down as unset, which a child's a:grpFill reads as
            // none. A group with no fill element hands on the fill it was given.
            fill = choice.state == FillChoice::State::fill ? choice : FillChoice::unset();
            break;
        }
    }
    for (const auto& c : node.children)
        drawShape(*c, part, layer, fill, painter, child);
    painter.restore();
}

void DeckSlide::drawGraphicFrame(const DeckNode& node, const QString& part, int layer, QPainter& painter,
                                 const Placement& placement) const
{
    const DeckNode* xfrm = nullptr;
    for (const DeckNode* n : chainOf(*this, node, layer)) {
        xfrm = n->child(QStringLiteral("p:xfrm"));
        if (!xfrm)
            xfrm = n->find(QStringLiteral("p:spPr/a:xfrm"));
        if (xfrm)
            break;
    }
    if (!xfrm)
        return;
    const DeckNode* data = node.find(QStringLiteral("a:graphic/a:graphicData"));
    if (!data)
        return;
    const QRectF rect = frame(xfrm, placement);
    if (const DeckNode* table = data->child(QStringLiteral("a:tbl"))) {
        DeckTable(*this, *table, part).draw(painter, rect, placement);
        return;
    }
    const QString uri = data->attr(QStringLiteral("uri")).value_or(QString());
    if (uri.endsWith(QLatin1String("/diagram"))) {
        drawDiagram(*data, part, painter, rect, placement);
        return;
    }
    if (uri.endsWith(QLatin1String("/chart"))) {
        painter.save();
        drawChart(*data, part, painter, rect);
        painter.restore();
        return;
    }
    // Other content is shown through the first p:pic found below the data. Layer 1 keeps that
    // picture from inheriting, and rect is its frame if it has no sized one.
    const auto pictures = data->descendants(QStringLiteral("p:pic"));
    if (!pictures.empty())
        drawPicture(*pictures.front(), part, 1, rect, painter, placement);
}

// Draws the shapes stored in a separate drawing part. The route goes from the r:dm id to the data
// part, from there to the relId in its extension, and back to a relation of the part that holds
// the frame.
void DeckSlide::drawDiagram(const DeckNode& data, const QString& part, QPainter& painter, const QRectF& rect,
                            const Placement& placement) const
{
    const Deck::Relations rels = m_deck->relations(part);
    std::optional<QString> drawing;
    if (const auto dm = data.find(QStringLiteral("dgm:relIds")) ? data.find(QStringLiteral("dgm:relIds"))->attr(QStringLiteral("r:dm"))
                                                                : std::nullopt) {
        const auto dataRel = rels.constFind(*dm);
        const auto dataPart = dataRel != rels.constEnd() ? m_deck->part(dataRel->target) : nullptr;
        const auto exts = dataPart ? dataPart->descendants(QStringLiteral("p:dataModelExt")) : std::vector<const DeckNode*>{};
        const auto relId = exts.empty() ? std::nullopt : exts.front()->attr(QStringLiteral("relId"));
        if (relId)
            if (const auto drawRel = rels.constFind(*relId); drawRel != rels.constEnd())
                drawing = drawRel->target;
    }
    // If that route fails, the drawing is found by relation type, but only when there is exactly
    // one; with several, nothing tells which belongs to this frame.
    if (!drawing) {
        std::vector<QString> drawings;
        for (const auto& rel : rels)
            if (rel.type.endsWith(QLatin1String("/diagramDrawing")))
                drawings.push_back(rel.target);
        if (drawings.size() != 1)
            return;
        drawing = drawings.front();
    }
    const auto root = m_deck->part(*drawing);
    const DeckNode* tree = root ? root->descendants(QStringLiteral("p:spTree")).empty()
                                      ? nullptr
                                      : root->descendants(QStringLiteral("p:spTree")).front()
                                : nullptr;
    if (!tree)
        return;
    // Keeps the current scale but moves the origin to the frame's corner, so the drawing's
    // coordinates count from there.
    const Placement inner{placement.sx, placement.sy, rect.x(), rect.y()};
    // The drawing is passed as the part, so picture ids inside it are looked up in its own
    // relations.
    for (const auto& c : tree->children)
        drawShape(*c, *drawing, 0, FillChoice::unset(), painter, inner);
}

} // namespace corbelia
