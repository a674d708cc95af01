/*
 * Turns one slide of a deck into pixels and works out what its shapes inherit. Deck::image takes a
 * ReadGate pass, has DeckSlide::read follow the links from slide to layout to master to theme,
 * then scales a painter to points and calls draw. draw paints the background and walks the shape
 * trees from the farthest layer to the nearest, so the slide's own shapes end on top. The
 * placeholder methods find the layout and master shapes behind a slide's shape, nearest first; the
 * style methods read that list backwards so that the nearest setting wins. Nodes travel as plain
 * pointers into trees owned elsewhere, so those trees must outlive them.
 */
#include "office/slides/DeckSlide.h"

#include "office/ReadGate.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corbelia {

namespace {

// The user space of a slide picture counts in points, and so do its fonts:
// the bitmap claims 72 dots per inch.
constexpr int dotsPerMeterAt72 = 2835;

// Starts from the default map and lets the master's map, then the layout's override, then the
// slide's, take its place. Each one replaces the whole map, not single entries, so a slide's
// override leaves nothing of the master's.
DeckPalette paletteFor(const Deck& deck, const DeckTheme& theme, const DeckNode* master, const DeckNode* layout,
                       const DeckNode* slide)
{
    QHash<QString, QString> map = DeckPalette::defaultMap();
    if (const DeckNode* clrMap = master ? master->child(QStringLiteral("p:clrMap")) : nullptr)
        map = clrMap->attrs;
    for (const DeckNode* root : {layout, slide})
        if (const DeckNode* o = root ? root->find(QStringLiteral("p:clrMapOvr/a:overrideClrMapping")) : nullptr)
            map = o->attrs;
    (void)deck;
    return DeckPalette{theme, map};
}

// The children of a shape tree with alternate content opened: the fallback,
// or else the choice, stands for it.
std::vector<const DeckNode*> treeCandidates(const DeckNode& tree)
{
    // Plain pointers into the tree, which must outlive the list. Document order is kept, since
    // findPlaceholder takes the first match.
    std::vector<const DeckNode*> out;
    for (const auto& c : tree.children) {
        if (c->name != u"mc:AlternateContent") {
            out.push_back(c.get());
            continue;
        }
        const DeckNode* chosen = c->child(QStringLiteral("mc:Fallback"));
        if (!chosen)
            chosen = c->child(QStringLiteral("mc:Choice"));
        if (chosen)
            for (const auto& g : chosen->children)
                out.push_back(g.get());
    }
    return out;
}

} // namespace

// The height follows from the width and the deck's proportions: 1440 pixels for a slide of 720 by
// 540 points give 1080 rows and a scale of 2. A bad index, width or slide size gives a null image,
// as do a failed allocation, a pass given up and an unreadable slide.
QImage Deck::image(int slide, int width) const
{
    if (slide < 0 || slide >= m_slides.size() || width < 1 || m_size.width() <= 0)
        return {};
    // A very flat slide could round to no rows at all, hence the floor of 1.
    const int height = std::max(1, static_cast<int>(std::lround(width * m_size.height() / m_size.width())));
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    image.setDotsPerMeterX(dotsPerMeterAt72);
    image.setDotsPerMeterY(dotsPerMeterAt72);
    image.fill(Qt::white);
    const double s = width / m_size.width();
    // The slide's tree lives while it is drawn.
    const ReadGate::Pass pass(ReadGate::weightOf(m_zip, {m_slides.at(slide)}));
    if (pass.givenUp())
        return {};
    const auto read = DeckSlide::read(shared_from_this(), slide, s);
    if (!read)
        return {};
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    // From here on shapes are drawn in points; read got the same factor, so the slide knows how
    // large a point is in pixels.
    painter.scale(s, s);
    read->draw(painter);
    // The painter has to let go of the image before the image is handed out.
    painter.end();
    return image;
}

// Only the slide part itself can make this fail. A missing link further on leaves everything
// behind it missing too: without a layout there is no master to look up, and the theme falls back
// to the one readTheme gives for null.
std::optional<DeckSlide> DeckSlide::read(std::shared_ptr<const Deck> deck, int index, double scale)
{
    if (!deck || index < 0 || index >= deck->slides().size())
        return std::nullopt;
    const QString slidePath = deck->slides().at(index);
    auto slide = deck->readPart(slidePath);
    if (!slide)
        return std::nullopt;
    const auto layoutPath = deck->related(slidePath, QStringLiteral("slideLayout"));
    const auto layout = layoutPath ? deck->part(*layoutPath) : nullptr;
    const auto masterPath = layoutPath ? deck->related(*layoutPath, QStringLiteral("slideMaster")) : std::nullopt;
    const auto master = masterPath ? deck->part(*masterPath) : nullptr;
    const auto themePath = masterPath ? deck->related(*masterPath, QStringLiteral("theme")) : std::nullopt;
    DeckTheme theme = themePath ? deck->theme(*themePath) : Deck::readTheme(nullptr);
    // Has to come before the theme is moved into the slide on the next line.
    DeckPalette palette = paletteFor(*deck, theme, master.get(), layout.get(), slide.get());
    DeckSlide s(deck, std::move(theme), std::move(palette));
    // Slides are numbered from 1, so index 0 becomes number 1.
    s.m_number = index + 1;
    s.m_scale = scale;
    s.m_slidePath = slidePath;
    s.m_slide = std::move(slide);
    s.m_layoutPath = layoutPath;
    s.m_layout = layout;
    s.m_masterPath = masterPath;
    s.m_master = master;
    return s;
}

// The deck must not be null. A path that is not in the list gives index -1, which read refuses;
// the result then has the default theme and map, no slide tree, and number 1.
DeckSlide DeckSlide::make(std::shared_ptr<const Deck> deck, const QString& slidePath)
{
    const int index = static_cast<int>(deck->slides().indexOf(slidePath));
    if (auto s = read(deck, index, 1))
        return *s;
    DeckTheme theme = Deck::readTheme(nullptr);
    DeckPalette palette{theme, DeckPalette::defaultMap()};
    return DeckSlide(std::move(deck), std::move(theme), std::move(palette));
}

// Needs the slide tree that read puts in place. The layer number tells drawShape where a shape
// comes from: 2 for the master, 1 for the layout, 0 for the slide.
void DeckSlide::draw(QPainter& painter) const
{
    drawBackground(painter);
    const Placement top;
    auto walk = [&](const DeckNode* root, const QString& part, int layer) {
        const DeckNode* tree = root ? root->find(QStringLiteral("p:cSld/p:spTree")) : nullptr;
        if (!tree)
            return;
        for (const auto& c : tree->children)
            drawShape(*c, part, layer, FillChoice::unset(), painter, top);
    };
    // A "0" on the slide hides the shapes of both master and layout; a "0" on the layout hides
    // just the master's. An absent attribute counts as shown.
    if (m_slide->attr(QStringLiteral("showMasterSp")) != u"0") {
        if (!(m_layout && m_layout->attr(QStringLiteral("showMasterSp")) == u"0") && m_masterPath)
            walk(m_master.get(), *m_masterPath, 2);
        if (m_layoutPath)
            walk(m_layout.get(), *m_layoutPath, 1);
    }
    walk(m_slide.get(), m_slidePath, 0);
}

// The nearest owner with a background wins outright: slide, then layout, then master. When none
// yields a fill nothing is painted, and what the painter already holds stays, such as the white
// laid down by Deck::image.
void DeckSlide::drawBackground(QPainter& painter) const
{
    const std::pair<const DeckNode*, QString> owners[] = {
        {m_slide.get(), m_slidePath},
        {m_layout.get(), m_layoutPath.value_or(QString())},
        {m_master.get(), m_masterPath.value_or(QString())},
    };
    const DeckNode* bg = nullptr;
    QString part;
    for (const auto& [root, path] : owners) {
        if (root && (bg = root->find(QStringLiteral("p:cSld/p:bg")))) {
            // The owner's path goes along to fillChoice, so that a background from the master is
            // resolved against the master's part and not the slide's.
            part = path;
            break;
        }
    }
    if (!bg)
        return;
    std::optional<Fill> fill;
    if (const DeckNode* pr = bg->child(QStringLiteral("p:bgPr"))) {
        for (const auto& c : pr->children) {
            const FillChoice choice = fillChoice(*c, std::nullopt, part, FillChoice::unset());
            // Children that make no choice are passed over; the first that does settles the fill.
            if (choice.state == FillChoice::State::unset)
                continue;
            fill = choice.fill;
            break;
        }
    } else if (const DeckNode* ref = bg->child(QStringLiteral("p:bgRef"))) {
        const auto idx = deckInt(*ref, QStringLiteral("idx"));
        if (!idx)
            return;
        const auto placeholder = m_palette.firstColor(ref);
        // The index counts from 1 in the theme's fills and from 1001 in its backgrounds: 3 means
        // fills[2], 1003 means backgrounds[2].
        const auto& list = *idx >= 1001 ? m_theme.backgrounds : m_theme.fills;
        const qint64 at = *idx >= 1001 ? *idx - 1001 : *idx - 1;
        // An index outside its list, such as 0, which gives -1 here, falls back to the reference's
        // own colour, if it has one.
        if (at < 0 || at >= static_cast<qint64>(list.size())) {
            if (placeholder)
                fill = Fill::solid(*placeholder);
        } else {
            fill = fillChoice(*list[static_cast<size_t>(at)], placeholder, part, FillChoice::unset()).fill;
        }
    }
    if (!fill)
        return;
    const QRectF rect(QPointF(0, 0), m_deck->size());
    QPainterPath path;
    path.addRect(rect);
    paint(*fill, path, false, painter, rect);
}

// The first child whose name starts with "p:nv" decides, so one test serves the different kinds of
// shape. Null means the shape is no placeholder.
const DeckNode* DeckSlide::placeholder(const DeckNode& shape)
{
    for (const auto& c : shape.children)
        if (c->name.startsWith(QLatin1String("p:nv")))
            return c->find(QStringLiteral("p:nvPr/p:ph"));
    return nullptr;
}

// Returns up to two shapes, the layout's before the master's. If the layout has no match, the
// master's shape comes first, so the front is the nearest ancestor and not necessarily the
// layout's.
std::vector<const DeckNode*> DeckSlide::inherited(const DeckNode& shape) const
{
    const DeckNode* ph = placeholder(shape);
    if (!ph)
        return {};
    const auto type = ph->attr(QStringLiteral("type"));
    const auto idx = ph->attr(QStringLiteral("idx"));
    const DeckNode* l = findPlaceholder(m_layout.get(), type, idx, false);
    std::optional<QString> masterType = type;
    // A slide's placeholder may give just an idx. The layout shape found through that idx then
    // supplies the type by which the master is searched.
    if (!masterType && l)
        if (const DeckNode* lph = placeholder(*l))
            masterType = lph->attr(QStringLiteral("type"));
    const DeckNode* m = findPlaceholder(m_master.get(), masterType, std::nullopt, true);
    std::vector<const DeckNode*> out;
    if (l)
        out.push_back(l);
    if (m)
        out.push_back(m);
    return out;
}

// In a layout an equal idx beats any match by type; in a master the kind alone counts. Among
// equals the first in the tree is taken.
const DeckNode* DeckSlide::findPlaceholder(const DeckNode* root, const std::optional<QString>& type,
                                           const std::optional<QString>& idx, bool master)
{
    const DeckNode* tree = root ? root->find(QStringLiteral("p:cSld/p:spTree")) : nullptr;
    if (!tree)
        return nullptr;
    std::vector<std::pair<const DeckNode*, const DeckNode*>> candidates;
    for (const DeckNode* c : treeCandidates(*tree))
        if (const DeckNode* ph = placeholder(*c))
            candidates.emplace_back(c, ph);
    if (idx && !master)
        for (const auto& [shape, ph] : candidates)
            if (ph->attr(QStringLiteral("idx")) == *idx)
                return shape;
    const QString wanted = placeholderKind(type, master);
    for (const auto& [shape, ph] : candidates) {
        const QString own = ph->attr(QStringLiteral("type")).value_or(QStringLiteral("obj"));
        if (placeholderKind(own, master) == wanted)
            return shape;
    }
    return nullptr;
}

// Folds types into the kinds that are compared. Both title types become "title" and the four small
// fields keep their names; on a master all the rest are "body", so "subTitle" stays itself for a
// layout but finds the body of a master.
QString DeckSlide::placeholderKind(const std::optional<QString>& type, bool master)
{
    if (!type)
        return master ? QStringLiteral("body") : QStringLiteral("obj");
    if (*type == u"ctrTitle" || *type == u"title")
        return QStringLiteral("title");
    if (*type == u"dt" || *type == u"ftr" || *type == u"sldNum" || *type == u"hdr")
        return *type;
    return master ? QStringLiteral("body") : *type;
}

// Builds the levels from the weakest source to the strongest: deck defaults, the master's text
// style for the kind, the master's and layout's placeholders, the shape's font reference, and last
// its own list style. Moving a step changes which setting wins.
DeckParaStyle::Levels DeckSlide::listStyles(const DeckNode& shape, const std::vector<const DeckNode*>& rest,
                                            const DeckNode* style, int layer) const
{
    DeckParaStyle::Levels levels =
        DeckParaStyle::readLevels(m_deck ? m_deck->presentation().child(QStringLiteral("p:defaultTextStyle")) : nullptr,
                                  m_palette);
    // Shapes drawn from a layout or master (layer 1 or 2) skip the placeholder styles.
    if (const DeckNode* ph = layer == 0 ? placeholder(shape) : nullptr) {
        std::optional<QString> type = ph->attr(QStringLiteral("type"));
        if (!type && !rest.empty())
            if (const DeckNode* lph = placeholder(*rest.front()))
                type = lph->attr(QStringLiteral("type"));
        const QString kind = placeholderKind(type.value_or(QStringLiteral("obj")), false);
        const char* which = kind == u"title" ? "p:titleStyle"
            : (kind == u"dt" || kind == u"ftr" || kind == u"sldNum" || kind == u"hdr") ? "p:otherStyle"
                                                                                      : "p:bodyStyle";
        const DeckNode* txStyles = m_master ? m_master->child(QStringLiteral("p:txStyles")) : nullptr;
        if (const DeckNode* master = txStyles ? txStyles->child(QLatin1String(which)) : nullptr)
            DeckParaStyle::overlayLevels(levels, DeckParaStyle::readLevels(master, m_palette));
        // The list is nearest first, so it is laid on backwards for the layout to override the
        // master.
        for (auto it = rest.rbegin(); it != rest.rend(); ++it)
            DeckParaStyle::overlayLevels(
                levels, DeckParaStyle::readLevels((*it)->find(QStringLiteral("p:txBody/a:lstStyle")), m_palette));
    }
    // The font is set on every level, over whatever the placeholders gave; the colour is replaced
    // just when the reference resolves to one.
    if (const DeckNode* fontRef = style ? style->child(QStringLiteral("a:fontRef")) : nullptr) {
        const auto color = m_palette.firstColor(fontRef);
        const QString font = fontRef->attr(QStringLiteral("idx")) == u"major" ? QStringLiteral("+mj-lt")
                                                                             : QStringLiteral("+mn-lt");
        for (auto& level : levels) {
            level.run.font = font;
            if (color)
                level.run.color = color;
        }
    }
    DeckParaStyle::overlayLevels(levels,
                                 DeckParaStyle::readLevels(shape.find(QStringLiteral("p:txBody/a:lstStyle")), m_palette));
    return levels;
}

// Applied from the farthest ancestor to the shape itself, so the nearest body properties are
// applied last.
DeckBodyStyle DeckSlide::bodyStyle(const DeckNode& shape, const std::vector<const DeckNode*>& rest)
{
    DeckBodyStyle body;
    for (auto it = rest.rbegin(); it != rest.rend(); ++it)
        body.apply((*it)->find(QStringLiteral("p:txBody/a:bodyPr")));
    body.apply(shape.find(QStringLiteral("p:txBody/a:bodyPr")));
    return body;
}

// Missing nodes or numbers count as 0. With the default placement an offset of 914400 becomes 72
// points; the size is scaled but not shifted by tx and ty.
QRectF DeckSlide::frame(const DeckNode* xfrm, const Placement& p)
{
    const DeckNode* off = xfrm ? xfrm->child(QStringLiteral("a:off")) : nullptr;
    const DeckNode* ext = xfrm ? xfrm->child(QStringLiteral("a:ext")) : nullptr;
    auto value = [](const DeckNode* n, const char* name) {
        const auto v = n ? n->number(QLatin1String(name)) : std::nullopt;
        return v.value_or(0.0);
    };
    return QRectF(p.tx + p.sx * value(off, "x"), p.ty + p.sy * value(off, "y"), p.sx * value(ext, "cx"),
                  p.sy * value(ext, "cy"));
}

} // namespace corbelia
