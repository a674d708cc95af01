/*
 * Turns a page document held as JSON into HTML by walking its tree and appending strings. htmlBody
 * hands the top-level nodes to htmlBlock, which picks the markup by node type and recurses through
 * children for containers, htmlInline for runs of text and htmlTable for tables. Plain text goes
 * through htmlText and attribute values through htmlAttribute at the point where they are written,
 * so callers pass raw values and finished markup must not be escaped again. htmlDocument then
 * wraps a ready body in a full page with a title and style sheet. No state is kept between calls.
 */
#include "pages/document/PageHTMLExport.h"

#include "pages/document/LinkSafety.h"
#include "pages/document/PageExport.h"
#include "pages/document/PageJSON.h"

#include <QStringList>
#include <algorithm>

namespace corbelia::PageHTMLExport {

namespace {

using Attribute = std::pair<const char*, QString>;

// Attributes come out in list order. Values are escaped here, so callers pass them raw: a value
// already holding &amp; would come out as &amp;amp;. The tag name and attribute names are written
// as they are, so they must be literals from this code and not document data.
QString startTag(const char* name, const QList<Attribute>& attributes)
{
    QString out = u'<' + QLatin1String(name);
    for (const Attribute& a : attributes) out += u' ' + QLatin1String(a.first) + QStringLiteral("=\"") + htmlAttribute(a.second) + u'"';
    return out + u'>';
}

// Blocks are joined with nothing between them, so no whitespace that the document does not hold
// ends up between tags.
QString children(const QJsonArray& content)
{
    QString out;
    for (const QJsonValue& child : content) out += htmlBlock(child.toObject());
    return out;
}

QString mentionSpan(const QJsonObject& attrs)
{
    // class and data-type are fixed and come first; the loop below adds the rest from the node.
    QList<Attribute> list{{"class", QStringLiteral("mention")}, {"data-type", QStringLiteral("mention")}};
    const std::pair<const char*, const char*> pairs[] = {{"id", "data-id"},
                                                         {"label", "data-label"},
                                                         {"mentionSuggestionChar", "data-mention-suggestion-char"},
                                                         {"kind", "data-kind"},
                                                         {"icon", "data-icon"},
                                                         {"color", "data-color"},
                                                         {"href", "data-href"}};
    for (const auto& [key, name] : pairs) {
        const QJsonValue v = attrs.value(QLatin1String(key));
        // An attribute that is missing or not a string is left out, not written empty. The visible
        // label below goes through attrText instead, so it does not depend on this test.
        if (v.isString()) list.append({name, v.toString()});
    }
    return startTag("span", list) + u'@' + htmlText(PageExport::attrText(attrs.value(QStringLiteral("label")))) +
           QStringLiteral("</span>");
}

} // namespace

namespace {

// One pass over the text: replacing each character in turn would move the
// rest of a long text once per match.
QString escaped(const QString& value, bool quotes)
{
    QString out;
    // Leaves an eighth of spare room for the longer entities. A text of 800 characters reserves
    // 900, enough for 25 ampersands at four extra characters each; beyond that the string simply
    // grows.
    out.reserve(value.size() + value.size() / 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"':
            // A quote only ends a value inside an attribute, so running text keeps it as it is.
            if (quotes) out += QLatin1String("&quot;");
            else out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

bool holdsAny(const QString& value, QStringView characters)
{
    for (const QChar c : value)
        if (characters.contains(c)) return true;
    return false;
}

} // namespace

QString htmlText(const QString& value)
{
    // Most text needs no change, and returning the value shares its data instead of building a new
    // string. The set must list the characters that escaped replaces in this mode.
    if (!holdsAny(value, u"&<>")) return value;
    return escaped(value, false);
}

QString htmlAttribute(const QString& value)
{
    // The quote belongs in this set: without it, a value whose only special character is a quote
    // would be returned unchanged and end its attribute early.
    if (!holdsAny(value, u"&<>\"")) return value;
    return escaped(value, true);
}

// Gives the opening and closing tag as a pair, so that htmlInline can write one now and the other
// later from the same mark.
std::pair<QString, QString> htmlMarkTags(const QJsonObject& mark)
{
    const QString type = PageJSON::type(mark);
    if (type == u"bold") return {QStringLiteral("<strong>"), QStringLiteral("</strong>")};
    if (type == u"italic") return {QStringLiteral("<em>"), QStringLiteral("</em>")};
    if (type == u"strike") return {QStringLiteral("<s>"), QStringLiteral("</s>")};
    if (type == u"code") return {QStringLiteral("<code>"), QStringLiteral("</code>")};
    if (type == u"underline") return {QStringLiteral("<u>"), QStringLiteral("</u>")};
    if (type == u"link") {
        const QJsonObject attrs = PageJSON::attrs(mark);
        QList<Attribute> list;
        // The fixed key order makes the output independent of how the JSON orders its members.
        // When href is skipped the anchor is still written, so the closing tag keeps its partner
        // and the text stays.
        for (const char* key : {"target", "rel", "class", "href", "title"}) {
            const QJsonValue v = attrs.value(QLatin1String(key));
            if (!v.isString()) continue;
            // A script or other scheme would run when the exported page is opened.
            if (qstrcmp(key, "href") == 0 && !isSafeLink(v.toString())) continue;
            list.append({key, v.toString()});
        }
        return {startTag("a", list), QStringLiteral("</a>")};
    }
    // An unknown mark yields two empty strings: its text is still written, just without tags.
    return {};
}

// Keeps a stack of the marks whose tags are open, outermost first, and moves from one node's marks
// to the next by closing and opening as few as the order allows. Tags are closed in reverse order
// of opening, so they always nest properly, and whatever is left open is closed after the last
// node.
QString htmlInline(const QJsonArray& nodes)
{
    QString out;
    QList<QJsonObject> open;
    for (const QJsonValue& value : nodes) {
        const QJsonObject node = value.toObject();
        const QString type = PageJSON::type(node);
        // Stays empty for nodes that are not text, so all open marks are closed before a break,
        // mention or image. Bold "a", a break and bold "b" give
        // <strong>a</strong><br><strong>b</strong>.
        QList<QJsonObject> marks;
        if (type == u"text")
            for (const QJsonValue& m : PageJSON::objects(node.value(QStringLiteral("marks")))) marks << m.toObject();
        // Counts the leading marks shared with the previous node; those stay open. Bold and italic
        // "a" followed by bold "b" gives <strong><em>a</em>b</strong>. Whole mark objects are
        // compared, so two links with different attributes stay separate, and the same marks in
        // another order count as different from the first mismatch on.
        qsizetype common = 0;
        while (common < open.size() && common < marks.size() && open[common] == marks[common]) ++common;
        while (open.size() > common) out += htmlMarkTags(open.takeLast()).second;
        for (qsizetype i = common; i < marks.size(); ++i) {
            out += htmlMarkTags(marks[i]).first;
            open << marks[i];
        }
        // Node types not named here write nothing. An image reuses the block markup, which is a
        // bare img tag and so fits inside a paragraph.
        if (type == u"text") out += htmlText(node.value(QStringLiteral("text")).toString());
        else if (type == u"hardBreak") out += QStringLiteral("<br>");
        else if (type == u"mention") out += mentionSpan(PageJSON::attrs(node));
        else if (type == u"image") out += htmlBlock(node);
    }
    while (!open.isEmpty()) out += htmlMarkTags(open.takeLast()).second;
    return out;
}

// Works in two passes: the first row alone decides the column widths for the colgroup and the
// table's style, then all rows are written. Children that are not of type tableRow are dropped
// from both.
QString htmlTable(const QJsonObject& table)
{
    // Columns of the first row written, and the widest column, in pixels.
    constexpr qint64 maximumColumns = 1000;
    constexpr qint64 maximumColumnWidth = 100000;
    QList<QJsonObject> rows;
    for (const QJsonValue& row : PageJSON::content(table))
        if (PageJSON::type(row.toObject()) == u"tableRow") rows << row.toObject();
    QList<std::optional<qint64>> widths;
    if (!rows.isEmpty()) {
        for (const QJsonValue& cellValue : PageJSON::content(rows.first())) {
            const QJsonObject attrs = PageJSON::attrs(cellValue.toObject());
            // A colspan that is missing, not an integer, zero or negative counts as one column.
            const qint64 span = std::max<qint64>(PageJSON::integer(attrs.value(QStringLiteral("colspan"))).value_or(1), 1);
            const QJsonValue colwidth = attrs.value(QStringLiteral("colwidth"));
            const QJsonArray given = colwidth.toArray();
            // The cap keeps a huge colspan from filling memory: a cell with colspan 5000 adds 1000
            // entries.
            for (qint64 c = 0; c < std::min<qint64>(span, maximumColumns); ++c) {
                std::optional<qint64> w;
                // Columns past the end of colwidth stay unknown. With colspan 3 and colwidth [120,
                // 80] the cell gives 120, 80 and unknown.
                if (c < given.size()) w = PageJSON::integer(given.at(c));
                // A width is a number read from a document: bounded, so that
                // the table's sum cannot overflow.
                if (w) w = std::clamp<qint64>(*w, 0, maximumColumnWidth);
                widths << w;
            }
        }
    }
    qint64 total = 0;
    bool allKnown = true;
    for (const auto& w : widths) {
        // The 25 must match the min-width written for unknown columns below. Widths 120, 80 and
        // unknown add up to 225.
        total += w.value_or(25);
        if (!w) allKnown = false;
    }
    // The table gets a fixed width only when every column has one; a single unknown column turns
    // the sum into a lower limit, as in min-width: 225px. The empty check is needed because
    // allKnown stays true when there are no columns.
    const QString style = (!widths.isEmpty() && allKnown ? QStringLiteral("width: ") : QStringLiteral("min-width: ")) +
                          QString::number(total) + QStringLiteral("px;");
    QString out = startTag("table", {{"class", QStringLiteral("table__content tiptap-table")}, {"style", style}});
    out += QStringLiteral("<colgroup>");
    for (const auto& w : widths)
        out += startTag("col", {{"style", w ? QStringLiteral("width: ") + QString::number(*w) + QStringLiteral("px;")
                                            : QStringLiteral("min-width: 25px;")}});
    out += QStringLiteral("</colgroup><tbody>");
    for (const QJsonObject& row : rows) {
        out += startTag("tr", {{"class", QStringLiteral("table__row")}});
        for (const QJsonValue& cellValue : PageJSON::content(row)) {
            const QJsonObject cell = cellValue.toObject();
            // Any cell type other than tableHeader is written as td.
            const bool header = PageJSON::type(cell) == u"tableHeader";
            const QJsonObject attrs = PageJSON::attrs(cell);
            QList<Attribute> list{{"class", header ? QStringLiteral("table__column") : QStringLiteral("table__cell")}};
            // Missing and null spans are written as 1, so both attributes are present on each
            // cell.
            const auto number = [&](const char* key) {
                const QJsonValue v = attrs.value(QLatin1String(key));
                return v.isUndefined() || v.isNull() ? QStringLiteral("1") : PageExport::attrText(v);
            };
            list.append({"colspan", number("colspan")});
            list.append({"rowspan", number("rowspan")});
            const QJsonValue colwidth = attrs.value(QStringLiteral("colwidth"));
            // The attribute is all or nothing: [120, 80] is written as 120,80, but one entry that
            // is not an integer drops the whole list, since a shortened list would assign widths
            // to the wrong columns.
            if (colwidth.isArray()) {
                QStringList parts;
                bool integers = true;
                for (const QJsonValue& v : colwidth.toArray()) {
                    if (std::optional<qint64> i = PageJSON::integer(v)) parts << QString::number(*i);
                    else integers = false;
                }
                if (integers) list.append({"colwidth", parts.join(u',')});
            }
            const QJsonValue align = attrs.value(QStringLiteral("align"));
            if (align.isString()) list.append({"style", QStringLiteral("text-align: ") + align.toString() + u';'});
            // Cells hold blocks, so their content goes back through htmlBlock, and a table inside
            // a cell comes back here.
            out += startTag(header ? "th" : "td", list) + children(PageJSON::content(cell)) +
                   (header ? QStringLiteral("</th>") : QStringLiteral("</td>"));
        }
        out += QStringLiteral("</tr>");
    }
    return out + QStringLiteral("</tbody></table>");
}

// Writes one node with everything below it. Types that hold blocks recurse through children, while
// paragraphs and headings hold inline nodes and use htmlInline.
QString htmlBlock(const QJsonObject& block)
{
    const QString type = PageJSON::type(block);
    const QJsonArray content = PageJSON::content(block);
    const QJsonObject attrs = PageJSON::attrs(block);
    if (type == u"paragraph") return QStringLiteral("<p>") + htmlInline(content) + QStringLiteral("</p>");
    if (type == u"heading") {
        // Only h1 to h6 exist in HTML: level 9 becomes h6, level 0 or a missing level becomes h1.
        const QString level = QString::number(
            std::clamp<qint64>(PageJSON::integer(attrs.value(QStringLiteral("level"))).value_or(1), 1, 6));
        return QStringLiteral("<h") + level + u'>' + htmlInline(content) + QStringLiteral("</h") + level + u'>';
    }
    if (type == u"bulletList") return QStringLiteral("<ul>") + children(content) + QStringLiteral("</ul>");
    if (type == u"orderedList") {
        const std::optional<qint64> start = PageJSON::integer(attrs.value(QStringLiteral("start")));
        // Lists start at 1 by default, so the attribute is written only for another number, such
        // as 5 for a list that carries on after a break.
        const QString open = !start || *start == 1 ? QStringLiteral("<ol>") : startTag("ol", {{"start", QString::number(*start)}});
        return open + children(content) + QStringLiteral("</ol>");
    }
    if (type == u"listItem") return QStringLiteral("<li>") + children(content) + QStringLiteral("</li>");
    if (type == u"taskList")
        return startTag("ul", {{"class", QStringLiteral("tiptap-task-list")}, {"data-type", QStringLiteral("taskList")}}) +
               children(content) + QStringLiteral("</ul>");
    if (type == u"taskItem") {
        // Only a JSON true counts as checked; the string "true" or the number 1 does not.
        const QJsonValue c = attrs.value(QStringLiteral("checked"));
        const bool checked = c.isBool() && c.toBool();
        QString out = startTag("li", {{"class", QStringLiteral("tiptap-task-item")},
                                      {"data-checked", checked ? QStringLiteral("true") : QStringLiteral("false")},
                                      {"data-type", QStringLiteral("taskItem")}});
        out += QStringLiteral("<label>");
        // The mere presence of checked ticks a box in HTML, whatever its value, so an open task
        // must leave the attribute out. data-checked on the li comes from the same flag, so the
        // two agree.
        out += checked ? startTag("input", {{"type", QStringLiteral("checkbox")}, {"checked", QStringLiteral("checked")}})
                       : startTag("input", {{"type", QStringLiteral("checkbox")}});
        out += QStringLiteral("<span></span></label><div>") + children(content) + QStringLiteral("</div></li>");
        return out;
    }
    if (type == u"blockquote") return QStringLiteral("<blockquote>") + children(content) + QStringLiteral("</blockquote>");
    if (type == u"codeBlock") {
        QString code;
        // Code is taken as plain text: marks are ignored and children without a text string add
        // nothing. Line breaks inside the text survive because pre keeps them.
        for (const QJsonValue& child : content) {
            const QJsonValue t = child.toObject().value(QStringLiteral("text"));
            if (t.isString()) code += t.toString();
        }
        const QJsonValue language = attrs.value(QStringLiteral("language"));
        QString open = QStringLiteral("<pre><code");
        // This tag is put together by hand, without startTag, so the language has to be escaped
        // here. A language of cpp gives class="language-cpp"; without a string there is no class.
        if (language.isString()) open += QStringLiteral(" class=\"") + htmlAttribute(QStringLiteral("language-") + language.toString()) + u'"';
        return open + u'>' + htmlText(code) + QStringLiteral("</code></pre>");
    }
    if (type == u"horizontalRule") return QStringLiteral("<hr>");
    if (type == u"image") {
        QList<Attribute> list{{"class", QStringLiteral("rounded-lg max-w-full h-auto")}};
        // With no source the img is still written, without src, so its alt text can stand in for
        // the picture.
        if (const QString src = PageExport::pictureSource(attrs); !src.isEmpty()) list.append({"src", src});
        if (attrs.value(QStringLiteral("alt")).isString()) list.append({"alt", attrs.value(QStringLiteral("alt")).toString()});
        if (attrs.value(QStringLiteral("title")).isString()) list.append({"title", attrs.value(QStringLiteral("title")).toString()});
        return startTag("img", list);
    }
    if (type == u"embed") {
        // data-embed is a marker whose presence matters, so its value is empty.
        QList<Attribute> list{{"data-embed", QString()},
                              {"data-id", PageExport::attrText(attrs.value(QStringLiteral("id")))},
                              {"data-kind", PageExport::attrText(attrs.value(QStringLiteral("kind")))}};
        if (attrs.value(QStringLiteral("icon")).isString()) list.append({"data-icon", attrs.value(QStringLiteral("icon")).toString()});
        const QString href = PageExport::itemLink(attrs);
        // An embed whose link is turned down keeps its anchor, data attributes and label; only
        // href is missing.
        if (isSafeLink(href)) list.append({"href", href});
        return startTag("a", list) + htmlText(PageExport::attrText(attrs.value(QStringLiteral("label")))) + QStringLiteral("</a>");
    }
    if (type == u"table") return htmlTable(block);
    // Fallback for unknown types: without content they vanish, otherwise their inline nodes are
    // kept as a paragraph so that the text is not lost.
    if (content.isEmpty()) return {};
    return QStringLiteral("<p>") + htmlInline(content) + QStringLiteral("</p>");
}

// The result is a fragment without html or body tags, in the form htmlDocument takes as its body.
QString htmlBody(const QJsonObject& document)
{
    return children(PageJSON::content(document));
}

// The title is raw text and is escaped here, but the body is inserted unchanged and must already
// be HTML. The title appears both in the head and as an h1 above the body.
QString htmlDocument(const QString& title, const QString& body, const QString& font)
{
    QString escaped = title;
    // The ampersand has to go first. Done last, it would also hit the entities just written, and <
    // would end up as &amp;lt;.
    escaped.replace(u'&', QStringLiteral("&amp;"));
    escaped.replace(u'<', QStringLiteral("&lt;"));
    escaped.replace(u'>', QStringLiteral("&gt;"));
    escaped.replace(u'"', QStringLiteral("&quot;"));
    // Any font name other than serif and mono keeps this default stack.
    QString stack = QStringLiteral("-apple-system, BlinkMacSystemFont, 'Segoe UI', Inter, sans-serif");
    if (font == u"serif") stack = QStringLiteral("Georgia, 'Times New Roman', serif");
    else if (font == u"mono") stack = QStringLiteral("ui-monospace, 'SF Mono', Menlo, monospace");
    // Several rules depend on markup written above. The task list selectors need
    // data-type="taskList", and inline styles on tables and cells win over these rules: a table
    // with a known pixel width overrides the 100%, while one with only a min-width keeps it, and a
    // cell's own text-align beats the left default.
    const QStringList rules{
        QStringLiteral("body { font: 16px/1.65 ") + stack +
            QStringLiteral("; color: #1d1d1f; max-width: 720px; margin: 64px auto; padding: 0 24px; }"),
        QStringLiteral("h1 { font-size: 2.2em; line-height: 1.15; letter-spacing: -0.02em; }"),
        QStringLiteral("table { border-collapse: collapse; width: 100%; margin: 12px 0; }"),
        QStringLiteral("th, td { border: 1px solid #e3e3e8; padding: 8px 12px; text-align: left; vertical-align: top; }"),
        QStringLiteral("th { background: #f4f4f7; font-weight: 500; }"),
        QStringLiteral("td p, th p, li p { margin: 0; }"),
        QStringLiteral("pre { background: #f5f5f7; padding: 14px; border-radius: 12px; overflow: auto; font: 13px/1.6 ui-monospace, Menlo, monospace; }"),
        QStringLiteral("code { font-family: ui-monospace, Menlo, monospace; }"),
        QStringLiteral("blockquote { border-left: 3px solid #d1d1d6; margin: 8px 0; padding-left: 16px; color: #555; }"),
        QStringLiteral("ul[data-type=\"taskList\"] { list-style: none; padding-left: 0; }"),
        QStringLiteral("ul[data-type=\"taskList\"] li { display: flex; gap: 8px; }"),
        QStringLiteral("img { max-width: 100%; border-radius: 12px; }"),
        QStringLiteral("a { color: #007bff; }"),
        QStringLiteral("hr { border: 0; border-top: 1px solid #e3e3e8; }"),
    };
    QStringList lines{QStringLiteral("<!doctype html>"), QStringLiteral("<html lang=\"en\">"), QStringLiteral("<head>"),
                      QStringLiteral("<meta charset=\"utf-8\">"),
                      QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
                      QStringLiteral("<title>") + escaped + QStringLiteral("</title>"), QStringLiteral("<style>")};
    lines << rules;
    lines << QStringLiteral("</style>") << QStringLiteral("</head>") << QStringLiteral("<body>")
          << QStringLiteral("<h1>") + escaped + QStringLiteral("</h1>") << body << QStringLiteral("</body>")
          << QStringLiteral("</html>");
    // The body is a single entry and gets no indentation, which would show up inside pre blocks.
    return lines.join(u'\n') + u'\n';
}

} // namespace corbelia::PageHTMLExport
