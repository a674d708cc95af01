/*
 * Turns the fill, line and shadow markup of a shape into values and paints them with QPainter. The
 * resolve methods take a list of property nodes, strongest first, and give back nothing when there
 * is nothing to draw. Fills and shadows stop at the first node that decides, while lines are built
 * up in layers from the weakest source to the strongest. Fills then go to paint, which hands
 * pictures on to drawBlip, and lines go to stroke, which adds the arrowheads. m_scale converts
 * painter units to device pixels.
 */
#include "office/slides/DeckSlide.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

// Reads an attribute counted in hundred-thousandths, so 25000 becomes 0.25. A null node gives the
// fallback, so callers can pass a failed child lookup straight in. Nothing is clamped here.
double fraction(const DeckNode* node, const char* name, double fallback)
{
    const auto v = node ? deckInt(*node, QLatin1String(name)) : std::nullopt;
    return v ? static_cast<double>(*v) / 100000 : fallback;
}

} // namespace

// Gives alternating dash and gap lengths. Each list needs an even number of entries, because
// QPen::setDashPattern expects pairs. An unknown name gives the empty list, which stroke takes as
// a solid line.
const std::vector<double>& DeckLine::dashPattern(const QString& name)
{
    static const QHash<QString, std::vector<double>> table{
        {QStringLiteral("dash"), {4, 3}},
        {QStringLiteral("sysDash"), {3, 1}},
        {QStringLiteral("dot"), {1, 3}},
        {QStringLiteral("sysDot"), {1, 1}},
        {QStringLiteral("lgDash"), {8, 3}},
        {QStringLiteral("dashDot"), {4, 3, 1, 3}},
        {QStringLiteral("lgDashDot"), {8, 3, 1, 3}},
        {QStringLiteral("lgDashDotDot"), {8, 3, 1, 3, 1, 3}},
        {QStringLiteral("sysDashDot"), {3, 1, 1, 1}},
        {QStringLiteral("sysDashDotDot"), {3, 1, 1, 1, 1, 1}},
    };
    static const std::vector<double> solid;
    const auto it = table.constFind(name);
    return it == table.constEnd() ? solid : *it;
}

double DeckLine::arrowSizeFactor(const QString& size)
{
    if (size == u"sm")
        return 2;
    if (size == u"lg")
        return 5;
    return 3;
}

// Reads one element as a fill, with three outcomes. Unset means it is no fill at all, so callers
// go on to the next element; none means a fill was named but leaves nothing to paint, and it ends
// the search just as a real fill does.
DeckSlide::FillChoice DeckSlide::fillChoice(const DeckNode& e, std::optional<DeckColor> placeholderColor,
                                            const QString& part, const FillChoice& groupFill) const
{
    const QString& name = e.name;
    if (name == u"a:noFill")
        return FillChoice::none();
    if (name == u"a:solidFill") {
        const auto color = m_palette.firstColor(&e, placeholderColor);
        return color ? FillChoice::of(Fill::solid(*color)) : FillChoice::none();
    }
    if (name == u"a:gradFill") {
        std::vector<std::pair<double, DeckColor>> stops;
        if (const DeckNode* list = e.child(QStringLiteral("a:gsLst")))
            for (const DeckNode* gs : list->childrenNamed(QStringLiteral("a:gs")))
                if (const auto color = m_palette.firstColor(gs, placeholderColor))
                    stops.emplace_back(fraction(gs, "pos", 0), *color);
        // QGradient needs ascending stops. The stable sort keeps stops at equal positions in
        // document order, so a hard edge made of two stops at 0.5 keeps its colours on the right
        // sides.
        std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        if (stops.empty())
            return FillChoice::none();
        if (stops.size() == 1)
            return FillChoice::of(Fill::solid(stops.front().second));
        const DeckNode* lin = e.child(QStringLiteral("a:lin"));
        const auto ang = lin ? deckInt(*lin, QStringLiteral("ang")) : std::nullopt;
        // Angles come in 60000ths of a degree: 5400000 is 90, which paint draws from top to
        // bottom. An a:path child makes the gradient radial, and the angle is then ignored.
        return FillChoice::of(Fill::gradient(std::move(stops), ang ? static_cast<double>(*ang) / 60000 : 0.0,
                                             e.child(QStringLiteral("a:path")) != nullptr));
    }
    // The node is read again at paint time, so its tree must outlive the fill. The part goes along
    // because picture ids are looked up in that part's relations.
    if (name == u"a:blipFill")
        return FillChoice::of(Fill::picture(&e, part));
    if (name == u"a:pattFill") {
        const DeckColor fg = m_palette.firstColor(e.child(QStringLiteral("a:fgClr")), placeholderColor)
                                 .value_or(DeckColor{0, 0, 0, 1});
        const DeckColor bg = m_palette.firstColor(e.child(QStringLiteral("a:bgClr")), placeholderColor)
                                 .value_or(DeckColor{1, 1, 1, 1});
        const QString preset = e.attr(QStringLiteral("prst")).value_or(QString());
        // A pattern is painted as one flat colour, background and foreground mixed by t. pct25
        // gives 0.25, so black on white becomes 0.75 grey. A pct name without a readable number
        // keeps 0.5.
        double t = 0.5;
        bool ok = false;
        if (preset.startsWith(QLatin1String("pct"))) {
            const int n = preset.mid(3).toInt(&ok);
            if (ok)
                t = n / 100.0;
        } else if (preset.startsWith(QLatin1String("lt"))) {
            t = 0.25;
        }
        auto mix = [t](double b, double f) { return b + (f - b) * t; };
        return FillChoice::of(
            Fill::solid(DeckColor{mix(bg.r, fg.r), mix(bg.g, fg.g), mix(bg.b, fg.b), mix(bg.a, fg.a)}));
    }
    // Without a group fill the answer is none rather than unset, so the shape does not go on to
    // pick up a style fill.
    if (name == u"a:grpFill")
        return groupFill.state == FillChoice::State::unset ? FillChoice::none() : groupFill;
    return FillChoice::unset();
}

// The first fill element found in node order wins, so a:noFill on the shape blocks both inherited
// fills and the style. The style's a:fillRef counts only when no node decides.
std::optional<DeckSlide::Fill> DeckSlide::resolveFill(const std::vector<const DeckNode*>& spPrs, const DeckNode* style,
                                                      const QString& part, const FillChoice& groupFill) const
{
    for (const DeckNode* spPr : spPrs)
        for (const auto& c : spPr->children) {
            const FillChoice choice = fillChoice(*c, std::nullopt, part, groupFill);
            if (choice.state != FillChoice::State::unset)
                return choice.fill;
        }
    const DeckNode* ref = style ? style->child(QStringLiteral("a:fillRef")) : nullptr;
    if (!ref)
        return std::nullopt;
    const auto idx = deckInt(*ref, QStringLiteral("idx"));
    if (!idx || *idx < 1)
        return std::nullopt;
    const auto placeholder = m_palette.firstColor(ref);
    // Both lists count from 1, and indexes from 1001 select the backgrounds: idx 3 is fills[2],
    // idx 1002 is backgrounds[1]. The check above keeps at from going negative.
    const auto& list = *idx >= 1001 ? m_theme.backgrounds : m_theme.fills;
    const qint64 at = *idx >= 1001 ? *idx - 1001 : *idx - 1;
    if (at >= static_cast<qint64>(list.size())) {
        if (placeholder)
            return Fill::solid(*placeholder);
        return std::nullopt;
    }
    return fillChoice(*list[static_cast<size_t>(at)], placeholder, part, groupFill).fill;
}

void DeckSlide::paint(const Fill& fill, const QPainterPath& shape, bool evenOdd, QPainter& painter,
                      const QRectF& rect) const
{
    QPainterPath path = shape;
    path.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    if (fill.kind == Fill::Kind::solid) {
        if (fill.color.a > 0)
            painter.fillPath(path, fill.color.toQColor());
        return;
    }
    if (fill.kind == Fill::Kind::gradient) {
        const Fill* g = &fill;
        QGradientStops stops;
        // QGradient accepts positions from 0 to 1 only, so a stop outside is moved to the nearest
        // end.
        for (const auto& [pos, color] : g->stops)
            stops.push_back({std::clamp(pos, 0.0, 1.0), color.toQColor()});
        const QPointF c = rect.center();
        std::unique_ptr<QGradient> gradient;
        if (g->radial) {
            gradient = std::make_unique<QRadialGradient>(c, std::hypot(rect.width(), rect.height()) / 2);
        } else {
            const double theta = g->angle * M_PI / 180;
            // Half the extent of the rectangle along the gradient direction, so the end colours
            // just touch its outermost corners. For 200 by 100, angle 0 gives 100, angle 90 gives
            // 50 and angle 45 about 106.
            const double half =
                std::abs(std::cos(theta) * rect.width() / 2) + std::abs(std::sin(theta) * rect.height() / 2);
            const QPointF d(std::cos(theta) * half, std::sin(theta) * half);
            gradient = std::make_unique<QLinearGradient>(c - d, c + d);
        }
        gradient->setStops(stops);
        gradient->setSpread(QGradient::PadSpread);
        painter.fillPath(path, QBrush(*gradient));
        return;
    }
    if (!fill.element)
        return;
    painter.save();
    painter.setClipPath(path, Qt::IntersectClip);
    drawBlip(*fill.element, fill.part, painter, rect);
    painter.restore();
}

// Works out the pixel size to request for a picture. Dividing by the visible fractions gives the
// size of the whole uncropped image. A 200 by 100 rect with vw 0.5, vh 1 and m_scale 2 gives 400 *
// 2 * 1.05 = 840.
int DeckSlide::blipPixels(const QRectF& rect, double vw, double vh) const
{
    const double n = m_scale * std::max(rect.width() / vw, rect.height() / vh) * 1.05;
    // std::clamp would let NaN through, and converting NaN to int is undefined, so this test comes
    // first.
    if (!std::isfinite(n))
        return 16;
    return static_cast<int>(std::clamp(n, 16.0, 8192.0));
}

// A missing id, deck, relation or image ends the call before the painter is touched. The stretched
// branch sets no clip of its own, so the caller must clip first, as paint and drawPicture do.
void DeckSlide::drawBlip(const DeckNode& blipFill, const QString& part, QPainter& painter, const QRectF& rect) const
{
    const DeckNode* blip = blipFill.child(QStringLiteral("a:blip"));
    const auto id = blip ? blip->attr(QStringLiteral("r:embed")) : std::nullopt;
    if (!id || !m_deck)
        return;
    const auto relations = m_deck->relations(part);
    const auto rel = relations.constFind(*id);
    if (rel == relations.constEnd())
        return;
    const DeckNode* src = blipFill.child(QStringLiteral("a:srcRect"));
    const double l = fraction(src, "l", 0), t = fraction(src, "t", 0), r = fraction(src, "r", 0),
                 b = fraction(src, "b", 0);
    // Visible share after cropping; l and r of 0.25 leave 0.5. The floor avoids dividing by zero
    // when the crops take the whole image.
    const double vw = std::max(1 - l - r, 0.01), vh = std::max(1 - t - b, 0.01);
    const QImage image = m_deck->picture(rel->target, blipPixels(rect, vw, vh));
    if (image.isNull())
        return;
    painter.save();
    if (const DeckNode* alpha = blip->child(QStringLiteral("a:alphaModFix")))
        if (const auto amt = deckInt(*alpha, QStringLiteral("amt")))
            painter.setOpacity(painter.opacity() * std::clamp(static_cast<double>(*amt) / 100000, 0.0, 1.0));
    if (const DeckNode* tile = blipFill.child(QStringLiteral("a:tile"))) {
        const double sx = fraction(tile, "sx", 1), sy = fraction(tile, "sy", 1);
        // Each image pixel counts as 0.75 units, so 200 pixels at sx 0.5 give tiles 75 wide. The
        // minimum of 1 keeps the loops below moving, as a zero step would never reach the far
        // edge.
        const double tw = std::max(image.width() * 0.75 * sx, 1.0), th = std::max(image.height() * 0.75 * sy, 1.0);
        painter.setClipRect(rect, Qt::IntersectClip);
        for (double y = rect.top(); y < rect.bottom(); y += th)
            for (double x = rect.left(); x < rect.right(); x += tw)
                painter.drawImage(QRectF(x, y, tw, th), image);
    } else {
        const DeckNode* fill = blipFill.find(QStringLiteral("a:stretch/a:fillRect"));
        const double fl = fraction(fill, "l", 0), ft = fraction(fill, "t", 0), fr = fraction(fill, "r", 0),
                     fb = fraction(fill, "b", 0);
        const QRectF dst(rect.x() + rect.width() * fl, rect.y() + rect.height() * ft, rect.width() * (1 - fl - fr),
                         rect.height() * (1 - ft - fb));
        // The whole image is drawn, enlarged and shifted so that its uncropped window lands on
        // dst. With dst 100 wide, l 0.25 and vw 0.5, the image is 200 wide and starts 50 to the
        // left.
        painter.drawImage(QRectF(dst.x() - l * dst.width() / vw, dst.y() - t * dst.height() / vh, dst.width() / vw,
                                 dst.height() / vh),
                          image);
    }
    painter.restore();
}

// Applies the theme line named by the style, then the property nodes from last to first. Each step
// overwrites only what its node states, so a shape can change the colour and keep an inherited
// width. No colour at the end means no line.
std::optional<DeckSlide::Line> DeckSlide::resolveLine(const std::vector<const DeckNode*>& spPrs,
                                                      const DeckNode* style) const
{
    Line line;
    if (const DeckNode* ref = style ? style->child(QStringLiteral("a:lnRef")) : nullptr) {
        const auto idx = deckInt(*ref, QStringLiteral("idx"));
        if (idx && *idx >= 1 && *idx <= static_cast<qint64>(m_theme.lines.size()))
            apply(*m_theme.lines[static_cast<size_t>(*idx - 1)], line, m_palette.firstColor(ref));
    }
    for (auto it = spPrs.rbegin(); it != spPrs.rend(); ++it)
        if (const DeckNode* ln = (*it)->child(QStringLiteral("a:ln")))
            apply(*ln, line, std::nullopt);
    if (!line.color)
        return std::nullopt;
    return line;
}

void DeckSlide::apply(const DeckNode& ln, Line& line, std::optional<DeckColor> placeholderColor) const
{
    if (const auto w = deckInt(ln, QStringLiteral("w")))
        line.width = static_cast<double>(*w) / 12700;
    if (const auto cap = ln.attr(QStringLiteral("cap"))) {
        if (*cap == u"rnd")
            line.cap = Line::Cap::round;
        else if (*cap == u"sq")
            line.cap = Line::Cap::square;
        else if (*cap == u"flat")
            line.cap = Line::Cap::butt;
    }
    // A fill whose colour cannot be resolved clears the line's colour, as a:noFill does. A
    // stronger node applied later can set it again, with width and dash still in place.
    for (const auto& c : ln.children) {
        const QString& name = c->name;
        if (name == u"a:noFill") {
            line.color.reset();
        } else if (name == u"a:solidFill") {
            line.color = m_palette.firstColor(c.get(), placeholderColor);
        } else if (name == u"a:gradFill") {
            const DeckNode* list = c->child(QStringLiteral("a:gsLst"));
            const DeckNode* first = list && !list->children.empty() ? list->children.front().get() : nullptr;
            line.color = m_palette.firstColor(first, placeholderColor);
        } else if (name == u"a:prstDash") {
            line.dash = c->attr(QStringLiteral("val"));
        } else if (name == u"a:round") {
            line.join = Line::Join::round;
        } else if (name == u"a:bevel") {
            line.join = Line::Join::bevel;
        } else if (name == u"a:miter") {
            line.join = Line::Join::miter;
        } else if (name == u"a:headEnd" || name == u"a:tailEnd") {
            // A missing type is stored as none rather than skipped, so it replaces an arrowhead
            // from a weaker source.
            Line::End end{c->attr(QStringLiteral("type")).value_or(QStringLiteral("none")),
                          c->attr(QStringLiteral("w")).value_or(QStringLiteral("med")),
                          c->attr(QStringLiteral("len")).value_or(QStringLiteral("med"))};
            (name == u"a:headEnd" ? line.head : line.tail) = end;
        }
    }
}

// Widens thin lines to at least one device pixel. At m_scale 2 the minimum is 0.5, so a width of
// 0.25 is drawn as 0.5.
double DeckSlide::strokeWidth(const Line& line) const
{
    return std::max(line.width, m_scale > 0 ? 1 / m_scale : line.width);
}

void DeckSlide::stroke(const QPainterPath& path, const Line& line, QPainter& painter) const
{
    if (!line.color || line.color->a <= 0)
        return;
    const double lw = strokeWidth(line);
    painter.save();
    QPen pen(line.color->toQColor(), lw);
    pen.setCapStyle(line.cap == Line::Cap::round ? Qt::RoundCap : line.cap == Line::Cap::square ? Qt::SquareCap : Qt::FlatCap);
    pen.setJoinStyle(line.join == Line::Join::miter ? Qt::MiterJoin : line.join == Line::Join::bevel ? Qt::BevelJoin : Qt::RoundJoin);
    if (line.dash) {
        const auto& pattern = DeckLine::dashPattern(*line.dash);
        if (!pattern.empty()) // Qt counts dashes in pen widths already
            pen.setDashPattern(QList<qreal>(pattern.begin(), pattern.end()));
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    if (line.head || line.tail) {
        Line solid = line;
        solid.width = lw;
        drawArrows(path, solid, painter);
    }
    painter.restore();
}

// Control points of curves are included. The neighbour of a curve's end is then its control point,
// so an arrowhead follows the tangent there and not the chord.
std::vector<QPointF> arrowPoints(const QPainterPath& path)
{
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        points.emplace_back(e.x, e.y);
    }
    return points;
}

std::optional<QPointF> firstDistinctPoint(const std::vector<QPointF>& points, size_t index, bool backward)
{
    if (index >= points.size())
        return std::nullopt;
    const QPointF tip = points[index];
    auto far = [&](const QPointF& p) { return std::hypot(p.x() - tip.x(), p.y() - tip.y()) > 0.01; };
    if (backward) {
        for (size_t i = index; i-- > 0;)
            if (far(points[i]))
                return points[i];
    } else {
        for (size_t i = index + 1; i < points.size(); ++i)
            if (far(points[i]))
                return points[i];
    }
    return std::nullopt;
}

void DeckSlide::drawArrows(const QPainterPath& path, const Line& line, QPainter& painter) const
{
    const std::vector<QPointF> points = arrowPoints(path);
    if (points.size() < 2 || !line.color)
        return;
    if (line.head && line.head->type != u"none")
        if (const auto from = firstDistinctPoint(points, 0, false))
            drawArrowhead(points.front(), *from, *line.head, line.width, *line.color, painter);
    if (line.tail && line.tail->type != u"none")
        if (const auto from = firstDistinctPoint(points, points.size() - 1, true))
            drawArrowhead(points.back(), *from, *line.tail, line.width, *line.color, painter);
}

// u points along the line to the tip, n is perpendicular to it and b is the middle of the base.
// For a line from (0,0) to (10,0) of width 2 with medium sizes, w and l are 6 and the base corners
// are (4,3) and (4,-3).
void DeckSlide::drawArrowhead(QPointF tip, QPointF from, const DeckLine::End& end, double lineWidth,
                              const DeckColor& color, QPainter& painter)
{
    const double base = std::max(1.5, lineWidth);
    const double w = base * DeckLine::arrowSizeFactor(end.w), l = base * DeckLine::arrowSizeFactor(end.len);
    const QPointF d = tip - from;
    const double length = std::max(std::hypot(d.x(), d.y()), 0.001);
    const QPointF u = d / length, n(-u.y(), u.x());
    const QPointF b = tip - l * u;
    QPainterPath head;
    head.setFillRule(Qt::WindingFill);
    painter.save();
    // The open head is stroked with the pen that stroke left on the painter. The dash is turned
    // off, or the two short arms would break up.
    if (end.type == u"arrow") {
        QPen pen = painter.pen();
        pen.setStyle(Qt::SolidLine);
        painter.setPen(pen);
        head.moveTo(b + w / 2 * n);
        head.lineTo(tip);
        head.lineTo(b - w / 2 * n);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(head);
        painter.restore();
        return;
    }
    if (end.type == u"stealth") {
        head.moveTo(tip);
        head.lineTo(b + w / 2 * n);
        head.lineTo(tip - 0.6 * l * u);
        head.lineTo(b - w / 2 * n);
    } else if (end.type == u"oval") {
        head.addEllipse(tip, w / 2, w / 2);
    } else if (end.type == u"diamond") {
        head.moveTo(tip + l / 2 * u);
        head.lineTo(tip + w / 2 * n);
        head.lineTo(tip - l / 2 * u);
        head.lineTo(tip - w / 2 * n);
    } else {
        head.moveTo(tip);
        head.lineTo(b + w / 2 * n);
        head.lineTo(b - w / 2 * n);
    }
    head.closeSubpath();
    painter.fillPath(head, color.toQColor());
    painter.restore();
}

// The first node with an a:effectLst decides alone, so an empty list removes a shadow that a later
// node would supply.
std::optional<DeckSlide::Shadow> DeckSlide::resolveShadow(const std::vector<const DeckNode*>& spPrs) const
{
    for (const DeckNode* spPr : spPrs) {
        const DeckNode* effects = spPr->child(QStringLiteral("a:effectLst"));
        if (!effects)
            continue;
        const DeckNode* outer = effects->child(QStringLiteral("a:outerShdw"));
        if (!outer)
            return std::nullopt;
        const auto color = m_palette.firstColor(outer);
        if (!color)
            return std::nullopt;
        auto number = [&](const char* name, double divisor) {
            const auto v = deckInt(*outer, QLatin1String(name));
            return v ? static_cast<double>(*v) / divisor : 0.0;
        };
        // Turns distance and direction into an offset with y pointing down: dist 38100 and dir
        // 5400000 are 3 units at 90 degrees, so (0, 3).
        const double dist = number("dist", 12700), dir = number("dir", 60000) * M_PI / 180;
        return Shadow{*color, number("blurRad", 12700), std::cos(dir) * dist, std::sin(dir) * dist};
    }
    return std::nullopt;
}

} // namespace corbelia
