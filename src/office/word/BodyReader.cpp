/*
 * Converts a WordprocessingML tree into a tree of `DNode`. `walk` dispatches on the element name,
 * and the handlers for containers call `children`, which goes through `readAll` back to `walk`.
 * Some state outlives a single element: `m_fields` and `m_instr` follow fields that span several
 * runs, `m_deleted` carries content into the next paragraph, and `m_extra` holds content to be
 * placed after the current one. Elements therefore have to be read once and in document order.
 */
#include "office/word/BodyReader.h"

#include "office/XNode.h"
#include "office/document/DocPicture.h"

#include <QRegularExpression>

#include <map>

namespace corbelia {

namespace {

// These wrappers produce no node of their own; their children take their place. Tracked insertions
// and move targets are listed, while w:del and w:moveFrom are not and so disappear with their
// content, which reads the document as if its changes were accepted.
const QSet<QString>& transparentElements()
{
    static const QSet<QString> names = {
        "w:ins",     "w:object", "w:smartTag",  "w:drawing", "v:roundrect", "v:shape",      "v:textbox", "w:txbxContent",
        "v:group",   "v:rect",   "w:moveTo",    "w:fldSimple", "w:customXml", "w:dir",      "w:bdo"};
    return names;
}

std::optional<QString> attr(const XNode* node, const QString& name)
{
    if (!node) return std::nullopt;
    return node->attr(name);
}

// Follows the first child of each name in turn. A null start or a missing step gives null, so
// results can be passed on to `attr` or `path` unchecked.
const XNode* path(const XNode* node, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (!node) return nullptr;
        node = node->child(QString::fromLatin1(name));
    }
    return node;
}

// The state a Word 2010 check box names with its own attribute.
bool isChecked(const XNode* checked)
{
    if (!checked) return false;
    const std::optional<QString> value = checked->attr(QStringLiteral("wordml:val"));
    if (!value) return true;
    return *value != u"false" && *value != u"0";
}

// Replaces the first non-empty text, looking into paragraphs, runs and
// links, by a check box: the glyph the control draws stands for its state.
void replacingFirstText(std::vector<DNode>& nodes, bool& found, bool checked)
{
    for (DNode& node : nodes) {
        // Tested on every turn because a nested call may have made the replacement; without it a
        // later sibling's text would be replaced as well.
        if (found) return;
        switch (node.kind) {
        case DNode::Kind::text:
            if (!node.text.isEmpty()) {
                DNode box = DNode::make(DNode::Kind::checkbox);
                box.checked = checked;
                node = box;
                found = true;
                return;
            }
            break;
        case DNode::Kind::paragraph:
        case DNode::Kind::run:
        case DNode::Kind::hyperlink:
            replacingFirstText(node.children, found, checked);
            break;
        default:
            break;
        }
    }
}

// Keyed by the code that remains after `symbol` has stripped a leading F0.
const std::map<quint32, char16_t>& wingdings()
{
    static const std::map<quint32, char16_t> table = {{0xA7, 0x25AA}, {0xFC, 0x2713}, {0xFB, 0x2717},
                                                       {0x6C, 0x25CF}, {0x6E, 0x25A0}, {0x71, 0x2751},
                                                       {0xD8, 0x27A2}, {0xE0, 0x2192}};
    return table;
}

const std::map<quint32, char16_t>& symbolFont()
{
    static const std::map<quint32, char16_t> table = {{0xB7, 0x2022}, {0xD7, 0x00D7}, {0xB1, 0x00B1},
                                                       {0xAE, 0x2192}, {0xDE, 0x21D2}, {0xA3, 0x2264},
                                                       {0xB3, 0x2265}, {0xB9, 0x2260}};
    return table;
}

} // namespace

// On/off properties count by presence: a missing element is off, an element without w:val is on,
// and only "false" or "0" turns it off again. Any other value, "none" included, reads as on.
bool BodyReader::isOn(const XNode* element)
{
    if (!element) return false;
    const std::optional<QString> value = element->attr(QStringLiteral("w:val"));
    if (!value) return true;
    return *value != u"false" && *value != u"0";
}

// Judges by a part of the font name in lower case, so "Courier New" matches through "courier". A
// run without direct font properties is not code, whatever its style says.
bool BodyReader::isCodeRun(const XNode& run)
{
    const QString face = attr(path(&run, {"w:rPr", "w:rFonts"}), QStringLiteral("w:ascii")).value_or(QString()).toLower();
    for (const char* word : {"mono", "consol", "courier", "menlo", "monaco", "code"})
        if (face.contains(QLatin1String(word))) return true;
    return false;
}

// Unlike the on/off properties, a border without w:val counts as absent.
bool BodyReader::hasLeftBar(const XNode* border)
{
    const std::optional<QString> value = attr(border, QStringLiteral("w:val"));
    return value && *value != u"none" && *value != u"nil";
}

std::vector<DNode> BodyReader::readAll(const std::vector<const XNode*>& elements)
{
    std::vector<DNode> out;
    for (const XNode* element : elements) {
        std::vector<DNode> nodes = walk(*element);
        out.insert(out.end(), std::make_move_iterator(nodes.begin()), std::make_move_iterator(nodes.end()));
    }
    return out;
}

// The list borrows its pointers from the element, which must stay alive while they are read.
std::vector<DNode> BodyReader::children(const XNode& element)
{
    std::vector<const XNode*> list;
    list.reserve(element.children.size());
    for (const auto& child : element.children) list.push_back(child.get());
    return readAll(list);
}

std::vector<DNode> BodyReader::walk(const XNode& e)
{
    const QString& name = e.name;
    if (name == u"w:p") return paragraph(e);
    if (name == u"w:r") return {run(e)};
    if (name == u"w:fldChar") return fieldChar(e);
    if (name == u"w:instrText") {
        // Word may split one field's instruction over several runs, so the pieces are gathered
        // here and joined in `resolveField`.
        m_instr.append(e.allText());
        return {};
    }
    if (name == u"w:t") return {DNode::textNode(e.allText())};
    if (name == u"w:tab") return {DNode::make(DNode::Kind::tab)};
    if (name == u"w:noBreakHyphen") return {DNode::textNode(QString(QChar(0x2011)))};
    if (name == u"w:softHyphen") return {DNode::textNode(QString(QChar(0x00AD)))};
    if (name == u"w:sym") return symbol(e);
    if (name == u"w:hyperlink") return hyperlink(e);
    if (name == u"w:tbl") return table(e);
    if (name == u"w:tr") return row(e);
    if (name == u"w:tc") return {cell(e)};
    if (name == u"w:footnoteReference" || name == u"w:endnoteReference") {
        DNode ref = DNode::make(DNode::Kind::noteRef);
        // The prefix keeps the two kinds of note apart, since both number their ids on their own:
        // "footnote:2" and "endnote:2" are different notes.
        ref.text = (name == u"w:footnoteReference" ? QStringLiteral("footnote:") : QStringLiteral("endnote:")) +
                   e.attr(QStringLiteral("w:id")).value_or(QString());
        return {ref};
    }
    if (name == u"w:commentReference") return {};
    if (name == u"w:br") {
        const std::optional<QString> type = e.attr(QStringLiteral("w:type"));
        // Page and column breaks are dropped; only breaks within the text become nodes.
        if (!type || *type == u"textWrapping") return {DNode::make(DNode::Kind::lineBreak)};
        return {};
    }
    if (name == u"w:bookmarkStart") {
        // Word writes this bookmark itself to remember the last editing position, so it is no link
        // target.
        if (e.attr(QStringLiteral("w:name")) == QStringLiteral("_GoBack")) return {};
        return {DNode::make(DNode::Kind::bookmark)};
    }
    if (name == u"mc:AlternateContent") {
        // The same content is stored once per alternative. Reading only the fallback keeps it from
        // appearing twice.
        const XNode* fallback = e.child(QStringLiteral("mc:Fallback"));
        return fallback ? children(*fallback) : std::vector<DNode>{};
    }
    if (name == u"w:sdt") return contentControl(e);
    if (transparentElements().contains(name)) return children(e);
    if (name == u"w:pict") {
        // A w:pict sits inside a run but may hold whole paragraphs in a text box. Its nodes are
        // set aside, and `paragraph` places them after the paragraph being read.
        std::vector<DNode> nodes = children(e);
        m_extra.insert(m_extra.end(), std::make_move_iterator(nodes.begin()), std::make_move_iterator(nodes.end()));
        return {};
    }
    if (name == u"wp:inline" || name == u"wp:anchor") return drawing(e);
    if (name == u"v:imagedata") {
        const std::optional<QString> id = e.attr(QStringLiteral("r:id"));
        if (!id) return {};
        DNode node = DNode::make(DNode::Kind::picture);
        node.picture = picture(*id, std::nullopt);
        return {node};
    }
    // Anything unknown is dropped with its content. Property elements such as w:pPr and w:rPr end
    // here too, because `children` passes them along with the rest; their handlers read them
    // separately.
    return {};
}

std::vector<DNode> BodyReader::paragraph(const XNode& p)
{
    const XNode* pPr = p.child(QStringLiteral("w:pPr"));
    if (const XNode* markProps = path(pPr, {"w:rPr"})) {
        // A deleted or moved-away paragraph mark joins this paragraph to the next. "Hello " with a
        // deleted mark followed by "world" gives one paragraph, "Hello world", with the properties
        // of the second. Several such paragraphs in a row pile up in `m_deleted`.
        if (markProps->child(QStringLiteral("w:del")) || markProps->child(QStringLiteral("w:moveFrom"))) {
            for (const auto& child : p.children) m_deleted.push_back(child.get());
            return {};
        }
    }
    // Taken over before any child is read, so that a paragraph nested in a text box can't pick up
    // content meant for this one.
    std::vector<const XNode*> read = std::move(m_deleted);
    m_deleted.clear();
    for (const auto& child : p.children) read.push_back(child.get());

    DNode node = DNode::make(DNode::Kind::paragraph);
    node.styleId = attr(path(pPr, {"w:pStyle"}), QStringLiteral("w:val"));
    if (node.styleId && m_styles.paragraph.contains(*node.styleId)) node.styleName = m_styles.paragraph.value(*node.styleId);

    const XNode* numPr = path(pPr, {"w:numPr"});
    const std::optional<QString> ilvl = attr(path(numPr, {"w:ilvl"}), QStringLiteral("w:val"));
    const std::optional<QString> numId = attr(path(numPr, {"w:numId"}), QStringLiteral("w:val"));
    // Numbering set on the paragraph wins when both level and list are given. Otherwise the
    // style's numbering is tried, and then the bare list id at level 0.
    if (ilvl && numId) {
        node.numbering = m_numbering.level(*numId, *ilvl);
    } else {
        if (node.styleId) node.numbering = m_numbering.level(*node.styleId);
        if (!node.numbering && numId) node.numbering = m_numbering.level(*numId, QStringLiteral("0"));
    }

    // Nested paragraphs pass through here as well. Each starts with an empty `m_extra` and gives
    // the outer list back afterwards, so set-aside nodes stay with the paragraph that contains
    // them.
    std::vector<DNode> saved = std::move(m_extra);
    m_extra.clear();
    node.children = readAll(read);
    std::vector<DNode> added = std::move(m_extra);
    m_extra = std::move(saved);

    node.look.bar = hasLeftBar(path(pPr, {"w:pBdr", "w:left"}));
    const QString fill = attr(path(pPr, {"w:shd"}), QStringLiteral("w:fill")).value_or(QString()).toUpper();
    // Shading alone doesn't make code: each direct run that has text must also use a monospaced
    // font. The test goes over `read`, so runs taken over from a joined paragraph count too.
    if (!fill.isEmpty() && fill != u"AUTO" && fill != u"FFFFFF") {
        bool code = true;
        for (const XNode* child : read)
            if (child->name == u"w:r" && !child->allText().isEmpty() && !isCodeRun(*child)) code = false;
        node.look.code = code;
    }

    std::vector<DNode> out;
    out.reserve(1 + added.size());
    out.push_back(std::move(node));
    out.insert(out.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    return out;
}

DNode BodyReader::run(const XNode& r)
{
    DNode node = DNode::make(DNode::Kind::run);
    if (const XNode* rPr = r.child(QStringLiteral("w:rPr"))) {
        const std::optional<QString> style = attr(rPr->child(QStringLiteral("w:rStyle")), QStringLiteral("w:val"));
        if (style && m_styles.character.contains(*style)) node.props.styleName = m_styles.character.value(*style);
        node.props.bold = isOn(rPr->child(QStringLiteral("w:b")));
        node.props.italic = isOn(rPr->child(QStringLiteral("w:i")));
        node.props.strike = isOn(rPr->child(QStringLiteral("w:strike")));
        const std::optional<QString> underline = attr(rPr->child(QStringLiteral("w:u")), QStringLiteral("w:val"));
        // w:u names a line style, with "none" for no line, so `isOn` would misread it. Without
        // w:val there is no underline.
        node.props.underline = underline && *underline != u"false" && *underline != u"0" && *underline != u"none";
        node.props.vertical = attr(rPr->child(QStringLiteral("w:vertAlign")), QStringLiteral("w:val"));
    }
    std::vector<DNode> content = children(r);
    // Asked only after the children have been read, because a w:fldChar in this very run may open
    // or close the field. Every run between "separate" and "end" gets its own link node with the
    // same target.
    if (const std::optional<QString> target = openHyperlinkField()) {
        DNode link = DNode::make(DNode::Kind::hyperlink, std::move(content));
        link.target = target;
        content = {std::move(link)};
    }
    node.children = std::move(content);
    return node;
}

std::optional<QString> BodyReader::openHyperlinkField() const
{
    // Searched from the innermost field outwards, so a field of another kind nested inside a link
    // doesn't hide the link.
    for (auto it = m_fields.rbegin(); it != m_fields.rend(); ++it)
        if (it->kind == Field::Kind::hyperlink) return it->target;
    return std::nullopt;
}

// Keeps a stack of open fields. "begin" pushes an entry, "separate" replaces it with its resolved
// kind once the instruction is complete, and "end" pops it. Text between "separate" and "end" is
// the field's visible result.
std::vector<DNode> BodyReader::fieldChar(const XNode& element)
{
    const std::optional<QString> type = element.attr(QStringLiteral("w:fldCharType"));
    if (!type) return {};
    if (*type == u"begin") {
        Field field;
        field.kind = Field::Kind::begin;
        field.element = &element;
        m_fields.push_back(field);
        m_instr.clear();
        return {};
    }
    if (*type == u"separate") {
        // An entry is pushed even when no "begin" was open, so that the matching "end" has one of
        // its own to remove and doesn't close an outer field.
        Field field;
        if (!m_fields.empty()) {
            const Field top = m_fields.back();
            m_fields.pop_back();
            if (top.kind == Field::Kind::begin) field = resolveField(top);
        }
        m_fields.push_back(field);
        return {};
    }
    if (*type == u"end") {
        if (m_fields.empty()) return {};
        Field top = m_fields.back();
        m_fields.pop_back();
        // A field without "separate" has not been resolved yet, so that happens here.
        if (top.kind == Field::Kind::begin) top = resolveField(top);
        // A check box yields its node on closing. A link yields nothing here, since `run` has
        // already wrapped its text.
        if (top.kind == Field::Kind::checkbox) {
            DNode box = DNode::make(DNode::Kind::checkbox);
            box.checked = top.checked;
            return {box};
        }
        return {};
    }
    return {};
}

// Works out the field's kind from the collected instruction. `HYPERLINK "a.htm"` gives the target
// a.htm through group 2, an unquoted target comes through group 3, and `HYPERLINK \l "top"` gives
// "#top".
BodyReader::Field BodyReader::resolveField(const Field& begin) const
{
    const QString instr = m_instr.join(QString());
    static const QRegularExpression hyperlinkField(
        QStringLiteral(R"re(^\s*HYPERLINK\s+(\\l\s+)?(?:"(.*)"|([^\\]\S*)))re"));
    static const QRegularExpression checkboxField(QStringLiteral(R"(\s*FORMCHECKBOX\s*)"));
    Field field;
    const QRegularExpressionMatch match = hyperlinkField.match(instr);
    if (match.hasMatch()) {
        QString target = match.captured(2);
        if (target.isEmpty()) target = match.captured(3);
        // `capturedStart` is -1 when the optional switch for a place in the document didn't take
        // part in the match.
        if (match.capturedStart(1) >= 0) target = QLatin1Char('#') + target;
        field.kind = Field::Kind::hyperlink;
        field.target = target;
        return field;
    }
    if (checkboxField.match(instr).hasMatch()) {
        field.kind = Field::Kind::checkbox;
        const XNode* box = path(begin.element, {"w:ffData", "w:checkBox"});
        if (box) {
            // The current state wins over the default; with neither present, `isOn` gets null and
            // the box is unchecked.
            const XNode* state = box->child(QStringLiteral("w:checked"));
            if (!state) state = box->child(QStringLiteral("w:default"));
            field.checked = isOn(state);
        }
        return field;
    }
    return field;
}

std::vector<DNode> BodyReader::symbol(const XNode& element) const
{
    std::optional<QString> code = element.attr(QStringLiteral("w:char"));
    if (!code) return {};
    QString digits = *code;
    // Symbol fonts are often addressed through the private range F000 to F0FF. "F0FC" becomes
    // "FC", the form the tables use.
    if (digits.size() == 4 && digits.toUpper().startsWith(QLatin1String("F0"))) digits = digits.mid(2);
    bool ok = false;
    const quint32 value = digits.toUInt(&ok, 16);
    if (digits.isEmpty() || !ok) return {};
    const QString font = element.attr(QStringLiteral("w:font")).value_or(QString()).toLower();
    const auto& table = font.contains(QLatin1String("wingdings")) ? wingdings() : symbolFont();
    if (const auto it = table.find(value); it != table.end()) return {DNode::textNode(QString(QChar(it->second)))};
    // A code in these fonts numbers a glyph of the font, not a Unicode character, so an unlisted
    // one is dropped instead of showing an unrelated letter.
    if (font.contains(QLatin1String("symbol")) || font.contains(QLatin1String("wingdings"))) return {};
    // Surrogates and values above 10FFFF are not characters and can't be turned into text.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
    const char32_t scalar = value;
    return {DNode::textNode(QString::fromUcs4(&scalar, 1))};
}

std::vector<DNode> BodyReader::hyperlink(const XNode& element)
{
    std::vector<DNode> content = children(element);
    const std::optional<QString> id = element.attr(QStringLiteral("r:id"));
    const std::optional<QString> anchor = element.attr(QStringLiteral("w:anchor"));
    std::optional<QString> target;
    if (id && m_rels.contains(*id)) {
        target = m_rels.value(*id).target;
        // The anchor replaces any fragment already in the target: "a.htm#x" with the anchor "y"
        // becomes "a.htm#y".
        if (anchor) target = target->section(QLatin1Char('#'), 0, 0) + QLatin1Char('#') + *anchor;
    } else if (anchor) {
        target = QLatin1Char('#') + *anchor;
    } else {
        // With no usable target the text is kept, just without a link around it.
        return content;
    }
    DNode link = DNode::make(DNode::Kind::hyperlink, std::move(content));
    link.target = target;
    return {link};
}

std::vector<DNode> BodyReader::row(const XNode& element)
{
    const XNode* trPr = element.child(QStringLiteral("w:trPr"));
    // A row deleted as a tracked change vanishes with all its cells, before any of them is read.
    if (trPr && trPr->child(QStringLiteral("w:del"))) return {};
    DNode node = DNode::make(DNode::Kind::row, children(element));
    node.header = trPr && trPr->child(QStringLiteral("w:tblHeader"));
    return {node};
}

DNode BodyReader::cell(const XNode& element)
{
    DNode node = DNode::make(DNode::Kind::cell);
    const XNode* tcPr = element.child(QStringLiteral("w:tcPr"));
    bool ok = false;
    const qint64 span = attr(path(tcPr, {"w:gridSpan"}), QStringLiteral("w:val")).value_or(QString()).toLongLong(&ok);
    // A missing w:gridSpan arrives as an empty string, which fails to parse and gives a span of 1.
    node.colSpan = ok ? span : 1;
    if (const XNode* merge = path(tcPr, {"w:vMerge"})) {
        const std::optional<QString> value = merge->attr(QStringLiteral("w:val"));
        // Three states result: unset for a cell outside any merge, true for one that continues the
        // cell above, which is also the meaning of a missing value, and false for one that starts
        // a merge.
        node.vMerge = !value || *value == u"continue";
    }
    node.children = children(element);
    return node;
}

std::vector<DNode> BodyReader::table(const XNode& element)
{
    std::vector<DNode> rows = children(element);
    // Spans are worked out only for a plain grid of rows and cells, since the column count below
    // relies on it. Any other table is returned as read.
    for (const DNode& r : rows) {
        if (r.kind != DNode::Kind::row) return {DNode::make(DNode::Kind::table, std::move(rows))};
        for (const DNode& c : r.children)
            if (c.kind != DNode::Kind::cell) return {DNode::make(DNode::Kind::table, std::move(rows))};
    }
    // Vertical merges become row spans on the cell that starts them.
    QHash<qint64, std::pair<size_t, size_t>> started;
    for (size_t ri = 0; ri < rows.size(); ++ri) {
        qint64 column = 0;
        std::vector<DNode> kept;
        for (DNode& c : rows[ri].children) {
            // Cells are matched by grid column and not by index: after a cell with `colSpan` 2 the
            // next one stands at column 2. If row 0 starts a merge at column 0 and row 1 continues
            // it, the cell in row 0 gets one more `rowSpan` and the one in row 1 is left out.
            const qint64 at = column;
            column += c.colSpan;
            if (c.vMerge == std::optional<bool>(true) && started.contains(at)) {
                const auto [sr, sc] = started.value(at);
                rows[sr].children[sc].rowSpan += 1;
                continue;
            }
            // The index counts kept cells, because by the time a later row looks it up, this row's
            // list has been replaced by `kept`. Each kept cell overwrites the entry for its
            // column, which ends the merge above it.
            started.insert(at, {ri, kept.size()});
            // A continuing cell with nothing above it to extend becomes an ordinary cell.
            c.vMerge.reset();
            kept.push_back(std::move(c));
        }
        rows[ri].children = std::move(kept);
    }
    return {DNode::make(DNode::Kind::table, std::move(rows))};
}

std::vector<DNode> BodyReader::contentControl(const XNode& element)
{
    const XNode* content = element.child(QStringLiteral("w:sdtContent"));
    std::vector<DNode> nodes = content ? children(*content) : std::vector<DNode>{};
    const XNode* box = path(&element, {"w:sdtPr", "wordml:checkbox"});
    if (!box) return nodes;
    const bool checked = isChecked(box->child(QStringLiteral("wordml:checked")));
    bool found = false;
    // Only the glyph is exchanged, so a label inside the same control survives. If no text turns
    // up, a single box stands for the control.
    replacingFirstText(nodes, found, checked);
    if (found) return nodes;
    DNode node = DNode::make(DNode::Kind::checkbox);
    node.checked = checked;
    return {node};
}

std::vector<DNode> BodyReader::drawing(const XNode& element)
{
    const XNode* docPr = element.child(QStringLiteral("wp:docPr"));
    std::optional<QString> alt = attr(docPr, QStringLiteral("descr"));
    // The title serves as alternative text when the description is missing or blank.
    if (!alt || alt->trimmed().isEmpty()) alt = attr(docPr, QStringLiteral("title"));
    std::optional<QString> link;
    if (const std::optional<QString> id = attr(path(docPr, {"a:hlinkClick"}), QStringLiteral("r:id")))
        if (m_rels.contains(*id)) link = m_rels.value(*id).target;

    std::vector<DNode> out;
    for (const XNode* graphic : element.descendants(QStringLiteral("a:graphic")))
        for (const XNode* data : graphic->descendants(QStringLiteral("a:graphicData")))
            for (const XNode* pic : data->descendants(QStringLiteral("pic:pic")))
                for (const XNode* fill : pic->descendants(QStringLiteral("pic:blipFill")))
                    for (const XNode* blip : fill->descendants(QStringLiteral("a:blip"))) {
                        if (const std::optional<QString> embed = blip->attr(QStringLiteral("r:embed"))) {
                            DNode node = DNode::make(DNode::Kind::picture);
                            node.picture = picture(*embed, link);
                            // `picture` returns a new object on each call, so the text set here
                            // doesn't reach other uses of the same image.
                            node.picture->alt = alt;
                            if (link) {
                                DNode wrap = DNode::make(DNode::Kind::hyperlink, {std::move(node)});
                                wrap.target = link;
                                out.push_back(std::move(wrap));
                            } else {
                                out.push_back(std::move(node));
                            }
                        } else if (blip->attr(QStringLiteral("r:link"))) {
                            DNode node = DNode::make(DNode::Kind::picture);
                            // A linked picture has no embedded data; an empty one marks its place.
                            node.picture = std::make_shared<DocPicture>(std::nullopt, std::nullopt, std::nullopt);
                            out.push_back(std::move(node));
                        }
                    }
    return out;
}

std::shared_ptr<DocPicture> BodyReader::picture(const QString& relationshipId, const std::optional<QString>& link) const
{
    // An unknown relationship still gives a picture, without data, so its position in the text
    // isn't lost.
    if (!m_rels.contains(relationshipId)) return std::make_shared<DocPicture>(std::nullopt, std::nullopt, link);
    const QString partPath = resolvePartPath(m_rels.value(relationshipId).target, m_base);
    auto known = m_pictures.constFind(partPath);
    // Looked up by resolved part path, so an image used several times is read and charged to the
    // budget once. Failures are stored too: a part that was missing or over budget is not tried
    // again.
    if (known == m_pictures.constEnd()) {
        std::optional<QByteArray> bytes = m_budget.spent() ? std::nullopt : DocxReader::part(m_zip, partPath);
        // Bytes the budget refuses are let go, and the picture remains without data.
        if (bytes && !m_budget.chargeBytes(bytes->size())) bytes.reset();
        known = m_pictures.insert(partPath, std::move(bytes));
    }
    return std::make_shared<DocPicture>(*known, m_types.type(partPath), link);
}

} // namespace corbelia
