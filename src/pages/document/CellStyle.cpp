/*
 * Turns the block nodes of a table cell into a styled text document and back, and cuts pasted page
 * nodes down to what a cell holds. Loading builds attributed text, hands it to PageTextBridge and
 * then restyles; content takes the same bridge the other way. Block kind, depth and inline marks
 * sit in the text formats as properties, so restyle can work out the whole look again from them
 * for another kind or look. cellNodes works on JSON alone, through two functions that call each
 * other.
 */
#include "pages/document/CellStyle.h"

#include "interface/Fonts.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageTextBridge.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace corbelia::CellStyle {

namespace {

bool isListKind(Block b)
{
    return b == Block::ul || b == Block::ol || b == Block::todo || b == Block::done;
}


// A format without the property yields an invalid variant, which reads as false, so unmarked text
// needs no explicit flags.
bool flag(const QTextFormat& format, const QString& key)
{
    return format.property(PageTextBridge::property(key)).toBool();
}

// A name blockFromText cannot read counts as an ordinary paragraph, so styling has a block for
// every paragraph.
Block blockOf(const QTextBlock& b)
{
    return blockFromText(b.blockFormat().property(PageTextBridge::property(PageKey::block)).toString())
        .value_or(Block::p);
}

// Missing depths read as 0 and negative ones are raised to 0, which keeps the indent in restyle at
// one step or more.
qint64 depthOf(const QTextBlock& b)
{
    return std::max<qint64>(b.blockFormat().property(PageTextBridge::property(PageKey::depth)).toLongLong(), 0);
}

// Starts from the current format so that the marks and other properties survive, then overwrites
// what is visible. The result depends on those marks and not on the old look, so it can be applied
// again after the block, kind or look changes.
QTextCharFormat runStyle(const QTextCharFormat& current, Block block, Kind kind, const PageStyle::Look& look)
{
    const PageStyle::Palette& palette = PageStyle::palette(look);
    const Metrics m = metrics(block, kind, look);
    QTextCharFormat out = current;
    const bool code = flag(current, PageKey::code);
    out.setFont(font(kind, look, flag(current, PageKey::bold), flag(current, PageKey::italic), code, block),
                QTextCharFormat::FontPropertiesAll);
    const bool link = current.hasProperty(PageTextBridge::property(PageKey::link));
    // The order decides: a link keeps the accent colour even in a done item, though it is still
    // struck out below. A done item comes before the muted colour of head and label cells, and
    // headings keep the full colour in every kind.
    QColor colour = palette.fg;
    if (link) colour = palette.accent;
    else if (block == Block::done) colour = palette.fg3;
    else if (!m.heading && kind != Kind::body) colour = palette.fg2;
    out.setForeground(colour);
    // Tracking is a fraction of the size, so it is turned into a distance here: an h1 gets 26 *
    // 1.1 * -0.02 = -0.572.
    PageStyle::setTracking(out, m.size * 1.1 * m.tracking);
    out.setFontStrikeOut(block == Block::done || flag(current, PageKey::strike));
    // Clearing matters for a run that was code before, since the copied format would otherwise
    // keep its fill.
    if (code) out.setBackground(palette.fill);
    else out.clearBackground();
    if (link) {
        out.setAnchor(true);
        out.setAnchorHref(current.property(PageTextBridge::property(PageKey::link)).toString());
    }
    out.setProperty(PageTextBridge::property(kindKey), static_cast<int>(kind));
    return out;
}

} // namespace

double lineHeight(Kind kind, const PageStyle::Look& look)
{
    const double base = (look.small ? 13.0 : 14.0) - (kind == Kind::head ? 1 : 0);
    const double factor = kind == Kind::head ? 4.0 / 3.0 : 10.0 / 7.0;
    return factor * base * 1.1;
}

// Headings have fixed sizes, whatever the kind and look; only the other blocks follow those two.
// h4 to h6 share one size.
Metrics metrics(Block block, Kind kind, const PageStyle::Look& look)
{
    switch (block) {
    case Block::h1: return {26, 36, -0.02, true};
    case Block::h2: return {20, 29, -0.01, true};
    case Block::h3: return {16, 25, 0, true};
    case Block::h4:
    case Block::h5:
    case Block::h6: return {15, 28, 0, true};
    default: break;
    }
    const double size = kind == Kind::head ? (look.small ? 12 : 13) : (look.small ? 13 : 14);
    return {size, lineHeight(kind, look), 0, false};
}

Spacing spacing(Block block)
{
    switch (block) {
    case Block::h1: return {0, 30.8, 4.4};
    case Block::h2: return {0, 26.4, 2.2};
    case Block::h3: return {0, 17.6, 0};
    case Block::h4:
    case Block::h5:
    case Block::h6: return {0, 13.2, 0};
    case Block::ul:
    case Block::ol:
    case Block::todo:
    case Block::done: return {1.1, 0, 0};
    default: return {};
    }
}

// The height a to-do line lacks to reach 28.05 points, which restyle adds below it. A standard
// body line of 22 points gets 6.05; other blocks get none.
double taskSpace(Block block, Kind kind, const PageStyle::Look& look)
{
    if (block != Block::todo && block != Block::done) return 0;
    return std::max(28.05 - metrics(block, kind, look).lineHeight, 0.0);
}

QFont font(Kind kind, const PageStyle::Look& look, bool bold, bool italic, bool code, Block block)
{
    const Metrics m = metrics(block, kind, look);
    // Code is settled first, so it ignores italic, the chosen family and the weight of a heading:
    // unless marked bold, it is regular even in an h1, though at the size of the h1.
    if (code) return systemFont(m.size, bold ? AppKitWeight::semibold : AppKitWeight::regular, 1.1, false, true);
    // Bold text and headings share semibold, so bold adds no weight inside a heading. Medium sets
    // head and label cells apart, but the serif font below only takes bold or not, so there they
    // look like body text.
    const double weight = (bold || m.heading) ? AppKitWeight::semibold
                          : kind == Kind::body ? AppKitWeight::regular
                                               : AppKitWeight::medium;
    switch (look.family) {
    case PageSettings::Font::serif: return PageStyle::serifFont(m.size, bold || m.heading, italic);
    case PageSettings::Font::mono: return systemFont(m.size, weight, 1.1, italic, true);
    case PageSettings::Font::standard: break;
    }
    return systemFont(m.size, weight, 1.1, italic, false);
}

// Matches what runStyle gives a plain run in an ordinary paragraph; the two must change together.
QColor baseColour(Kind kind, const PageStyle::Look& look)
{
    const PageStyle::Palette& palette = PageStyle::palette(look);
    return kind == Kind::body ? palette.fg : palette.fg2;
}

void restyle(QTextDocument& document, Kind kind, const PageStyle::Look& look)
{
    QTextCursor cursor(&document);
    double previousBottom = 0;
    bool first = true;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const Block block = blockOf(b);
        const Metrics m = metrics(block, kind, look);
        const Spacing s = spacing(block);
        // Edits a copy of the present format, since a fresh one would lose the block kind and
        // depth stored in it.
        QTextBlockFormat format = b.blockFormat();
        format.setLineHeight(m.lineHeight, QTextBlockFormat::FixedHeight);
        // List text moves in by 26.4 per level, counting its own: depth 0 gives 26.4, depth 2
        // gives 79.2. The margin leaves the room in which the marker is drawn.
        const double indent = isListKind(block) ? (depthOf(b) + 1) * 26.4 : 0;
        format.setLeftMargin(indent);
        format.setTextIndent(0);
        // The space above shrinks by what the previous paragraph already leaves below: an h2 after
        // an h1 gets 26.4 - 4.4 = 22. This is why a change to one paragraph can alter the next.
        format.setTopMargin(first ? s.pad + s.top : s.pad + std::max(s.top - previousBottom, 0.0));
        format.setBottomMargin(s.pad + s.bottom + taskSpace(block, kind, look));
        previousBottom = s.bottom;
        first = false;
        // Written only when something differs, so a paragraph that is already right causes no
        // document change.
        if (format != b.blockFormat()) {
            cursor.setPosition(b.position());
            cursor.setBlockFormat(format);
        }
        struct Piece {
            int position, length;
            QTextCharFormat format;
        };
        // The runs are copied out first because setting a format can split or merge fragments
        // under the iterator. Their positions stay valid, as only formats change and no text.
        std::vector<Piece> pieces;
        for (auto it = b.begin(); !it.atEnd(); ++it)
            pieces.push_back({it.fragment().position(), it.fragment().length(), it.fragment().charFormat()});
        for (const Piece& piece : pieces) {
            const QTextCharFormat wanted = runStyle(piece.format, block, kind, look);
            if (wanted == piece.format) continue;
            cursor.setPosition(piece.position);
            cursor.setPosition(piece.position + piece.length, QTextCursor::KeepAnchor);
            cursor.setCharFormat(wanted);
        }
        // The separator's format is what the first typed character takes.
        const QTextCharFormat separator = runStyle(b.charFormat(), block, kind, look);
        if (separator != b.charFormat()) {
            cursor.setPosition(b.position());
            cursor.setBlockCharFormat(separator);
        }
    }
}

void load(QTextDocument& document, const QJsonArray& content, Kind kind, const PageStyle::Look& look,
          const ItemLookup& items)
{
    AttributedText text;
    // One plain line skips the page parser. An empty paragraph takes this path too and becomes a
    // lone line feed.
    if (const std::optional<QString> line = singleLineText(content)) {
        Attributes a;
        a.insert(PageKey::block, QStringLiteral("p"));
        a.insert(PageKey::depth, qint64(0));
        text.append(*line + u'\n', a);
    } else {
        text = PageDocument::attributedText(QJsonObject{{QStringLiteral("content"), content}}, look, false, false);
        // Mentions read from the page show as chips, as in page text.
        PageDocument::refreshMentions(text, items, look.glass, look.notes);
        // Empty content, or content that ends without a line feed, gets a closing one with the
        // properties of an ordinary paragraph.
        if (text.isEmpty() || !text.string().endsWith(u'\n')) {
            Attributes a;
            a.insert(PageKey::block, QStringLiteral("p"));
            a.insert(PageKey::depth, qint64(0));
            text.append(QStringLiteral("\n"), a);
        }
    }
    // Switching undo off also clears the history, so undo cannot bring back the cell's former
    // content. The earlier setting returns once text and styles are in place.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    PageTextBridge::load(document, text);
    // Must follow the bridge, because it reads block and marks from the loaded document.
    restyle(document, kind, look);
    document.setUndoRedoEnabled(undo);
}

QJsonArray content(const QTextDocument& document, const ItemLookup& items)
{
    const AttributedText text = PageTextBridge::text(document);
    return PageDocument::nodes(text, items, nullptr, false);
}

// None means "not one plain line", while an empty string is a valid answer for an empty paragraph,
// so callers must test the optional and not the text.
std::optional<QString> singleLineText(const QJsonArray& content)
{
    if (content.size() != 1 || !content.at(0).isObject()) return std::nullopt;
    const QJsonObject node = content.at(0).toObject();
    if (node.value(QStringLiteral("type")).toString() != u"paragraph") return std::nullopt;
    QString out;
    for (const QJsonValue& v : node.value(QStringLiteral("content")).toArray()) {
        const QJsonObject run = v.toObject();
        if (run.value(QStringLiteral("type")).toString() != u"text") return std::nullopt;
        const QJsonValue marks = run.value(QStringLiteral("marks"));
        // Absent marks and an empty array both mean plain text; any other value sends the content
        // the general way.
        if (!marks.isUndefined() && !(marks.isArray() && marks.toArray().isEmpty())) return std::nullopt;
        out += run.value(QStringLiteral("text")).toString();
    }
    // Line feed to carriage return, next line, and the line and paragraph separators of Unicode
    // all break a line, so text with one of them is not a single line.
    for (const QChar c : out)
        if ((c.unicode() >= 0x0A && c.unicode() <= 0x0D) || c.unicode() == 0x85 || c.unicode() == 0x2028 ||
            c.unicode() == 0x2029)
            return std::nullopt;
    return out;
}

namespace {

const QString typeKey = QStringLiteral("type");
const QString contentKey = QStringLiteral("content");

bool isListType(const QString& type)
{
    return type == u"bulletList" || type == u"orderedList" || type == u"taskList";
}

QJsonObject lineParagraph(const QString& line, bool code)
{
    // A blank line becomes a paragraph without content, not one with an empty run.
    if (line.isEmpty()) return QJsonObject{{typeKey, QStringLiteral("paragraph")}};
    QJsonObject run{{typeKey, QStringLiteral("text")}, {QStringLiteral("text"), line}};
    if (code) run.insert(QStringLiteral("marks"), QJsonArray{QJsonObject{{typeKey, QStringLiteral("code")}}});
    return QJsonObject{{typeKey, QStringLiteral("paragraph")}, {contentKey, QJsonArray{run}}};
}

void normalise(const QJsonObject& node, QJsonArray& out);

// Gathers an item into one paragraph followed by its nested lists. A paragraph "a", a bullet list
// and a code block with the lines "b" and "c" give "a", "b" and "c" parted by hard breaks, then
// the list.
QJsonObject listItem(const QJsonObject& item)
{
    const QJsonArray children = item.value(contentKey).toArray();
    QJsonObject lead;
    qsizetype from = 0;
    if (!children.isEmpty() && children.at(0).toObject().value(typeKey).toString() == u"paragraph") {
        lead = children.at(0).toObject();
        from = 1;
    } else {
        // An item that starts with something else, such as a list, still gets a leading paragraph,
        // if need be an empty one.
        lead = QJsonObject{{typeKey, QStringLiteral("paragraph")}};
    }
    QJsonArray inlines = lead.value(contentKey).toArray();
    QJsonArray nested;
    for (qsizetype i = from; i < children.size(); ++i) {
        const QJsonObject child = children.at(i).toObject();
        if (isListType(child.value(typeKey).toString())) {
            QJsonArray list;
            normalise(child, list);
            for (const QJsonValue& v : list) nested.append(v);
            continue;
        }
        QJsonArray made;
        normalise(child, made);
        // What else the item held joins its paragraph, line by line.
        for (const QJsonValue& v : made) {
            const QJsonArray runs = v.toObject().value(contentKey).toArray();
            // Blank lines are skipped, so they leave no doubled breaks.
            if (runs.isEmpty()) continue;
            if (!inlines.isEmpty()) inlines.append(QJsonObject{{typeKey, QStringLiteral("hardBreak")}});
            for (const QJsonValue& run : runs) inlines.append(run);
        }
    }
    if (inlines.isEmpty()) lead.remove(contentKey);
    else lead.insert(contentKey, inlines);
    // Copying the item keeps its other keys; only its content is replaced.
    QJsonObject out = item;
    QJsonArray content{lead};
    for (const QJsonValue& v : nested) content.append(v);
    out.insert(contentKey, content);
    return out;
}

// Appends none, one or several nodes to `out`, so callers cannot count on one result per node.
void normalise(const QJsonObject& node, QJsonArray& out)
{
    const QString type = node.value(typeKey).toString();
    if (type == u"paragraph" || type == u"heading") {
        out.append(node);
    } else if (isListType(type)) {
        QJsonObject list = node;
        QJsonArray items;
        for (const QJsonValue& item : node.value(contentKey).toArray()) items.append(listItem(item.toObject()));
        list.insert(contentKey, items);
        out.append(list);
    } else if (type == u"blockquote") {
        for (const QJsonValue& child : node.value(contentKey).toArray()) normalise(child.toObject(), out);
    } else if (type == u"codeBlock") {
        // The children are joined before the split, so a line spread over several runs stays
        // whole. "a", a blank line and "b" give three paragraphs, the middle one empty.
        QString text;
        for (const QJsonValue& child : node.value(contentKey).toArray())
            text += child.toObject().value(QStringLiteral("text")).toString();
        for (const QString& line : text.split(u'\n')) out.append(lineParagraph(line, true));
    } else if (type == u"table") {
        for (const QJsonValue& row : node.value(contentKey).toArray()) {
            // Line feeds inside a row become spaces to keep it one paragraph; rows without text
            // are left out.
            const QString text = PageDocument::text(row.toObject()).trimmed().replace(u'\n', u' ');
            if (!text.isEmpty()) out.append(lineParagraph(text, false));
        }
    } else if (type == u"horizontalRule" || type == u"image" || type == u"embed") {
        return;
    } else {
        const QString text = PageDocument::text(node);
        if (text.isEmpty()) return;
        for (const QString& line : text.split(u'\n')) out.append(lineParagraph(line, false));
    }
}

} // namespace

// The result can be empty, for instance when only pictures were pasted; load accepts that.
QJsonArray cellNodes(const QJsonArray& from)
{
    QJsonArray out;
    for (const QJsonValue& node : from) normalise(node.toObject(), out);
    return out;
}

} // namespace corbelia::CellStyle
