/*
 * Lays out and draws a table. draw first has layOut find the table's style, turn it into regions
 * (the whole table, bands, edge rows and columns), place the columns and grow rows to fit their
 * text. Each cell's fill, borders and text are then resolved from its own properties and the
 * regions that cover it. Regions are listed from weakest to strongest, an order that textLevels,
 * cellFill and edgeLine all depend on. Styles the deck does not define come from a few built-in
 * ones, written as XML on first use and kept in a cache shared by all tables under one lock.
 */
#include "office/slides/DeckTable.h"

#include "office/slides/DeckTextLayout.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace corbelia {

namespace {

const QString& gridStyleID()
{
    static const QString id = QStringLiteral("{5940675A-B579-460E-94D1-54222C63F5DA}");
    return id;
}

// Maps a style id to the scheme colour that accentStyleXML builds the style from. The lookup is
// exact, braces and capitals included.
const QHash<QString, QString>& accentStyles()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}"), QStringLiteral("accent1")},
        {QStringLiteral("{21E4AEA4-8DFA-4A89-87EB-49C32662AFE0}"), QStringLiteral("accent2")},
        {QStringLiteral("{F5AB1C69-6EDB-4FF4-983F-18BD219EF322}"), QStringLiteral("accent3")},
        {QStringLiteral("{00A15C55-8517-42AA-B614-E9B94910E393}"), QStringLiteral("accent4")},
        {QStringLiteral("{7DF18680-E054-41AD-8BC1-D1AEF772440D}"), QStringLiteral("accent5")},
        {QStringLiteral("{93296810-A885-4BE3-A3E7-6D5BEEA58F35}"), QStringLiteral("accent6")},
        {QStringLiteral("{073A0DAA-6AF3-43AB-8588-CEC1D06C72B9}"), QStringLiteral("dk1")},
    };
    return table;
}

// Guards styleCache, which slides drawn on different threads share. Whoever touches the cache must
// hold it.
QMutex styleLock;
QHash<QString, std::shared_ptr<const DeckNode>>& styleCache()
{
    static QHash<QString, std::shared_ptr<const DeckNode>> cache;
    return cache;
}

// Writes the style as the markup a deck could carry itself, so that regionList and the rest read
// built-in and deck styles the same way. The argument is a scheme colour name such as "accent1".
QString accentStyleXML(const QString& x)
{
    const QString thin = DeckTable::lineXML(12700, QStringLiteral("lt1"));
    const QString thick = DeckTable::lineXML(38100, QStringLiteral("lt1"));
    // The text comes out in lt1 and not black: textLevels lets a colour beside the font reference
    // override the one inside it.
    const QString header = QStringLiteral("<a:tcTxStyle b=\"on\"><a:fontRef idx=\"minor\"><a:prstClr val=\"black\"/>"
                                          "</a:fontRef><a:schemeClr val=\"lt1\"/></a:tcTxStyle>");
    const QString full = DeckTable::fillXML(QStringLiteral("<a:schemeClr val=\"%1\"/>").arg(x));
    // The bands use a tint of 40000 against 20000 for the whole table. There is no band2H or
    // band2V, so every other row or column shows the whole table's fill.
    const QString band = DeckTable::fillXML(QStringLiteral("<a:schemeClr val=\"%1\"><a:tint val=\"40000\"/></a:schemeClr>").arg(x));
    QString borders;
    for (const char* edge : {"left", "right", "top", "bottom", "insideH", "insideV"})
        borders += QStringLiteral("<a:%1>%2</a:%1>").arg(QLatin1String(edge), thin);
    QString xml = QStringLiteral("<a:tblStyle xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">");
    xml += QStringLiteral("<a:wholeTbl><a:tcTxStyle><a:fontRef idx=\"minor\"><a:prstClr val=\"black\"/></a:fontRef>"
                          "<a:schemeClr val=\"dk1\"/></a:tcTxStyle><a:tcStyle><a:tcBdr>%1</a:tcBdr>%2</a:tcStyle></a:wholeTbl>")
               .arg(borders, DeckTable::fillXML(QStringLiteral("<a:schemeClr val=\"%1\"><a:tint val=\"20000\"/></a:schemeClr>").arg(x)));
    // The empty border list matters: edgeLine finds no side in it and goes on to the whole table's
    // borders.
    xml += QStringLiteral("<a:band1H><a:tcStyle><a:tcBdr/>%1</a:tcStyle></a:band1H>").arg(band);
    xml += QStringLiteral("<a:band1V><a:tcStyle><a:tcBdr/>%1</a:tcStyle></a:band1V>").arg(band);
    xml += QStringLiteral("<a:lastCol>%1<a:tcStyle><a:tcBdr/>%2</a:tcStyle></a:lastCol>").arg(header, full);
    xml += QStringLiteral("<a:firstCol>%1<a:tcStyle><a:tcBdr/>%2</a:tcStyle></a:firstCol>").arg(header, full);
    // The numbered marks are filled by number, not by place, so %3, the thick line, may stand
    // before %2, the fill. Only the side facing the body gets the 3-point line (38100 / 12700);
    // the other sides fall through to weaker regions.
    xml += QStringLiteral("<a:lastRow>%1<a:tcStyle><a:tcBdr><a:top>%3</a:top></a:tcBdr>%2</a:tcStyle></a:lastRow>")
               .arg(header, full, thick);
    xml += QStringLiteral("<a:firstRow>%1<a:tcStyle><a:tcBdr><a:bottom>%3</a:bottom></a:tcBdr>%2</a:tcStyle></a:firstRow>")
               .arg(header, full, thick);
    return xml + QStringLiteral("</a:tblStyle>");
}

// One-point lines on every side and no fill, so what lies beneath the table shows through its
// cells.
QString gridStyleXML()
{
    const QString line = DeckTable::lineXML(12700, QStringLiteral("tx1"));
    QString borders;
    for (const char* edge : {"left", "right", "top", "bottom", "insideH", "insideV"})
        borders += QStringLiteral("<a:%1>%2</a:%1>").arg(QLatin1String(edge), line);
    return QStringLiteral("<a:tblStyle xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:wholeTbl>"
                          "<a:tcTxStyle><a:fontRef idx=\"minor\"/><a:schemeClr val=\"tx1\"/></a:tcTxStyle>"
                          "<a:tcStyle><a:tcBdr>%1</a:tcBdr></a:tcStyle></a:wholeTbl></a:tblStyle>")
        .arg(borders);
}

// The names of one side of a cell: the line in the cell's own properties, then the style's border
// when the side lies on the rim of a region, and when it lies inside.
struct Edge {
    const char* own;
    const char* outer;
    const char* inner;
};
// Left, right, top, bottom. The cases of onEdge and the segments in draw use the same indexes, so
// the three must change together.
const Edge edges[4] = {
    {"a:lnL", "left", "insideV"},
    {"a:lnR", "right", "insideV"},
    {"a:lnT", "top", "insideH"},
    {"a:lnB", "bottom", "insideH"},
};

// Spans count: a cell at column 1 that is 2 wide ends at 1 + 2 - 1 = 2, so its right side is on
// the rim of a region whose last column is 2.
bool onEdge(int edge, const DeckTable::Cell& cell, const DeckTable::Region& region)
{
    switch (edge) {
    case 0: return region.firstCol == cell.c;
    case 1: return region.lastCol == cell.c + cell.cs - 1;
    case 2: return region.firstRow == cell.r;
    default: return region.lastRow == cell.r + cell.rs - 1;
    }
}

double emuNumber(const DeckNode& node, const char* name)
{
    return node.number(QLatin1String(name)).value_or(0);
}

} // namespace

QString DeckTable::lineXML(int width, const QString& scheme)
{
    return QStringLiteral("<a:ln w=\"%1\"><a:solidFill><a:schemeClr val=\"%2\"/></a:solidFill></a:ln>").arg(width).arg(scheme);
}

QString DeckTable::fillXML(const QString& color)
{
    return QStringLiteral("<a:fill><a:solidFill>%1</a:solidFill></a:fill>").arg(color);
}

// Returns null for an id that is not built in.
std::shared_ptr<const DeckNode> DeckTable::builtInStyle(const QString& id)
{
    // Held while the style is built as well, so two threads asking for the same id cannot both
    // build it.
    QMutexLocker lock(&styleLock);
    if (const auto it = styleCache().constFind(id); it != styleCache().constEnd())
        return *it;
    QString xml;
    if (const auto accent = accentStyles().constFind(id); accent != accentStyles().constEnd())
        xml = accentStyleXML(*accent);
    else if (id == gridStyleID())
        xml = gridStyleXML();
    else
        return nullptr;
    std::shared_ptr<const DeckNode> root = parseDeckNode(xml.toUtf8());
    styleCache().insert(id, root);
    return root;
}

// The deck's own definition is looked up first and so overrides a built-in style with the same id.
std::shared_ptr<const DeckNode> DeckTable::style(const QString& id) const
{
    if (const DeckNode* styles = m_slide.deck().tableStyles())
        for (const auto& c : styles->children)
            if (c->name == u"a:tblStyle" && c->attr(QStringLiteral("styleId")) == id)
                return std::shared_ptr<const DeckNode>(m_slide.deck().tableStylesRoot(), c.get());
    return builtInStyle(id);
}

// The order of the calls below is the order of precedence, weakest first: whole table, row bands,
// column bands, last column, first column, last row, first row. The corner at the top left
// therefore looks like the first row. Without a style the list is empty and the cells' own
// properties are all that is left.
std::vector<DeckTable::Region> DeckTable::regionList(const DeckNode* style, int rows, int cols) const
{
    std::vector<Region> out;
    if (!style)
        return out;
    const DeckNode* pr = m_table.child(QStringLiteral("a:tblPr"));
    // A missing flag, or a table without properties, counts as off.
    auto flag = [&](const char* name) { return pr && pr->flag(QLatin1String(name)).value_or(false); };
    const bool firstRow = flag("firstRow"), lastRow = flag("lastRow"), firstCol = flag("firstCol"),
               lastCol = flag("lastCol"), bandRow = flag("bandRow"), bandCol = flag("bandCol");
    auto add = [&](const char* part, int r0, int r1, int c0, int c1) {
        // A part the style does not define adds no region, and the weaker ones show through.
        if (const DeckNode* node = style->child(QStringLiteral("a:") + QLatin1String(part)))
            out.push_back({r0, r1, c0, c1, node});
    };
    add("wholeTbl", 0, rows - 1, 0, cols - 1);
    if (bandRow)
        for (int i = 0; i < rows; ++i) {
            if ((i == 0 && firstRow) || (i == rows - 1 && lastRow))
                continue;
            // Banding starts after the header row. With firstRow set, row 1 gives k = 0 and
            // band1H, row 2 gives k = 1 and band2H; without it row 0 is band1H.
            const int k = firstRow ? i - 1 : i;
            add(k % 2 == 0 ? "band1H" : "band2H", i, i, 0, cols - 1);
        }
    if (bandCol)
        for (int j = 0; j < cols; ++j) {
            if ((j == 0 && firstCol) || (j == cols - 1 && lastCol))
                continue;
            const int k = firstCol ? j - 1 : j;
            add(k % 2 == 0 ? "band1V" : "band2V", 0, rows - 1, j, j);
        }
    if (lastCol)
        add("lastCol", 0, rows - 1, cols - 1, cols - 1);
    if (firstCol)
        add("firstCol", 0, rows - 1, 0, 0);
    if (lastRow)
        add("lastRow", rows - 1, rows - 1, 0, cols - 1);
    if (firstRow)
        add("firstRow", 0, 0, 0, cols - 1);
    return out;
}

// Keeps the order of the list and returns pointers into it, so the list must outlive the result
// and not grow meanwhile. Callers pass a cell's top left position, so a merged cell takes the look
// of the place where it starts.
std::vector<const DeckTable::Region*> DeckTable::regions(int row, int col, const std::vector<Region>& all)
{
    std::vector<const Region*> out;
    for (const Region& r : all)
        if (row >= r.firstRow && row <= r.lastRow && col >= r.firstCol && col <= r.lastCol)
            out.push_back(&r);
    return out;
}

// Starts from the deck's defaults and lays the regions on from weakest to strongest, then the
// cell's own list style, which beats them all. layOut and draw both use it, so text is measured in
// the style it is drawn in.
DeckParaStyle::Levels DeckTable::textLevels(const DeckNode& cell, const std::vector<const Region*>& regions) const
{
    const DeckPalette& palette = m_slide.palette();
    DeckParaStyle::Levels levels =
        DeckParaStyle::readLevels(m_slide.deck().presentation().child(QStringLiteral("p:defaultTextStyle")), palette);
    for (const Region* region : regions) {
        const DeckNode* tx = region->style->child(QStringLiteral("a:tcTxStyle"));
        if (!tx)
            continue;
        const auto b = tx->attr(QStringLiteral("b")), i = tx->attr(QStringLiteral("i"));
        std::optional<QString> font;
        std::optional<DeckColor> color;
        if (const DeckNode* ref = tx->child(QStringLiteral("a:fontRef"))) {
            font = ref->attr(QStringLiteral("idx")) == u"major" ? QStringLiteral("+mj-lt") : QStringLiteral("+mn-lt");
            color = palette.firstColor(ref);
        }
        // A colour next to the font reference beats the colour inside it; the font elements
        // themselves are no colours and are skipped.
        for (const auto& c : tx->children)
            if (c->name != u"a:fontRef" && c->name != u"a:font")
                if (const auto resolved = palette.color(*c))
                    color = resolved;
        for (auto& level : levels) {
            // An absent attribute keeps what a weaker region set. One that is present decides, and
            // any value but "on" switches the style off.
            if (b)
                level.run.bold = *b == u"on";
            if (i)
                level.run.italic = *i == u"on";
            if (color)
                level.run.color = color;
            if (font)
                level.run.font = font;
        }
    }
    DeckParaStyle::overlayLevels(levels, DeckParaStyle::readLevels(cell.find(QStringLiteral("a:txBody/a:lstStyle")), palette));
    return levels;
}

// A cell without properties gets the plain DeckBodyStyle. With properties, each missing margin
// falls back to 7.2 points at the sides and 3.6 above and below; a marL of 91440 is 91440 / 12700
// = 7.2 as well.
DeckBodyStyle DeckTable::cellBody(const DeckNode& cell)
{
    DeckBodyStyle body;
    const DeckNode* pr = cell.child(QStringLiteral("a:tcPr"));
    if (!pr)
        return body;
    auto inset = [&](const char* name, double fallback) {
        const auto v = deckInt(*pr, QLatin1String(name));
        return v ? static_cast<double>(*v) / 12700 : fallback;
    };
    body.left = inset("marL", 7.2);
    body.top = inset("marT", 3.6);
    body.right = inset("marR", 7.2);
    body.bottom = inset("marB", 3.6);
    body.anchor = pr->attr(QStringLiteral("anchor")).value_or(QStringLiteral("t"));
    const auto vert = pr->attr(QStringLiteral("vert"));
    // "horz" is ordinary text, so it is stored like an absent attribute.
    body.vertical = vert && *vert != u"horz" ? vert : std::nullopt;
    return body;
}

// xs and ys hold one more position than there are columns and rows, so the end of a span can be
// looked up directly. With xs 0, 100, 150, 250 a cell at column 1 spanning 2 starts at 100 and is
// 250 - 100 = 150 wide.
QRectF DeckTable::Grid::rect(const Cell& cell) const
{
    const double x = xs[static_cast<size_t>(cell.c)], y = ys[static_cast<size_t>(cell.r)];
    return QRectF(x, y, xs[static_cast<size_t>(cell.c + cell.cs)] - x, ys[static_cast<size_t>(cell.r + cell.rs)] - y);
}

// Takes just the top left corner from the frame: widths come from the grid columns and heights
// from the rows, so a table may reach past the frame's bottom. An empty Grid means there is
// nothing to draw.
DeckTable::Grid DeckTable::layOut(const QRectF& frame, const DeckSlide::Placement& placement) const
{
    Grid grid;
    std::vector<double> widths;
    if (const DeckNode* tblGrid = m_table.child(QStringLiteral("a:tblGrid")))
        for (const DeckNode* col : tblGrid->childrenNamed(QStringLiteral("a:gridCol")))
            widths.push_back(placement.sx * emuNumber(*col, "w"));
    const std::vector<const DeckNode*> rows = m_table.childrenNamed(QStringLiteral("a:tr"));
    const int columns = static_cast<int>(widths.size()), rowCount = static_cast<int>(rows.size());
    if (columns == 0 || rowCount == 0)
        return {};
    std::shared_ptr<const DeckNode> styleNode;
    if (const DeckNode* id = m_table.find(QStringLiteral("a:tblPr/a:tableStyleId")))
        styleNode = style(id->text.trimmed());
    // The regions hold plain pointers and outlive styleNode, so they rely on the deck or
    // styleCache still holding that tree.
    grid.regions = regionList(styleNode.get(), rowCount, columns);
    grid.xs.push_back(frame.left());
    for (double w : widths)
        grid.xs.push_back(grid.xs.back() + w);
    std::vector<double> heights;
    for (const DeckNode* row : rows)
        heights.push_back(placement.sy * emuNumber(*row, "h"));
    for (int r = 0; r < rowCount; ++r) {
        int c = 0;
        for (const DeckNode* tc : rows[static_cast<size_t>(r)]->childrenNamed(QStringLiteral("a:tc"))) {
            // Counted before any skip, because a cell covered by a merge still has its element in
            // the row. In a row of a cell with gridSpan 2, its hMerge partner and a third cell,
            // the third must land in column 2.
            const int at = c++;
            if (at >= columns)
                continue;
            if (tc->flag(QStringLiteral("hMerge")).value_or(false) || tc->flag(QStringLiteral("vMerge")).value_or(false))
                continue;
            const qint64 span = deckInt(*tc, QStringLiteral("gridSpan")).value_or(1);
            // Clamped to the columns that are left, and to at least 1: a span of 5 at column 2 of
            // 4 becomes 2, and 0 becomes 1. This keeps the lookups in xs within range, and
            // comparing in 64 bits keeps a huge value from being cut short first.
            const int cs = static_cast<int>(std::max<qint64>(1, std::min<qint64>(span, columns - at)));
            const qint64 m = std::min<qint64>(deckInt(*tc, QStringLiteral("rowSpan")).value_or(1), rowCount - r);
            const int rs = static_cast<int>(std::max<qint64>(1, m));
            grid.cells.push_back({r, at, rs, cs, tc});
            const DeckNode* body = tc->child(QStringLiteral("a:txBody"));
            // A cell over several rows does not stretch its first row, since its text has the
            // others to fill too. The span is already clamped, so one that starts in the last row
            // is measured like a single cell.
            if (m > 1 || !body)
                continue;
            const auto applying = regions(r, at, grid.regions);
            const DeckBodyStyle bodyStyle = cellBody(*tc);
            const double width = grid.xs[static_cast<size_t>(at + cs)] - grid.xs[static_cast<size_t>(at)];
            // At least one point, so that margins wider than the column still leave the text
            // layout a positive width.
            const double available = std::max(width - bodyStyle.left - bodyStyle.right, 1.0);
            const DeckTextLayout text = DeckTextLayout::layOut(*body, textLevels(*tc, applying), bodyStyle,
                                                               m_slide.theme(), m_slide.palette(), m_slide.number(), available);
            // The stored height is a minimum. A row of 20 points with 30 points of text and
            // margins of 3.6 grows to 37.2; the tallest cell decides.
            heights[static_cast<size_t>(r)] =
                std::max(heights[static_cast<size_t>(r)], bodyStyle.top + text.height + bodyStyle.bottom);
        }
    }
    if (grid.cells.empty())
        return {};
    // Row positions can be summed only now, after every cell has had its say on the heights.
    grid.ys.push_back(frame.top());
    for (double h : heights)
        grid.ys.push_back(grid.ys.back() + h);
    return grid;
}

// The cell's own fill comes first, then the regions from strongest to weakest. No value means that
// nothing is painted.
std::optional<DeckFill> DeckTable::cellFill(const Cell& cell, const std::vector<Region>& all) const
{
    const DeckSlide::FillChoice unset = DeckSlide::FillChoice::unset();
    if (const DeckNode* pr = cell.node->child(QStringLiteral("a:tcPr")))
        for (const auto& c : pr->children) {
            const auto choice = m_slide.fillChoice(*c, std::nullopt, m_part, unset);
            if (choice.state != DeckFillChoice::State::unset)
                return choice.fill;
        }
    const auto applying = regions(cell.r, cell.c, all);
    // The first region with an "a:fill" ends the search, even if no choice comes out of it. An
    // "a:fillRef" gives just its colour, as a solid fill; if that does not resolve, weaker regions
    // are tried.
    for (auto it = applying.rbegin(); it != applying.rend(); ++it) {
        const DeckNode* tcStyle = (*it)->style->child(QStringLiteral("a:tcStyle"));
        if (!tcStyle)
            continue;
        if (const DeckNode* fill = tcStyle->child(QStringLiteral("a:fill"))) {
            for (const auto& c : fill->children) {
                const auto choice = m_slide.fillChoice(*c, std::nullopt, m_part, unset);
                if (choice.state != DeckFillChoice::State::unset)
                    return choice.fill;
            }
            return std::nullopt;
        }
        if (const DeckNode* ref = tcStyle->child(QStringLiteral("a:fillRef")))
            if (const auto color = m_slide.palette().firstColor(ref))
                return DeckFill::solid(*color);
    }
    return std::nullopt;
}

// The edge is an index into edges. The cell's own line is taken before any region, and it ends the
// search even if it has no colour; draw then leaves that side out, so a cell can hide a border of
// the style.
std::optional<DeckLine> DeckTable::edgeLine(const Cell& cell, int edge, const std::vector<Region>& all) const
{
    const Edge& e = edges[edge];
    if (const DeckNode* own = cell.node->find(QStringLiteral("a:tcPr/") + QLatin1String(e.own))) {
        DeckLine line;
        // A starting width of one point, set before apply so that the element's own settings are
        // laid over it.
        line.width = 1.0;
        m_slide.apply(*own, line, std::nullopt);
        return line;
    }
    const auto applying = regions(cell.r, cell.c, all);
    for (auto it = applying.rbegin(); it != applying.rend(); ++it) {
        const DeckNode* borders = (*it)->style->find(QStringLiteral("a:tcStyle/a:tcBdr"));
        if (!borders)
            continue;
        const DeckNode* side =
            borders->child(QStringLiteral("a:") + QLatin1String(onEdge(edge, cell, **it) ? e.outer : e.inner));
        // A region that does not name this side lets a weaker one speak. The built-in header row
        // gives just its bottom, so its left side comes from the whole table.
        if (!side)
            continue;
        DeckLine line;
        if (const DeckNode* ln = side->child(QStringLiteral("a:ln"))) {
            m_slide.apply(*ln, line, std::nullopt);
            return line;
        }
        if (const DeckNode* ref = side->child(QStringLiteral("a:lnRef"))) {
            const auto idx = deckInt(*ref, QStringLiteral("idx"));
            const auto& lines = m_slide.theme().lines;
            // The index counts from 1, so 1 means lines[0]. With 0, a number past the end or none
            // at all, the side has no line.
            if (!idx || *idx < 1 || *idx > static_cast<qint64>(lines.size()))
                return std::nullopt;
            m_slide.apply(*lines[static_cast<size_t>(*idx - 1)], line, m_slide.palette().firstColor(ref));
            return line;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Three passes over the cells: all fills, then all borders, then all text. In a single pass the
// fill of the next cell would cover half of the border it shares with the one before.
void DeckTable::draw(QPainter& painter, const QRectF& frame, const DeckSlide::Placement& placement) const
{
    const Grid grid = layOut(frame, placement);
    if (grid.cells.empty())
        return;
    for (const Cell& cell : grid.cells)
        if (const auto fill = cellFill(cell, grid.regions)) {
            const QRectF r = grid.rect(cell);
            QPainterPath path;
            path.addRect(r);
            m_slide.paint(*fill, path, false, painter, r);
        }
    for (const Cell& cell : grid.cells) {
        const QRectF r = grid.rect(cell);
        // In the order of edges: left, right, top, bottom. A side shared by two cells may be
        // stroked twice, once for each, with the later cell on top.
        const std::pair<QPointF, QPointF> segments[4] = {
            {r.topLeft(), r.bottomLeft()}, {r.topRight(), r.bottomRight()},
            {r.topLeft(), r.topRight()}, {r.bottomLeft(), r.bottomRight()}};
        for (int edge = 0; edge < 4; ++edge) {
            const auto line = edgeLine(cell, edge, grid.regions);
            if (!line || !line->color)
                continue;
            QPainterPath path;
            path.moveTo(segments[edge].first);
            path.lineTo(segments[edge].second);
            m_slide.stroke(path, *line, painter);
        }
    }
    for (const Cell& cell : grid.cells) {
        const DeckNode* body = cell.node->child(QStringLiteral("a:txBody"));
        // A cell without text is skipped here, but its empty body has already counted towards the
        // row height in layOut.
        if (!body || !DeckTextLayout::hasText(*body))
            continue;
        DeckTextLayout::draw(*body, textLevels(*cell.node, regions(cell.r, cell.c, grid.regions)), cellBody(*cell.node),
                             m_slide.theme(), m_slide.palette(), m_slide.number(), painter, grid.rect(cell));
    }
}

} // namespace corbelia
