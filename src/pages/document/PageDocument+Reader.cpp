/*
 * Flattens a page's JSON tree into one attributed text. appendBlock walks the blocks recursively
 * and writes each as characters closed by a newline, with nesting turned into a depth number and
 * quoting into an attribute instead of a tree. Inline content goes through inlineText, which
 * leaves mentions as bare object characters. refreshMentions is a separate later pass that gives
 * those characters their chips, so it must run after the text is built. For whole pages,
 * ensureTrailingParagraph makes the text end in a plain paragraph.
 */
#include "pages/document/MentionAttachment.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageJSON.h"
#include "pages/document/PageKeys.h"
#include "platform/JSONWriter.h"

#include <algorithm>

namespace corbelia {

namespace {

// A missing or unreadable indent counts as 0, and values outside the range are pulled in: 9
// becomes 6 and -2 becomes 0. The limit holds for one node's own indent, not for the depth summed
// over its parents.
qint64 clampedIndent(const QJsonObject& attrs)
{
    return std::clamp<qint64>(PageJSON::integer(attrs.value(QStringLiteral("indent"))).value_or(0), 0, 6);
}

Attributes blockAttributes(Block block, qint64 depth, bool quoted)
{
    Attributes a;
    a.insert(PageKey::block, toText(block));
    a.insert(PageKey::depth, depth);
    if (quoted) a.insert(PageKey::inQuote, true);
    return a;
}

} // namespace

// With page set, an empty document still yields one plain paragraph, and ensureTrailingParagraph
// then adds nothing more. Without it, an empty document stays an empty text, which suits
// fragments.
AttributedText PageDocument::attributedText(const QJsonObject& document, const PageStyle::Look& /*look*/, bool page,
                                            bool /*style*/)
{
    AttributedText text;
    for (const QJsonValue& node : PageJSON::content(document)) appendBlock(node.toObject(), text, 0, false);
    if (page && text.isEmpty()) text.append(QStringLiteral("\n"), blockAttributes(Block::p, 0, false));
    if (page) ensureTrailingParagraph(text);
    return text;
}

AttributedText PageDocument::attributedText(const QString& json, const PageStyle::Look& look)
{
    return attributedText(PageJSON::parseKeepingWideIntegers(json).value_or(QJsonObject()), look, false, false);
}

// The depth passed in comes from the parents, and the node's own indent is added to it. A node
// with indent 2 inside a list item at depth 1 gets 2 from the item and 2 of its own, so it lands
// at depth 4.
void PageDocument::appendBlock(const QJsonObject& node, AttributedText& to, qint64 depth, bool quoted)
{
    const QString type = PageJSON::type(node);
    const QJsonObject attrs = PageJSON::attrs(node);
    const qint64 d = depth + clampedIndent(attrs);
    const QJsonArray content = PageJSON::content(node);

    if (type == u"paragraph") {
        appendParagraph(quoted ? Block::quote : Block::p, content, {}, d, quoted, to);
    } else if (type == u"heading") {
        std::optional<qint64> level = PageJSON::integer(attrs.value(QStringLiteral("level")));
        // A missing level or one below 1 reads as 1, and one above 6 as 6. The cast below relies
        // on h1 to h6 being consecutive enumerators: level 3 gives h1 + 2, which is h3.
        const qint64 l = level && *level >= 1 ? std::min<qint64>(*level, 6) : 1;
        appendParagraph(static_cast<Block>(static_cast<int>(Block::h1) + l - 1), content, {}, d, quoted, to);
    } else if (type == u"bulletList" || type == u"orderedList" || type == u"taskList") {
        const qint64 start = PageJSON::integer(attrs.value(QStringLiteral("start"))).value_or(1);
        for (const QJsonValue& itemValue : content) {
            const QJsonObject item = itemValue.toObject();
            const QJsonArray itemContent = PageJSON::content(item);
            const QJsonValue checkedValue = PageJSON::attrs(item).value(QStringLiteral("checked"));
            const bool checked = checkedValue.isBool() && checkedValue.toBool();
            Block kind = Block::ul;
            if (type == u"orderedList") kind = Block::ol;
            else if (type == u"taskList") kind = checked ? Block::done : Block::todo;
            // The item's first paragraph becomes its own line at depth d; its other children go
            // one level deeper. An item holding a paragraph and a nested bullet list thus gives a
            // line at d followed by the nested lines at d + 1. An item with no paragraph still
            // gets an empty line of its kind.
            bool taken = false;
            for (const QJsonValue& childValue : itemContent) {
                const QJsonObject child = childValue.toObject();
                if (!taken && PageJSON::type(child) == u"paragraph") {
                    taken = true;
                    Attributes extra;
                    // The list's start number is repeated on its items' lines, because the flat
                    // text has no list object to hold it. When writing, the value on the first
                    // line of a run is used.
                    if (kind == Block::ol) extra.insert(PageKey::listStart, start);
                    appendParagraph(kind, PageJSON::content(child), extra, d, quoted, to);
                } else {
                    appendBlock(child, to, d + 1, quoted);
                }
            }
            if (!taken) appendParagraph(kind, {}, {}, d, quoted, to);
        }
    } else if (type == u"blockquote") {
        // A quote adds no depth. Its children stay at d and are marked as quoted, and the writer
        // gathers neighbouring marked lines into a blockquote again.
        for (const QJsonValue& child : content) appendBlock(child.toObject(), to, d, true);
    } else if (type == u"codeBlock") {
        QString code;
        for (const QJsonValue& child : content) {
            const QJsonValue t = child.toObject().value(QStringLiteral("text"));
            if (t.isString()) code += t.toString();
        }
        // A newline would end the paragraph and split the code into several blocks, so inner line
        // breaks become line separators. The writer turns them back.
        code.replace(u'\n', lineSeparator);
        Attributes a = blockAttributes(Block::code, d, quoted);
        const QJsonValue language = attrs.value(QStringLiteral("language"));
        if (language.isString() && !language.toString().isEmpty()) a.insert(PageKey::codeLanguage, language.toString());
        to.append(code, a);
        // The closing newline carries the block attributes too. For an empty code block it is the
        // sole character, and the kind and language are read from there.
        to.append(QStringLiteral("\n"), a);
    } else if (type == u"horizontalRule") {
        to.append(QStringLiteral("\n"), blockAttributes(Block::hr, d, quoted));
    } else {
        // Node types without a case above are kept whole as JSON text in the raw attribute, so
        // they can be written back even though the editor has no form for them.
        Attributes a = blockAttributes(Block::raw, d, quoted);
        // Kept content is never changed: integers too wide for the reader come back as written.
        a.insert(PageKey::raw, PageJSON::restoringWideIntegers(JSONWriter::string(node).value_or(QStringLiteral("{}"))));
        if (std::shared_ptr<PageBlockAttachment> attachment = PageBlockAttachment::make(node)) {
            Attributes withAttachment = a;
            // The attachment sits on the object character alone, while the newline after it
            // carries the raw JSON without it. Deleting the object character therefore removes the
            // attachment from the line, which the writer checks for.
            withAttachment.insert(PageKey::attachment, std::static_pointer_cast<TextAttachment>(attachment));
            to.append(QString(objectReplacement), withAttachment);
            to.append(QStringLiteral("\n"), a);
        } else {
            QString shown = text(node);
            // A node with no text of its own shows its type instead, so a node of type "widget"
            // appears as [widget] and the line is not blank.
            if (shown.isEmpty()) shown = u'[' + type + u']';
            else shown.replace(u'\n', lineSeparator);
            to.append(shown, a);
            to.append(QStringLiteral("\n"), a);
        }
    }
}

void PageDocument::appendParagraph(Block kind, const QJsonArray& inlineNodes, const Attributes& extra, qint64 depth,
                                   bool quoted, AttributedText& to)
{
    AttributedText t = inlineText(inlineNodes);
    // Block::quote already says that the line is quoted, so the separate mark is set just for
    // other kinds inside a quote, such as a heading or list item.
    Attributes a = blockAttributes(kind, depth, quoted && kind != Block::quote);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) a.insert(it.key(), it.value());
    // The block attributes are laid over the inline ones, so bold or link ranges keep their marks.
    // The newline gets the block attributes alone.
    t.addAttributes(a, 0, t.length());
    to.append(t);
    to.append(QStringLiteral("\n"), a);
}

AttributedText PageDocument::inlineText(const QJsonArray& nodes)
{
    AttributedText out;
    for (const QJsonValue& value : nodes) {
        const QJsonObject node = value.toObject();
        const QJsonValue typeValue = node.value(QStringLiteral("type"));
        const QString type = typeValue.toString();
        if (typeValue.isString() && type == u"text") {
            Attributes a;
            for (const QJsonValue& markValue : PageJSON::objects(node.value(QStringLiteral("marks")))) {
                const QJsonObject mark = markValue.toObject();
                const QJsonValue markType = mark.value(QStringLiteral("type"));
                if (!markType.isString()) continue;
                const QString m = markType.toString();
                if (m == u"bold") a.insert(PageKey::bold, true);
                else if (m == u"italic") a.insert(PageKey::italic, true);
                else if (m == u"strike") a.insert(PageKey::strike, true);
                else if (m == u"code") a.insert(PageKey::code, true);
                else if (m == u"underline") a.insert(PageKey::underline, qint64(1));
                else if (m == u"link") {
                    const QJsonObject linkAttrs = mark.value(QStringLiteral("attrs")).toObject();
                    // The address is stored by itself, where it can be edited, and the full
                    // attribute object beside it, so that the link's other attributes survive
                    // until writing.
                    a.insert(PageKey::link, linkAttrs.value(QStringLiteral("href")).toString());
                    a.insert(PageKey::linkAttrs, linkAttrs);
                }
            }
            out.append(node.value(QStringLiteral("text")).toString(), a);
        } else if (typeValue.isString() && type == u"hardBreak") {
            out.append(QString(lineSeparator));
        } else if (typeValue.isString() && type == u"mention") {
            const QJsonObject attrs = PageJSON::attrs(node);
            const QString label = PageJSON::mentionLabel(attrs);
            Attributes a;
            a.insert(PageKey::mention, attrs.value(QStringLiteral("id")).toString());
            a.insert(PageKey::mentionLabel, label);
            out.append(QString(objectReplacement), a);
        } else {
            out.append(text(node));
        }
    }
    return out;
}

// True unless the text is empty or already ends in a paragraph at depth 0 that doesn't start with
// an attachment. A missing or unknown block name counts as a paragraph.
bool PageDocument::needsTrailingParagraph(const AttributedText& text)
{
    if (text.isEmpty()) return false;
    const AttributedText::Paragraph last = text.paragraph(text.length() - 1);
    const Attributes& a = text.attributes(last.start);
    const std::optional<Block> kind = blockFromText(stringAttribute(a, PageKey::block).value_or(QStringLiteral("p")));
    if (!kind || *kind == Block::p) {
        std::optional<qint64> depth = intAttribute(a, PageKey::depth);
        if (depth && *depth != 0) return true;
        return attachmentAttribute(a, PageKey::attachment) != nullptr;
    }
    return true;
}

void PageDocument::ensureTrailingParagraph(AttributedText& text)
{
    if (needsTrailingParagraph(text)) text.append(QStringLiteral("\n"), blockAttributes(Block::p, 0, false));
}

void PageDocument::refreshMentions(AttributedText& text, const ItemLookup& items, bool glass, bool notes)
{
    struct Noted {
        qsizetype index;
        QString id;
        QString label;
    };
    // Positions are collected first and chips set afterwards, so the runs are not changed while
    // being walked. Setting an attribute leaves the length alone, which keeps the noted indexes
    // valid.
    std::vector<Noted> noted;
    for (const AttributedText::Run& run : text.runs()) {
        std::optional<QString> id = stringAttribute(run.attributes, PageKey::mention);
        if (!id || attachmentAttribute(run.attributes, PageKey::attachment)) continue;
        const QString label = stringAttribute(run.attributes, PageKey::mentionLabel).value_or(QString());
        // Two equal mentions side by side can share a single run. Noting each character gives both
        // their own chip: a run at 7 of length 2 yields entries 7 and 8.
        for (qsizetype i = run.start; i < run.start + run.length; ++i) noted.push_back({i, *id, label});
    }
    for (const Noted& n : noted) {
        std::shared_ptr<TextAttachment> chip = MentionAttachment::make(n.id, n.label, items, glass, notes);
        text.addAttribute(PageKey::attachment, chip, n.index, 1);
    }
}

// JSON that can't be parsed is treated as an empty document, so the result is one empty paragraph.
AttributedText PageDocument::prepare(const QString& json, const PageStyle::Look& look, const ItemLookup& items)
{
    const QJsonObject doc = PageJSON::parseKeepingWideIntegers(json).value_or(QJsonObject());
    AttributedText text = attributedText(doc, look, true, true);
    refreshMentions(text, items, look.glass, look.notes);
    return text;
}

} // namespace corbelia
