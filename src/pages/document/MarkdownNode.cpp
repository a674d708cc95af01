/*
 * Turns a tree of MarkdownNodes into JSON along two routes that recurse through the child blocks:
 * write() appends text straight to a ByteWriter, and object() assembles QJsonObjects from prepared
 * shapes. The routes share the type and alignment names but state the attributes separately, so a
 * new attribute has to be added to both. Several tables are indexed by the value of a kind or
 * alignment and depend on the order of those enums.
 */
#include "pages/document/MarkdownNode.h"

#include "pages/document/JSONShape.h"
#include "platform/ByteWriter.h"
#include "platform/JSONWriter.h"

#include <QJsonArray>
#include <algorithm>

namespace corbelia {

namespace {

using Kind = MarkdownNode::Kind;
using Align = MarkdownNode::Align;

// In the order of Kind, whose value is the index: orderedList is 6 and so is its name. A kind
// inserted in the enum needs its name at the same place here.
const char* const typeNames[] = {"paragraph",  "heading",     "codeBlock",   "horizontalRule", "blockquote",
                                 "bulletList", "orderedList", "taskList",    "listItem",       "taskItem",
                                 "table",      "tableRow",    "tableHeader", "tableCell"};
// In the order of Align. The first entry only fills the place of `none`, which the callers test
// for before they look up a name.
const char* const alignNames[] = {"", "left", "center", "right"};

QString typeName(Kind kind)
{
    return QString::fromLatin1(typeNames[static_cast<int>(kind)]);
}

// These kinds take their content from `inlines`; the others, apart from the rule, take it from
// `blocks`.
bool holdsText(Kind kind)
{
    return kind == Kind::paragraph || kind == Kind::heading || kind == Kind::codeBlock;
}

// The nodes that recur through a document are copied from shapes that
// already hold their keys, and only their content is put in.
JSONShape shape(QJsonObject node)
{
    node.insert(QLatin1String("content"), QJsonArray());
    return JSONShape(node, QLatin1String("content"));
}

QJsonObject bare(Kind kind)
{
    return QJsonObject{{QStringLiteral("type"), typeName(kind)}};
}

QJsonObject heading(int level)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("heading")},
                       {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("level"), level}}}};
}

QJsonObject taskItem(bool checked)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("taskItem")},
                       {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("checked"), checked}}}};
}

// The attributes of a cell, one shared object per alignment.
const QJsonObject& cellAttrs(Align align)
{
    const auto make = [](Align a) {
        QJsonObject attrs{{QStringLiteral("colspan"), 1}, {QStringLiteral("rowspan"), 1}};
        if (a != Align::none)
            attrs.insert(QStringLiteral("align"), QString::fromLatin1(alignNames[static_cast<int>(a)]));
        return attrs;
    };
    // Built once, on first use, in the order of Align. Without an alignment the key is left out
    // altogether.
    static const QJsonObject attrs[] = {make(Align::none), make(Align::left), make(Align::center), make(Align::right)};
    return attrs[static_cast<int>(align)];
}

// Keys and types are the reader's own ASCII words, with nothing to escape.
void appendWord(ByteWriter& out, const char* word)
{
    out.put('"');
    out.put(word);
    out.put('"');
}

void appendKey(ByteWriter& out, const char* key)
{
    appendWord(out, key);
    out.put(':');
}

// The node's attributes' members, each followed by a comma but the last.
void appendAttrs(ByteWriter& out, const MarkdownNode& node)
{
    // Writes no braces, and is called only when hasAttrs() is true. Members are in alphabetical
    // order to match the sorted keys of a QJsonObject.
    switch (node.kind) {
    case Kind::heading:
        appendKey(out, "level");
        out.put(QByteArray::number(node.level));
        return;
    case Kind::codeBlock:
        appendKey(out, "language");
        // The language comes from the document's text, so unlike the fixed words it has to be
        // escaped.
        JSONWriter::appendString(out, node.language);
        return;
    case Kind::orderedList:
        appendKey(out, "start");
        out.put(QByteArray::number(node.start));
        return;
    case Kind::taskItem:
        appendKey(out, "checked");
        out.put(node.checked ? "true" : "false");
        return;
    case Kind::tableHeader:
    case Kind::tableCell:
        if (node.align != Align::none) {
            appendKey(out, "align");
            appendWord(out, alignNames[static_cast<int>(node.align)]);
            // The comma can be written right away, as the two spans always follow.
            out.put(',');
        }
        out.put("\"colspan\":1,\"rowspan\":1");
        return;
    default: return;
    }
}

// Decides whether write() opens an "attrs" object, so it must be true exactly where appendAttrs()
// has something to write. An unnamed language and a list start of 1 are defaults and are left out.
bool hasAttrs(const MarkdownNode& node)
{
    switch (node.kind) {
    case Kind::heading:
    case Kind::taskItem:
    case Kind::tableHeader:
    case Kind::tableCell: return true;
    case Kind::codeBlock: return !node.language.isEmpty();
    case Kind::orderedList: return node.start != 1;
    default: return false;
    }
}

// Calls object() on each child, which comes back here for its own blocks, so the recursion is as
// deep as the tree.
QJsonArray blockArray(const std::vector<MarkdownNode>& blocks)
{
    QJsonArray content;
    for (const MarkdownNode& block : blocks) content.append(block.object());
    return content;
}

} // namespace

// For containers. The kind is not checked against the constructor used: a paragraph made this way
// would have its blocks ignored when written.
MarkdownNode::MarkdownNode(Kind kind, std::vector<MarkdownNode> blocks)
    : kind(kind)
    , blocks(std::move(blocks))
{
}

MarkdownNode::MarkdownNode(Kind kind, PageMarkdown::Inlines inlines)
    : kind(kind)
    , inlines(std::move(inlines))
{
}

void MarkdownNode::write(ByteWriter& out) const
{
    // "attrs" < "content" < "type", as the object sorts them.
    out.put('{');
    // The "attrs" and "content" parts each end with a comma, which is right because "type" always
    // comes last. A level 2 heading without text is {"attrs":{"level":2},"type":"heading"}.
    if (hasAttrs(*this)) {
        out.put("\"attrs\":{");
        appendAttrs(out, *this);
        out.put("},");
    }
    if (holdsText(kind)) {
        // Empty text leaves "content" out, whereas an empty container below still writes an empty
        // array.
        if (!inlines.empty()) {
            out.put("\"content\":");
            appendInlinesJSON(out, inlines);
            out.put(',');
        }
    } else if (kind != Kind::horizontalRule) {
        out.put("\"content\":[");
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (i) out.put(',');
            blocks[i].write(out);
        }
        out.put("],");
    }
    appendKey(out, "type");
    appendWord(out, typeNames[static_cast<int>(kind)]);
    out.put('}');
}

// The shapes are function statics, made the first time their kind is needed and reused for every
// later node. Text kinds have a second, bare object because they carry no "content" key when
// empty.
QJsonObject MarkdownNode::object() const
{
    switch (kind) {
    case Kind::paragraph: {
        static const QJsonObject empty = bare(Kind::paragraph);
        static const JSONShape full = shape(empty);
        return inlines.empty() ? empty : full.with(PageMarkdown::json(inlines));
    }
    case Kind::heading: {
        static const QJsonObject empty[] = {heading(1), heading(2), heading(3), heading(4), heading(5), heading(6)};
        static const JSONShape full[] = {shape(heading(1)), shape(heading(2)), shape(heading(3)),
                                         shape(heading(4)), shape(heading(5)), shape(heading(6))};
        // Keeps the index within the six shapes: a level of 0 uses the first and 9 the last.
        const int at = std::clamp(level, 1, 6) - 1;
        return inlines.empty() ? empty[at] : full[at].with(PageMarkdown::json(inlines));
    }
    case Kind::codeBlock: {
        static const QJsonObject empty = bare(Kind::codeBlock);
        static const JSONShape full = shape(empty);
        static const JSONShape attrs(QJsonObject{{QStringLiteral("language"), QString()}}, QLatin1String("language"));
        QJsonObject node = inlines.empty() ? empty : full.with(PageMarkdown::json(inlines));
        // The key is added only for a named language, as in hasAttrs().
        if (!language.isEmpty()) node.insert(QLatin1String("attrs"), attrs.with(language));
        return node;
    }
    case Kind::horizontalRule: {
        static const QJsonObject rule = bare(Kind::horizontalRule);
        return rule;
    }
    case Kind::taskItem: {
        static const JSONShape shapes[] = {shape(taskItem(false)), shape(taskItem(true))};
        // The flag is the index, so the unchecked shape has to come first.
        return shapes[checked].with(blockArray(blocks));
    }
    case Kind::tableHeader:
    case Kind::tableCell: {
        const auto cellShape = [](Kind kind) {
            return shape(QJsonObject{{QStringLiteral("type"), typeName(kind)},
                                     {QStringLiteral("attrs"), cellAttrs(Align::none)}});
        };
        static const JSONShape header = cellShape(Kind::tableHeader), body = cellShape(Kind::tableCell);
        QJsonObject node = (kind == Kind::tableHeader ? header : body).with(blockArray(blocks));
        // The shape already holds the attributes of a cell without alignment; an aligned one has
        // the whole object replaced.
        if (align != Align::none) node.insert(QLatin1String("attrs"), cellAttrs(align));
        return node;
    }
    default: break;
    }
    // The containers, by kind.
    static const JSONShape containers[] = {
        shape(bare(Kind::paragraph)),      shape(bare(Kind::heading)),    shape(bare(Kind::codeBlock)),
        shape(bare(Kind::horizontalRule)), shape(bare(Kind::blockquote)), shape(bare(Kind::bulletList)),
        shape(bare(Kind::orderedList)),    shape(bare(Kind::taskList)),   shape(bare(Kind::listItem)),
        shape(bare(Kind::taskItem)),       shape(bare(Kind::table)),      shape(bare(Kind::tableRow)),
    };
    // The table ends at tableRow, since the two cell kinds after it have returned above. Its
    // entries for other kinds that returned earlier are there only to keep the positions equal to
    // the enum's values.
    QJsonObject node = containers[static_cast<int>(kind)].with(blockArray(blocks));
    if (kind == Kind::orderedList && start != 1)
        node.insert(QStringLiteral("attrs"), QJsonObject{{QStringLiteral("start"), start}});
    return node;
}

} // namespace corbelia
