/*
 * Turns HTML into the JSON of a page document in two passes. The first cuts the text into tokens
 * and builds a tree with a stack of open elements, tolerating missing or stray end tags and
 * bounding the depth. The second walks the tree: block builders make paragraphs, headings, lists,
 * tables and pictures, and call inline builders for text nodes carrying the marks and link handed
 * down from enclosing elements. Marks travel by value, so one branch cannot change another's.
 * Word's list paragraphs are gathered under a made-up element first, then nested by level. Only
 * constant tables and patterns outlive a call.
 */
#include "pages/document/PageHTML.h"

#include "pages/document/LinkSafety.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageJSON.h"

#include <QRegularExpression>
#include <algorithm>

namespace corbelia {

namespace {

using Element = PageHTML::Element;
using ElementPtr = std::shared_ptr<Element>;
using Item = PageHTML::Item;
using Marks = PageHTML::Marks;
using Link = std::optional<QString>;

// Elements without content or end tag. The parser adds them to the tree but never opens them;
// otherwise the text after a br would become its child.
const QSet<QString>& voidTags()
{
    static const QSet<QString> tags{QStringLiteral("area"), QStringLiteral("base"), QStringLiteral("br"), QStringLiteral("col"),
                                    QStringLiteral("embed"), QStringLiteral("hr"), QStringLiteral("img"), QStringLiteral("input"),
                                    QStringLiteral("link"), QStringLiteral("meta"), QStringLiteral("param"), QStringLiteral("source"),
                                    QStringLiteral("track"), QStringLiteral("wbr")};
    return tags;
}

// Elements dropped with everything inside them: the parser ignores tokens from the start tag until
// an end tag of the same name.
const QSet<QString>& skippedTags()
{
    static const QSet<QString> tags{QStringLiteral("head"), QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("title"),
                                    QStringLiteral("template"), QStringLiteral("noscript"), QStringLiteral("svg"), QStringLiteral("math"),
                                    QStringLiteral("button"), QStringLiteral("select"), QStringLiteral("textarea")};
    return tags;
}

// Elements that stand as blocks. The set decides when an open p is closed by a new tag, when an
// inline wrapper has to be split into blocks, and where a dissolved element must leave a space.
// The img tag belongs here because a picture becomes a block of its own in the page.
const QSet<QString>& blockTags()
{
    static const QSet<QString> tags = [] {
        QSet<QString> t;
        for (const char* name : {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li", "blockquote", "pre", "table",
                                 "hr", "section", "article", "header", "footer", "main", "nav", "aside", "figure", "figcaption",
                                 "dl", "dt", "dd", "img", "address", "center", "form", "fieldset"})
            t.insert(QLatin1String(name));
        return t;
    }();
    return tags;
}

// Entity names without "&" and ";". The lookup is case-sensitive, and a name missing here stays in
// the text as written. The soft hyphen maps to nothing, so it vanishes.
const QHash<QString, QString>& namedEntities()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("amp"), QStringLiteral("&")},        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},         {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},       {QStringLiteral("nbsp"), QStringLiteral(" ")},
        {QStringLiteral("mdash"), QStringLiteral("\u2014")}, {QStringLiteral("ndash"), QStringLiteral("\u2013")},
        {QStringLiteral("lsquo"), QStringLiteral("\u2018")}, {QStringLiteral("rsquo"), QStringLiteral("\u2019")},
        {QStringLiteral("ldquo"), QStringLiteral("\u201C")}, {QStringLiteral("rdquo"), QStringLiteral("\u201D")},
        {QStringLiteral("bull"), QStringLiteral("\u2022")},  {QStringLiteral("middot"), QStringLiteral("\u00B7")},
        {QStringLiteral("copy"), QStringLiteral("\u00A9")},  {QStringLiteral("hellip"), QStringLiteral("\u2026")},
        {QStringLiteral("reg"), QStringLiteral("\u00AE")},   {QStringLiteral("trade"), QStringLiteral("\u2122")},
        {QStringLiteral("times"), QStringLiteral("\u00D7")}, {QStringLiteral("euro"), QStringLiteral("\u20AC")},
        {QStringLiteral("deg"), QStringLiteral("\u00B0")},   {QStringLiteral("laquo"), QStringLiteral("\u00AB")},
        {QStringLiteral("raquo"), QStringLiteral("\u00BB")}, {QStringLiteral("shy"), QString()},
    };
    return names;
}

// Reads the lower-cased name at the front of a tag whose "<" or "</" is already cut off. The colon
// is accepted so that a prefixed name like "o:p" stays whole instead of being taken for "o".
QString tagName(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == u':' || text[i] == u'-')) ++i;
    return text.left(i).toString().toLower();
}

// Takes the whole start tag, brackets included, and returns its attributes under lower-cased
// names.
QHash<QString, QString> attributes(const QString& token)
{
    QHash<QString, QString> out;
    // The tag name is stepped over up to the first space, or the pattern would report it as an
    // attribute.
    qsizetype start = 0;
    while (start < token.size() && !token[start].isSpace()) ++start;
    if (start >= token.size()) return out;
    // Group 1 is the name; groups 2, 3 and 4 are a double-quoted, single-quoted or bare value, of
    // which at most one takes part in a match. A name without a value, such as "checked", still
    // matches and is stored with an empty value, so callers can test for its presence.
    static const QRegularExpression re(QStringLiteral(
        R"re(([A-Za-z_:][A-Za-z0-9\-_:.]*)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?)re"));
    QRegularExpressionMatchIterator it = re.globalMatch(token, start);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString value;
        for (int g = 2; g <= 4; ++g)
            if (m.capturedStart(g) >= 0) value = m.captured(g);
        // Entities are decoded after the value is cut out, so an encoded quote inside it cannot
        // end it early.
        out.insert(m.captured(1).toLower(), PageHTML::decodeEntities(value));
    }
    return out;
}

// The style text in a form fit for substring tests: "Font-Weight: Bold" becomes
// "font-weight:bold". Patterns that need the spaces must read the attribute itself.
QString style(const Element& e)
{
    return e.attrs.value(QStringLiteral("style")).toLower().remove(u' ');
}

// Closes the innermost open element named in `tags`, with everything opened inside it, unless one
// of `stops` is met first. For a new li, an open li is closed, but if a ul was opened inside that
// li the search stops at the ul and the new item nests. Index 0 is the root and is never removed.
void close(const QStringList& tags, const QStringList& stops, QList<ElementPtr>& stack)
{
    for (qsizetype i = stack.size() - 1; i > 0; --i) {
        const QString& tag = stack[i]->tag;
        if (stops.contains(tag)) return;
        if (tags.contains(tag)) {
            stack.erase(stack.begin() + i, stack.end());
            return;
        }
    }
}

// Writes the marks in one fixed order with the link last, whatever the nesting of the source
// elements.
QJsonArray linkAndMarks(const Marks& marks, const Link& link)
{
    QJsonArray out;
    const auto add = [&](bool on, const char* type) {
        if (on) out.append(QJsonObject{{QStringLiteral("type"), QLatin1String(type)}});
    };
    add(marks.bold, "bold");
    add(marks.italic, "italic");
    add(marks.strike, "strike");
    add(marks.underline, "underline");
    add(marks.code, "code");
    if (link) {
        QJsonObject attrs = PageDocument::linkMarkAttrs();
        attrs.insert(QStringLiteral("href"), *link);
        out.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("link")}, {QStringLiteral("attrs"), attrs}});
    }
    return out;
}

// Collapses each run of HTML white space to one space, within this text only. Spaces at the edges
// survive, since they may part words from a neighbouring node; trimming is left to the caller that
// knows the whole line. Empty text gives no node at all.
QJsonArray textNodes(const QString& text, const Marks& marks, const Link& link)
{
    static const QRegularExpression spaces(QStringLiteral("[ \\t\\n\\r\\f]+"));
    QString collapsed = text;
    collapsed.replace(spaces, QStringLiteral(" "));
    if (collapsed.isEmpty()) return {};
    QJsonObject node{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), collapsed}};
    const QJsonArray m = linkAndMarks(marks, link);
    if (!m.isEmpty()) node.insert(QStringLiteral("marks"), m);
    return QJsonArray{node};
}

// Works on copies of the inherited marks and link and returns what holds inside this element, so
// siblings keep the parent's values.
std::pair<Marks, Link> marksFor(const Element& e, Marks marks, Link link)
{
    const QString s = style(e);
    const QString& tag = e.tag;
    // A bold element styled with normal weight or 400 switches bold off, even bold inherited from
    // outside.
    if (tag == u"b" || tag == u"strong") marks.bold = !(s.contains(u"font-weight:normal") || s.contains(u"font-weight:400"));
    if (tag == u"i" || tag == u"em") marks.italic = !s.contains(u"font-style:normal");
    if (tag == u"s" || tag == u"del" || tag == u"strike") marks.strike = true;
    if (tag == u"u" || tag == u"ins") marks.underline = true;
    if (tag == u"code" || tag == u"kbd" || tag == u"samp" || tag == u"tt") marks.code = true;
    // An a element without an acceptable address leaves an outer link in force.
    if (tag == u"a") {
        const QString href = e.attrs.value(QStringLiteral("href"));
        // Only web, mail, item and relative addresses become links, whatever their letter case.
        if (!href.isEmpty() && isSafeLink(href)) link = href;
    }
    // Weights from 500 to 900 count as bold. These style tests only switch marks on; they apply to
    // every element, so a plain span can carry formatting too.
    static const QRegularExpression weight(QStringLiteral("font-weight:(bold|bolder|[5-9]00)"));
    if (weight.match(s).hasMatch()) marks.bold = true;
    if (s.contains(u"font-style:italic")) marks.italic = true;
    if (s.contains(u"line-through")) marks.strike = true;
    return {marks, link};
}

// Searches at any depth, since a block may sit inside several inline wrappers, as a div in a span
// in an a.
bool holdsBlock(const Element& e)
{
    for (const Item& item : e.children)
        if (const ElementPtr* child = std::get_if<ElementPtr>(&item))
            if (blockTags().contains((*child)->tag) || holdsBlock(**child)) return true;
    return false;
}

// Leading and trailing spaces go, text node by text node, then trailing hard
// breaks. The kept middle is copied once, so a run of many blank nodes costs
// no more than its length.
QJsonArray trimmed(const QJsonArray& nodes)
{
    static const QRegularExpression leading(QStringLiteral("^ +")), trailing(QStringLiteral(" +$"));
    const auto isText = [&](qsizetype i) { return PageJSON::type(nodes.at(i).toObject()) == u"text"; };
    const auto textOf = [&](qsizetype i) { return nodes.at(i).toObject().value(QStringLiteral("text")).toString(); };
    qsizetype first = 0, last = nodes.size(); // the kept range [first, last)
    QString firstText, lastText;
    bool firstCut = false, lastCut = false;
    // Blank text nodes at the front are dropped until one has content left. A node that is not
    // text ends the loop, so hard breaks at the front stay.
    while (first < last && isText(first)) {
        firstText = textOf(first).remove(leading);
        if (!firstText.isEmpty()) {
            firstCut = true;
            break;
        }
        ++first;
    }
    while (last > first && isText(last - 1)) {
        // When one node is both first and last, the trailing cut must start from the text already
        // cut in front; for " a " it would otherwise bring the leading space back.
        lastText = (last - 1 == first && firstCut ? firstText : textOf(last - 1)).remove(trailing);
        if (!lastText.isEmpty()) {
            lastCut = true;
            break;
        }
        --last;
    }
    // Runs after the blank text is gone: from "a", a break and " ", the loop above drops the " ",
    // and this one then drops the break.
    while (last > first && PageJSON::type(nodes.at(last - 1).toObject()) == u"hardBreak") {
        if (lastCut) break; // the last node is text
        --last;
    }
    QJsonArray out;
    for (qsizetype i = first; i < last; ++i) {
        QJsonObject n = nodes.at(i).toObject();
        // The last node is tested first because, if it is also the first, `lastText` already holds
        // both cuts.
        if (i == last - 1 && lastCut) n.insert(QStringLiteral("text"), lastText);
        else if (i == first && firstCut) n.insert(QStringLiteral("text"), firstText);
        out.append(n);
    }
    return out;
}

// An empty paragraph carries no "content" key rather than an empty array.
QJsonObject paragraph(const QJsonArray& nodes)
{
    QJsonObject p{{QStringLiteral("type"), QStringLiteral("paragraph")}};
    if (!nodes.isEmpty()) p.insert(QStringLiteral("content"), nodes);
    return p;
}

QString allText(const Element& e)
{
    QString out;
    for (const Item& item : e.children) {
        if (const QString* t = std::get_if<QString>(&item)) out += *t;
        else out += allText(*std::get<ElementPtr>(item));
    }
    return out;
}

// Finds, depth first, the element Word marks with "mso-list:ignore", which holds the bullet or
// number typed out as text. No such element gives none, which differs from one whose text is
// empty.
std::optional<QString> ignoredMarker(const Element& e)
{
    for (const Item& item : e.children) {
        if (const ElementPtr* child = std::get_if<ElementPtr>(&item)) {
            if (style(**child).contains(u"mso-list:ignore")) return allText(**child);
            if (std::optional<QString> found = ignoredMarker(**child)) return found;
        }
    }
    return std::nullopt;
}

// One paragraph of a Word list before nesting. `start` is set only when the marker is a number.
struct WordEntry {
    int level = 1;
    bool ordered = false;
    std::optional<qint64> start;
    QJsonObject paragraph;
};

// The list level of a Word paragraph, or none when it is not in a list. For "mso-list:l0 level2
// lfo1" the result is 2.
std::optional<int> wordListLevel(const Element& e)
{
    if (e.tag != u"p") return std::nullopt;
    static const QRegularExpression re(QStringLiteral(R"(mso-list:\s*l\d+\s+level(\d+))"));
    // The raw attribute is matched because the pattern needs the space before "level", which
    // style() would remove.
    const QRegularExpressionMatch m = re.match(e.attrs.value(QStringLiteral("style")).toLower());
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const int level = m.captured(1).toInt(&ok);
    // Word writes at most nine levels; a bound keeps the nesting of lists finite.
    return ok ? std::clamp(level, 1, PageHTML::maximumDepth) : 1;
}

// Puts each run of neighbouring Word list paragraphs into one "#wordlist" element, so that
// blocks() meets the run as a single list. Children without such paragraphs come back unchanged.
QList<Item> groupingWordLists(const QList<Item>& children)
{
    bool any = false;
    for (const Item& item : children)
        if (const ElementPtr* e = std::get_if<ElementPtr>(&item); e && wordListLevel(**e)) any = true;
    if (!any) return children;
    QList<Item> out;
    ElementPtr group;
    for (const Item& item : children) {
        const ElementPtr* e = std::get_if<ElementPtr>(&item);
        if (e && wordListLevel(**e)) {
            if (!group) {
                group = std::make_shared<Element>();
                // A parsed tag cannot have this name, since tagName() stops at "#".
                group->tag = QStringLiteral("#wordlist");
                // The group is shared with `out`, so paragraphs added to it later still end up in
                // the result.
                out.append(group);
            }
            group->children.append(item);
            continue;
        }
        if (group) {
            // White space between two list paragraphs is dropped, or the line breaks of the source
            // would cut the list in pieces. Anything else ends the group, and the next list
            // paragraph starts a new one.
            if (const QString* t = std::get_if<QString>(&item); t && t->trimmed().isEmpty()) continue;
            group.reset();
        }
        out.append(item);
    }
    return out;
}

// Builds one list from entries[index] on and moves `index` past all it used; `index` must be in
// range on entry. With levels 1, 2, 2, 1 the outer call takes the first entry, an inner call takes
// both level 2 entries into that item, and the outer call takes the last. The first entry always
// matches the level taken from it, so every call advances and the recursion ends.
QJsonObject nestedList(const std::vector<WordEntry>& entries, size_t& index)
{
    const int level = entries[index].level;
    const bool ordered = entries[index].ordered;
    const std::optional<qint64> start = entries[index].start;
    QJsonArray items;
    while (index < entries.size()) {
        const WordEntry& e = entries[index];
        // A shallower entry belongs to a caller. At the same level, a change between bullets and
        // numbers ends this list, and the caller opens a new one.
        if (e.level < level || (e.level == level && e.ordered != ordered)) break;
        if (e.level == level) {
            items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("listItem")},
                                     {QStringLiteral("content"), QJsonArray{e.paragraph}}});
            ++index;
            continue;
        }
        // Deeper entries become a list inside the item before them. Levels may skip: 1 then 3
        // nests just once.
        const QJsonObject nested = nestedList(entries, index);
        if (items.isEmpty())
            items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("listItem")},
                                     {QStringLiteral("content"), QJsonArray{paragraph({})}}});
        // JSON values are copies, so the changed item has to be written back into the array.
        QJsonObject last = items.last().toObject();
        QJsonArray content = last.value(QStringLiteral("content")).toArray();
        content.append(nested);
        last.insert(QStringLiteral("content"), content);
        items.replace(items.size() - 1, last);
    }
    QJsonObject list{{QStringLiteral("type"), ordered ? QStringLiteral("orderedList") : QStringLiteral("bulletList")},
                     {QStringLiteral("content"), items}};
    // Only a first number other than 1 is recorded; a list without the attribute starts at 1.
    if (ordered && start && *start != 1) list.insert(QStringLiteral("attrs"), QJsonObject{{QStringLiteral("start"), *start}});
    return list;
}

// Turns a "#wordlist" group into one or more lists: first a flat row of entries with level, kind
// and text, then their nesting.
QJsonArray wordList(const Element& group, const Marks& marks, const Link& link)
{
    std::vector<WordEntry> entries;
    // Markers such as "1.", "iv." or "b)" mean a numbered list; a lone symbol, or a letter without
    // "." or ")", means bullets.
    static const QRegularExpression orderedMarker(QStringLiteral("^[0-9A-Za-z]{1,6}[.)]$"));
    for (const Item& item : group.children) {
        // The group holds elements only, as groupingWordLists() puts nothing else in; a text item
        // would make this access throw.
        const Element& p = *std::get<ElementPtr>(item);
        WordEntry entry;
        entry.level = wordListLevel(p).value_or(1);
        // The marker found by the parser between conditional comments comes first, then the text
        // of an ignored element inside the paragraph.
        const QString marker = p.listMarker.value_or(ignoredMarker(p).value_or(QString())).trimmed();
        entry.ordered = orderedMarker.match(marker).hasMatch();
        if (entry.ordered) {
            bool ok = false;
            // "3." gives 3, while "c." does not read as a number and leaves `start` unset, though
            // the list stays numbered.
            const qint64 n = marker.chopped(1).toLongLong(&ok);
            if (ok) entry.start = n;
        }
        const auto [m, l] = marksFor(p, marks, link);
        // inlineNodes() leaves out the ignored element, so its marker is not repeated in the
        // item's text.
        entry.paragraph = paragraph(trimmed(PageHTML::inlineNodes(p, m, l)));
        entries.push_back(entry);
    }
    QJsonArray out;
    // One call may stop early, at a shallower entry or a change of kind. With levels 2 then 1, the
    // first list ends after one entry and a second follows it.
    size_t index = 0;
    while (index < entries.size()) out.append(nestedList(entries, index));
    return out;
}

// The first checkbox in the element, depth first. Nested lists are not entered, or an item would
// become a task because of a box in one of its sub-items.
std::optional<ElementPtr> checkbox(const Element& e)
{
    for (const Item& item : e.children) {
        const ElementPtr* child = std::get_if<ElementPtr>(&item);
        if (!child) continue;
        if ((*child)->tag == u"input" && (*child)->attrs.value(QStringLiteral("type")).toLower() == u"checkbox") return *child;
        if ((*child)->tag == u"ul" || (*child)->tag == u"ol") continue;
        if (auto found = checkbox(**child)) return found;
    }
    return std::nullopt;
}

// Converts a ul or ol, or gives none when it holds neither items nor lists. Text and other
// elements directly in the list are ignored.
std::optional<QJsonObject> htmlList(const Element& list, const Marks& marks, const Link& link)
{
    // An item together with the lists written after it as direct children of the outer list, which
    // HTML editors produce although the lists belong inside the item.
    struct Entry {
        ElementPtr li;
        QList<ElementPtr> nested;
    };
    QList<Entry> entries;
    for (const Item& item : list.children) {
        const ElementPtr* child = std::get_if<ElementPtr>(&item);
        if (!child) continue;
        if ((*child)->tag == u"li") entries.append({*child, {}});
        else if ((*child)->tag == u"ul" || (*child)->tag == u"ol") {
            // A nested list ahead of any item gets an empty item to hang on.
            if (entries.isEmpty()) {
                auto empty = std::make_shared<Element>();
                empty->tag = QStringLiteral("li");
                entries.append({empty, {}});
            }
            entries.last().nested.append(*child);
        }
    }
    if (entries.isEmpty()) return std::nullopt;
    // The kind is decided for the list as a whole: a single task item or checkbox makes all its
    // items tasks, since the node types of list and item must agree.
    bool task = list.attrs.value(QStringLiteral("data-type")) == u"taskList";
    for (const Entry& e : entries)
        if (!task && (e.li->attrs.value(QStringLiteral("data-type")) == u"taskItem" || checkbox(*e.li))) task = true;
    QJsonArray items;
    for (const Entry& e : entries) {
        QJsonArray content = PageHTML::blocks(*e.li, marks, link);
        for (const ElementPtr& nested : e.nested)
            if (std::optional<QJsonObject> l = htmlList(*nested, marks, link)) content.append(*l);
        // An item starts with a paragraph, even an empty one, so an item holding only a picture or
        // a nested list gets one in front.
        if (content.isEmpty() || PageJSON::type(content.first().toObject()) != u"paragraph") content.prepend(paragraph({}));
        QJsonObject node{{QStringLiteral("type"), task ? QStringLiteral("taskItem") : QStringLiteral("listItem")},
                         {QStringLiteral("content"), content}};
        if (task) {
            const std::optional<ElementPtr> box = checkbox(*e.li);
            // Either sign is enough: data-checked="true" on the item, or a `checked` attribute on
            // the box, whose value does not matter.
            const bool checked = e.li->attrs.value(QStringLiteral("data-checked")) == u"true" ||
                                 (box && (*box)->attrs.contains(QStringLiteral("checked")));
            node.insert(QStringLiteral("attrs"), QJsonObject{{QStringLiteral("checked"), checked}});
        }
        items.append(node);
    }
    // Tasks win over the tag, so an ol with checkboxes becomes a task list and loses its start
    // number.
    const QString type = task ? QStringLiteral("taskList") : list.tag == u"ol" ? QStringLiteral("orderedList") : QStringLiteral("bulletList");
    QJsonObject node{{QStringLiteral("type"), type}, {QStringLiteral("content"), items}};
    if (type == u"orderedList") {
        bool ok = false;
        const qint64 start = list.attrs.value(QStringLiteral("start")).toLongLong(&ok);
        if (ok && start != 1) node.insert(QStringLiteral("attrs"), QJsonObject{{QStringLiteral("start"), start}});
    }
    return node;
}

// Text with its white space untouched, unlike textNodes(), because spaces and line breaks carry
// meaning in code. A br counts as a line break.
QString preText(const Element& e)
{
    QString out;
    for (const Item& item : e.children) {
        if (const QString* t = std::get_if<QString>(&item)) out += *t;
        else if (std::get<ElementPtr>(item)->tag == u"br") out += u'\n';
        else out += preText(*std::get<ElementPtr>(item));
    }
    return out;
}

QJsonObject codeBlock(const Element& pre)
{
    QString text = preText(pre);
    // One closing line break is dropped, so the block does not end in an empty line; further ones
    // stay.
    if (text.endsWith(u'\n')) text.chop(1);
    // Classes of the pre come before those of its direct code children, and the first "language-"
    // class wins: "language-cpp" gives "cpp". With none the language is null.
    QStringList classes = pre.attrs.value(QStringLiteral("class")).split(u' ');
    for (const Item& item : pre.children)
        if (const ElementPtr* c = std::get_if<ElementPtr>(&item); c && (*c)->tag == u"code")
            classes << (*c)->attrs.value(QStringLiteral("class")).split(u' ');
    QJsonValue language = QJsonValue::Null;
    for (const QString& c : classes)
        if (c.startsWith(u"language-")) {
            language = c.mid(9);
            break;
        }
    QJsonObject node{{QStringLiteral("type"), QStringLiteral("codeBlock")},
                     {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("language"), language}}}};
    if (!text.isEmpty())
        node.insert(QStringLiteral("content"),
                    QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}}});
    return node;
}

// Collects rows in document order through wrappers such as tbody, but not from tables inside
// cells; those are converted with the cell's own content.
void rows(const Element& e, QList<ElementPtr>& into)
{
    for (const Item& item : e.children) {
        const ElementPtr* child = std::get_if<ElementPtr>(&item);
        if (!child) continue;
        if ((*child)->tag == u"tr") into.append(*child);
        if ((*child)->tag != u"table") rows(**child, into);
    }
}

// Rows without cells are left out, and a table without rows gives none.
std::optional<QJsonObject> table(const Element& e)
{
    QList<ElementPtr> found;
    rows(e, found);
    QJsonArray out;
    for (const ElementPtr& row : found) {
        QJsonArray cells;
        for (const Item& item : row->children) {
            const ElementPtr* cell = std::get_if<ElementPtr>(&item);
            if (!cell || ((*cell)->tag != u"td" && (*cell)->tag != u"th")) continue;
            bool ok = false;
            qint64 colspan = (*cell)->attrs.value(QStringLiteral("colspan")).toLongLong(&ok);
            // A missing or unreadable span counts as 1, and the upper bound keeps a huge number in
            // the source from reaching the page. A rowspan of 0 also becomes 1.
            colspan = ok ? std::clamp<qint64>(colspan, 1, PageJSON::maximumSpan) : 1;
            qint64 rowspan = (*cell)->attrs.value(QStringLiteral("rowspan")).toLongLong(&ok);
            rowspan = ok && rowspan > 1 ? std::min<qint64>(rowspan, PageJSON::maximumSpan) : 1;
            // A cell starts without marks or link, so formatting around the table does not reach
            // its text. A cell always has at least one paragraph.
            QJsonArray content = PageHTML::blocks(**cell, {}, std::nullopt);
            if (content.isEmpty()) content.append(paragraph({}));
            cells.append(QJsonObject{{QStringLiteral("type"), (*cell)->tag == u"th" ? QStringLiteral("tableHeader") : QStringLiteral("tableCell")},
                                     {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("colspan"), colspan},
                                                                           {QStringLiteral("rowspan"), rowspan},
                                                                           {QStringLiteral("colwidth"), QJsonValue::Null},
                                                                           {QStringLiteral("align"), QJsonValue::Null}}},
                                     {QStringLiteral("content"), content}});
        }
        if (!cells.isEmpty())
            out.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("tableRow")}, {QStringLiteral("content"), cells}});
    }
    if (out.isEmpty()) return std::nullopt;
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("table")}, {QStringLiteral("content"), out}};
}

std::optional<QJsonObject> image(const Element& e)
{
    const QString src = e.attrs.value(QStringLiteral("src"));
    // Script and other schemes never become pictures of a page.
    if (src.isEmpty() || !(isSafePictureSource(src) || isSafeLink(src))) return std::nullopt;
    // A missing attribute becomes null, while one present but empty stays an empty string.
    const auto optional = [&](const char* key) {
        return e.attrs.contains(QLatin1String(key)) ? QJsonValue(e.attrs.value(QLatin1String(key))) : QJsonValue(QJsonValue::Null);
    };
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                       {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("src"), src}, {QStringLiteral("alt"), optional("alt")},
                                                             {QStringLiteral("title"), optional("title")}}}};
}

} // namespace

// Replaces entities in a single pass. In "a &#x41;" the "&" is at 2 and the ";" at 7, the name is
// "#x41", and "A" is written before reading goes on at 8.
QString PageHTML::decodeEntities(const QString& text)
{
    if (!text.contains(u'&')) return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'&') {
            out += text[i++];
            continue;
        }
        // Only the next 12 characters are searched, so text full of "&" stays linear.
        qsizetype semicolon = QStringView(text).mid(i + 1, 12).indexOf(u';');
        if (semicolon < 0) {
            out += text[i++];
            continue;
        }
        // The position was relative to the character after "&"; from here it counts from the start
        // of the text.
        semicolon += i + 1;
        const QString name = text.mid(i + 1, semicolon - i - 1);
        std::optional<QString> replacement;
        if (name.startsWith(u'#')) {
            const bool hex = name.startsWith(QStringLiteral("#x")) || name.startsWith(QStringLiteral("#X"));
            const QString digits = name.mid(hex ? 2 : 1);
            // Digits only: the number reader would also take signs, spaces and "0x".
            const bool digitsOnly = std::all_of(digits.begin(), digits.end(), [hex](QChar c) {
                return (c >= u'0' && c <= u'9') || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
            });
            bool ok = false;
            const uint value = digits.toUInt(&ok, hex ? 16 : 10);
            // Surrogate values and values above 0x10FFFF are no characters, and a number too large
            // for the type fails to convert; such references stay as typed.
            if (!digits.isEmpty() && digitsOnly && ok && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
                const char32_t c = value;
                replacement = QString::fromUcs4(&c, 1);
            }
        } else if (auto it = namedEntities().constFind(name); it != namedEntities().cend()) {
            replacement = *it;
        }
        if (replacement) {
            out += *replacement;
            // Reading resumes behind the ";", so a replacement is not decoded again: "&amp;lt;"
            // gives "&lt;", not "<".
            i = semicolon + 1;
        } else {
            // Only the "&" is copied here; the rest follows as ordinary text, so an unknown entity
            // survives whole.
            out += text[i++];
        }
    }
    return out;
}

namespace {

// Cuts HTML into the tokens of the tag grammar: a comment ("<!--" to the
// first "-->"), a declaration or conditional comment ("<!" to the next ">"),
// a processing instruction ("<?" to the next ">"), a start or end tag ("<"
// or "</" and a letter, to the next ">"), a run of text without "<", or a
// lone "<" that starts none of these. Searches only go forward, and each
// remembers what it found, so text full of unclosed "<!--" or "<a" is cut
// in one pass instead of one pass per "<".
class Tokens {
public:
    explicit Tokens(const QString& html)
        : m_html(html)
    {
    }

    // Gives the next token, or none at the end. Tokens are views into the source and together
    // cover it without gaps; each is at least one character long, so the loop over them ends.
    std::optional<QStringView> next()
    {
        const qsizetype n = m_html.size();
        if (m_at >= n) return std::nullopt;
        const qsizetype start = m_at;
        const QStringView text(m_html);
        if (text[start] != u'<') {
            m_at = find(m_lt, u"<", start);
            if (m_at < 0) m_at = n;
            return text.mid(start, m_at - start);
        }
        qsizetype end = -1;
        // A comment that is never closed falls through and is cut like a declaration, at the next
        // ">".
        if (text.mid(start, 4) == u"<!--") {
            const qsizetype close = find(m_commentEnd, u"-->", start + 4);
            if (close >= 0) end = close + 3;
        }
        if (end < 0 && start + 1 < n) {
            const QChar second = text[start + 1];
            // For "</" the letter is looked for one place further on. "a < b" and "</3" fail this
            // test, so their "<" is plain text.
            const bool letterAt = [&](qsizetype i) {
                return i < n && ((text[i] >= u'a' && text[i] <= u'z') || (text[i] >= u'A' && text[i] <= u'Z'));
            }(second == u'/' ? start + 2 : start + 1);
            if (second == u'!' || second == u'?' || letterAt) {
                const qsizetype close = find(m_gt, u">", start + 2);
                if (close >= 0) end = close + 1;
            }
        }
        if (end < 0) end = start + 1; // a lone "<"
        m_at = end;
        return text.mid(start, end - start);
    }

private:
    // A forward search that remembers its last answer: asked again from a
    // later place up to that answer, it gives it without looking.
    struct Search {
        // A `from` of -1 means nothing was asked yet; a `found` of -1 after a search means there
        // is none up to the end.
        qsizetype from = -1;
        qsizetype found = -1;
    };
    qsizetype find(Search& search, QStringView what, qsizetype from)
    {
        // Nothing lies between the place last asked from and the answer, so that answer holds for
        // every place between them. After asking from 5 and finding 40, asking from 20 gives 40 at
        // once, and asking from 41 searches again. If nothing was found, nothing can be found
        // further on either.
        if (search.from >= 0 && from >= search.from && (search.found < 0 || from <= search.found)) return search.found;
        search.from = from;
        search.found = QStringView(m_html).indexOf(what, from);
        return search.found;
    }

    // A reference, so the string must outlive this object and the views it hands out.
    const QString& m_html;
    qsizetype m_at = 0;
    // One memory for each text searched for; a shared one would answer with the position of
    // something else.
    Search m_lt, m_gt, m_commentEnd;
};

} // namespace

// Builds the tree under a "#root" element and accepts malformed input without failing. `stack`
// holds the open elements from the root inward, and new content goes to the last one.
std::shared_ptr<PageHTML::Element> PageHTML::parse(const QString& html)
{
    auto root = std::make_shared<Element>();
    root->tag = QStringLiteral("#root");
    QList<ElementPtr> stack{root};
    // The name of the skipped element being passed over, if any.
    std::optional<QString> skipping;
    // The list marker being collected, set only between Word's "[if !supportLists]" and "[endif]"
    // comments; an empty string already means collecting.
    std::optional<QString> marker;
    // Start tags beyond the deepest open element that is kept: their
    // elements dissolve into it (their text joins it), and their end tags
    // close them first.
    qsizetype dissolved = 0;
    const auto separate = [&] {
        // A dissolved block still parts the words on either side of it.
        QList<Item>& children = stack.last()->children;
        if (children.isEmpty()) return;
        if (QString* t = std::get_if<QString>(&children.last())) {
            if (!t->isEmpty() && !t->back().isSpace()) *t += u' ';
        }
    };
    Tokens tokens(html);
    while (const std::optional<QStringView> next = tokens.next()) {
        const QStringView token = *next;
        const bool isComment = token.startsWith(u"<!") || token.startsWith(u"<?");
        const bool isEnd = !isComment && token.startsWith(u"</") && token.size() >= 3;
        const bool isStart = !isComment && !isEnd && token.startsWith(u'<') && token.size() >= 2;
        if (isComment) {
            if (token.contains(u"[if !supportlists]", Qt::CaseInsensitive)) {
                marker = QString();
            } else if (marker && token.contains(u"[endif]", Qt::CaseInsensitive)) {
                ElementPtr target = stack.last();
                // The marker belongs to the nearest open element with a list style, which may lie
                // outside the innermost one.
                for (qsizetype i = stack.size() - 1; i >= 0; --i)
                    if (stack[i]->attrs.value(QStringLiteral("style")).toLower().contains(u"mso-list")) {
                        target = stack[i];
                        break;
                    }
                target->listMarker = *marker;
                marker.reset();
            }
            continue;
        }
        if (marker) {
            // Inline tags inside a marker are ignored, start and end alike, so the stack stays
            // balanced. A block tag means the closing comment never came: the marker is given up
            // and the tag handled as usual.
            if (isStart || isEnd) {
                const QString name = tagName(token.mid(isEnd ? 2 : 1));
                if (!blockTags().contains(name)) continue;
                marker.reset();
            } else {
                *marker += decodeEntities(token.toString());
                continue;
            }
        }
        if (isEnd) {
            const QString name = tagName(token.mid(2));
            if (skipping) {
                if (name == *skipping) skipping.reset();
                continue;
            }
            // Dissolved elements are counted, not named, so the next end tag is taken to close the
            // innermost of them, whatever its name. Without the count it could close a kept
            // element too early.
            if (dissolved > 0) {
                --dissolved;
                if (blockTags().contains(name)) separate();
                continue;
            }
            // Closes the innermost element of that name and all opened inside it; an end tag that
            // matches nothing is ignored.
            for (qsizetype i = stack.size() - 1; i > 0; --i)
                if (stack[i]->tag == name) {
                    stack.erase(stack.begin() + i, stack.end());
                    break;
                }
            continue;
        }
        if (isStart) {
            if (skipping) continue;
            const QString name = tagName(token.mid(1));
            const bool selfClosing = token.endsWith(u"/>");
            if (skippedTags().contains(name)) {
                if (!selfClosing) skipping = name;
                continue;
            }
            const bool opens = !voidTags().contains(name) && !selfClosing;
            // The stack includes the root, so at most `maximumDepth` elements are open below it,
            // which also bounds the recursion of the functions that walk the tree. Once one tag is
            // dissolved, those opened inside it are counted too, to pair with their end tags.
            if (opens && (dissolved > 0 || stack.size() > maximumDepth)) {
                ++dissolved;
                if (blockTags().contains(name)) separate();
                continue;
            }
            // Implied end tags, as HTML lets p, li, td, th and tr go unclosed. They are skipped
            // while elements are dissolved: only void or self-closing tags get here then, and
            // closing a kept element would put the count out of step.
            if (dissolved == 0) {
                if (blockTags().contains(name))
                    close({QStringLiteral("p")}, {QStringLiteral("div"), QStringLiteral("li"), QStringLiteral("td"), QStringLiteral("th"),
                                                  QStringLiteral("blockquote"), QStringLiteral("section"), QStringLiteral("article"),
                                                  QStringLiteral("table")},
                          stack);
                if (name == u"li") close({QStringLiteral("li")}, {QStringLiteral("ul"), QStringLiteral("ol")}, stack);
                if (name == u"td" || name == u"th")
                    close({QStringLiteral("td"), QStringLiteral("th")}, {QStringLiteral("tr"), QStringLiteral("table")}, stack);
                if (name == u"tr") close({QStringLiteral("tr")}, {QStringLiteral("table")}, stack);
            }
            auto element = std::make_shared<Element>();
            element->tag = name;
            element->attrs = attributes(token.toString());
            stack.last()->children.append(element);
            // Void and self-closing elements are in the tree by now but not on the stack, so what
            // follows becomes their sibling.
            if (opens) stack.append(element);
            continue;
        }
        if (skipping) continue;
        stack.last()->children.append(decodeEntities(token.toString()));
    }
    return root;
}

// Flattens an element into text nodes and hard breaks, leaving out pictures, inputs and Word's
// typed-out markers. Edges are not trimmed, since the result may be only part of a line.
QJsonArray PageHTML::inlineNodes(const Element& element, const Marks& marks, const Link& link)
{
    QJsonArray out;
    for (const Item& item : element.children) {
        if (const QString* text = std::get_if<QString>(&item)) {
            for (const QJsonValue& n : textNodes(*text, marks, link)) out.append(n);
            continue;
        }
        const Element& child = *std::get<ElementPtr>(item);
        if (child.tag == u"br") out.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("hardBreak")}});
        else if (child.tag == u"img" || child.tag == u"input") continue;
        else if (style(child).contains(u"mso-list:ignore")) continue;
        else {
            const auto [m, l] = marksFor(child, marks, link);
            for (const QJsonValue& n : inlineNodes(child, m, l)) out.append(n);
        }
    }
    return out;
}

// Converts the children into blocks. Inline content gathers in `pending` until a block arrives, so
// loose text and inline elements side by side form one paragraph.
QJsonArray PageHTML::blocks(const Element& element, const Marks& marks, const Link& link)
{
    QJsonArray out;
    QJsonArray pending;
    // Must run before a block is added, or the text ahead of it would end up after it. White space
    // alone leaves nothing after trimming, so line breaks between tags make no empty paragraphs.
    const auto flush = [&] {
        const QJsonArray t = trimmed(pending);
        if (!t.isEmpty()) out.append(paragraph(t));
        pending = QJsonArray();
    };
    for (const Item& item : groupingWordLists(element.children)) {
        if (const QString* text = std::get_if<QString>(&item)) {
            for (const QJsonValue& n : textNodes(*text, marks, link)) pending.append(n);
            continue;
        }
        const Element& child = *std::get<ElementPtr>(item);
        const QString& tag = child.tag;
        if (tag == u"#wordlist") {
            flush();
            for (const QJsonValue& l : wordList(child, marks, link)) out.append(l);
        } else if (tag == u"h1" || tag == u"h2" || tag == u"h3") {
            flush();
            // Only levels 1 to 3 become headings, "h2" giving 2; h4 to h6 are treated as
            // paragraphs below.
            QJsonObject heading{{QStringLiteral("type"), QStringLiteral("heading")},
                                {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("level"), tag.mid(1).toInt()}}}};
            const QJsonArray content = trimmed(inlineNodes(child, marks, link));
            if (!content.isEmpty()) heading.insert(QStringLiteral("content"), content);
            out.append(heading);
        } else if (tag == u"p" || tag == u"h4" || tag == u"h5" || tag == u"h6" || tag == u"dt" || tag == u"dd" ||
                   tag == u"figcaption" || tag == u"address") {
            flush();
            // A p around a picture is split: text, picture and text become paragraph, image,
            // paragraph. An empty p stays as an empty paragraph, unlike blank loose text.
            if (holdsBlock(child)) for (const QJsonValue& b : blocks(child, marks, link)) out.append(b);
            else out.append(paragraph(trimmed(inlineNodes(child, marks, link))));
        } else if (tag == u"ul" || tag == u"ol") {
            flush();
            if (std::optional<QJsonObject> list = htmlList(child, marks, link)) out.append(*list);
        } else if (tag == u"li") {
            flush();
            // An item outside any list gives up its wrapper and keeps its blocks.
            for (const QJsonValue& b : blocks(child, marks, link)) out.append(b);
        } else if (tag == u"blockquote") {
            flush();
            QJsonArray content = blocks(child, marks, link);
            if (content.isEmpty()) content.append(paragraph({}));
            out.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("blockquote")}, {QStringLiteral("content"), content}});
        } else if (tag == u"pre") {
            flush();
            out.append(codeBlock(child));
        } else if (tag == u"hr") {
            flush();
            out.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("horizontalRule")}});
        } else if (tag == u"table") {
            flush();
            if (std::optional<QJsonObject> t = table(child)) out.append(*t);
        } else if (tag == u"img") {
            flush();
            // A refused picture adds nothing, but the text on either side is parted all the same.
            if (std::optional<QJsonObject> i = image(child)) out.append(*i);
        } else if (tag == u"br") {
            pending.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("hardBreak")}});
        } else if (tag == u"input") {
        } else {
            const auto [m, l] = marksFor(child, marks, link);
            const bool block = holdsBlock(child);
            // Three cases: a span with only inline content joins the pending line; a div with only
            // inline content becomes its own paragraph; a wrapper with blocks inside is unwrapped,
            // and its marks pass down, so a bold element around two paragraphs makes both bold.
            if (!blockTags().contains(tag) && !block) {
                for (const QJsonValue& n : inlineNodes(child, m, l)) pending.append(n);
            } else {
                flush();
                if (!block) out.append(paragraph(trimmed(inlineNodes(child, m, l))));
                else for (const QJsonValue& b : blocks(child, m, l)) out.append(b);
            }
        }
    }
    flush();
    return out;
}

// The whole conversion, starting without marks or link. HTML that yields no block gives none
// instead of an empty document, so the caller can tell the two apart.
std::optional<QJsonObject> PageHTML::document(const QString& html)
{
    const QJsonArray content = blocks(*parse(html), {}, std::nullopt);
    if (content.isEmpty()) return std::nullopt;
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), content}};
}

} // namespace corbelia
