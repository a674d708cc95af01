/*
 * Makes the short list of lines that previews a page, from stored JSON or from the attributed text
 * of an open page. excerptLines() walks the JSON through the recursive excerpt(), while
 * excerptAndText() goes paragraph by paragraph and also returns the full plain text. Both collect
 * drafts, which finish() pads and cuts to the limit and returned() shortens to lines. Drafts may
 * overshoot the limit while they are collected, so finish() has to run before returned().
 */
#include "pages/document/PageBlockAttachment.h"
#include "library/NodeText.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageJSON.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageTable.h"

#include <algorithm>

namespace corbelia {

namespace {

using Draft = PageDocument::ExcerptDraft;

// Keeps a draft on one line by turning breaks into spaces. Tabs are replaced as well for the text
// of tables and embeds; paragraphs and code keep theirs.
QString cleaned(QString text, bool tabs)
{
    text.replace(u'\n', u' ');
    text.replace(lineSeparator, u' ');
    if (tabs) text.replace(u'\t', u' ');
    return text;
}

QString inlineExcerpt(const QJsonArray& content)
{
    QString out;
    for (const QJsonValue& value : content) {
        const QJsonObject node = value.toObject();
        const QJsonValue typeValue = node.value(QStringLiteral("type"));
        const QString type = typeValue.toString();
        if (typeValue.isString() && type == u"text") {
            out += node.value(QStringLiteral("text")).toString();
        } else if (typeValue.isString() && type == u"hardBreak") {
            out += u' ';
        } else if (typeValue.isString() && type == u"mention") {
            out += PageJSON::mentionLabel(PageJSON::attrs(node));
        } else {
            // Other inline nodes, those without a type included, contribute whatever text
            // PageDocument::text() finds in them.
            out += PageDocument::text(node);
        }
    }
    return out;
}

// Adds an empty paragraph when the list is empty, or when there is room and the last line is
// anything but a plain paragraph at depth 0. With a limit of 5, a lone heading becomes two lines;
// a lone plain paragraph stays one.
void finish(std::vector<Draft>& lines, int limit)
{
    const auto filler = Draft{Block::p, QString(), false, 0};
    if (lines.empty()) lines.push_back(filler);
    if (static_cast<int>(lines.size()) < limit) {
        const Draft& last = lines.back();
        if (last.block != Block::p || last.depth != 0 || last.attachment) lines.push_back(filler);
    }
    // One list can add more lines than were left, so the surplus is cut here. A negative limit
    // counts as 0, since the cast to size_t would make it huge.
    if (static_cast<int>(lines.size()) > limit) lines.resize(static_cast<size_t>(std::max(limit, 0)));
}

// Depth and the attachment mark are dropped here; finish() needed them to judge the last line.
QList<ExcerptLine> returned(const std::vector<Draft>& lines)
{
    QList<ExcerptLine> out;
    out.reserve(static_cast<qsizetype>(lines.size()));
    // A card shows a few lines of each: a paragraph of megabytes would
    // only make its layout stall the window.
    for (const Draft& d : lines) out.append({d.block, firstCharacters(d.text, PageDocument::excerptLineLength)});
    return out;
}

} // namespace

QList<ExcerptLine> PageDocument::excerptLines(const QString& json, int limit)
{
    const std::optional<QJsonObject> root = PageJSON::parseObject(json);
    // Unreadable JSON gives no lines at all, whereas a readable page without content gives one
    // empty paragraph from finish() if the limit allows a line.
    if (!root) return {};
    std::vector<Draft> lines;
    for (const QJsonValue& node : PageJSON::content(*root)) {
        if (static_cast<int>(lines.size()) >= limit) break;
        excerpt(node.toObject(), 0, false, lines, limit);
    }
    finish(lines, limit);
    return returned(lines);
}

// Appends the lines of one block and its children to `into`. `quoted` is handed down through
// nested lists and turns paragraphs into quote lines; headings, code and list items keep their own
// kind. The limit is tested on entry, not for each item of a list.
void PageDocument::excerpt(const QJsonObject& node, qint64 depth, bool quoted, std::vector<ExcerptDraft>& into,
                           int limit)
{
    if (static_cast<int>(into.size()) >= limit) return;
    const QString type = PageJSON::type(node);
    const QJsonObject attrs = PageJSON::attrs(node);
    const qint64 indent = std::clamp<qint64>(PageJSON::integer(attrs.value(QStringLiteral("indent"))).value_or(0), 0, 6);
    // The block's own indent, 0 to 6, adds to the depth of its surroundings: indent 2 inside a
    // list item whose children are at depth 1 gives 3.
    const qint64 d = depth + indent;
    const QJsonArray content = PageJSON::content(node);
    if (type == u"paragraph") {
        into.push_back({quoted ? Block::quote : Block::p, cleaned(inlineExcerpt(content), false), false, d});
    } else if (type == u"heading") {
        const qint64 level = std::clamp<qint64>(PageJSON::integer(attrs.value(QStringLiteral("level"))).value_or(1), 1, 6);
        // Needs h1 to h6 to be consecutive in Block: level 3 is h1 + 2.
        into.push_back({static_cast<Block>(static_cast<int>(Block::h1) + level - 1), cleaned(inlineExcerpt(content), false),
                        false, d});
    } else if (type == u"bulletList" || type == u"orderedList" || type == u"taskList") {
        for (const QJsonValue& itemValue : content) {
            const QJsonObject item = itemValue.toObject();
            Block block = type == u"bulletList" ? Block::ul : Block::ol;
            if (type == u"taskList") {
                const QJsonValue checked = PageJSON::attrs(item).value(QStringLiteral("checked"));
                block = checked.isBool() && checked.toBool() ? Block::done : Block::todo;
            }
            // The item's first paragraph carries its marker, even when other children come before
            // it; those are written ahead of it. Further children, later paragraphs included, go
            // one level deeper.
            bool used = false;
            for (const QJsonValue& childValue : PageJSON::content(item)) {
                const QJsonObject child = childValue.toObject();
                if (!used && PageJSON::type(child) == u"paragraph") {
                    used = true;
                    into.push_back({block, cleaned(inlineExcerpt(PageJSON::content(child)), false), false, d});
                } else {
                    excerpt(child, d + 1, quoted, into, limit);
                }
            }
            // An item without a paragraph still shows its marker, on an empty line after its
            // children.
            if (!used) into.push_back({block, QString(), false, d});
        }
    } else if (type == u"blockquote") {
        for (const QJsonValue& child : content) excerpt(child.toObject(), d, true, into, limit);
    } else if (type == u"codeBlock") {
        QString code;
        for (const QJsonValue& child : content) {
            const QJsonValue t = child.toObject().value(QStringLiteral("text"));
            if (t.isString()) code += t.toString();
        }
        into.push_back({Block::code, cleaned(code, false), false, d});
    } else if (type == u"horizontalRule") {
        into.push_back({Block::hr, QString(), false, d});
    } else if (type == u"image") {
        // The object replacement character stands for the picture itself.
        into.push_back({Block::raw, QString(objectReplacement), true, d});
    } else if (type == u"table" || type == u"embed") {
        into.push_back({Block::raw, cleaned(text(node), true), true, d});
    } else {
        QString t = text(node);
        // A block of another type with no text shows its type in brackets, so it does not vanish
        // from the preview.
        if (t.isEmpty()) t = u'[' + type + u']';
        into.push_back({Block::raw, cleaned(t, false), false, d});
    }
}

std::pair<QList<ExcerptLine>, QString> PageDocument::excerptAndText(const AttributedText& text, int limit)
{
    std::vector<Draft> lines;
    const qsizetype length = text.length();
    for (const AttributedText::Paragraph& paragraph : text.paragraphs()) {
        if (static_cast<int>(lines.size()) >= limit) break;
        // The first character's attributes decide for the whole paragraph. An empty last paragraph
        // starts at the text's end, so the index is held back by one: in a text of 10 characters,
        // a start of 10 reads character 9.
        const Attributes& a = text.attributes(std::min(paragraph.start, std::max<qsizetype>(length - 1, 0)));
        const Block block = blockFromText(stringAttribute(a, PageKey::block).value_or(QString())).value_or(Block::p);
        const qint64 depth = intAttribute(a, PageKey::depth).value_or(0);
        const Block display = block == Block::quote || isTrue(a, PageKey::inQuote) ? Block::quote : Block::p;
        std::shared_ptr<PageBlockAttachment> attachment;
        QString clean;
        QString shown;
        for (const AttributedText::Run& run : text.runs(paragraph.start, paragraph.length)) {
            const QString piece = text.string().mid(run.start, run.length);
            // The attachment's placeholder character goes into neither string; if a paragraph has
            // several block attachments, the last is used.
            if (auto found = attachmentOf<PageBlockAttachment>(run.attributes, PageKey::attachment)) {
                attachment = found;
                continue;
            }
            QString withoutObjects = piece;
            withoutObjects.remove(objectReplacement);
            // `clean` is the text without placeholders and decides whether there is anything to
            // show beside an object; `shown` has the mention labels filled in.
            clean += withoutObjects;
            const std::optional<QString> mention = stringAttribute(run.attributes, PageKey::mention);
            if (block != Block::code && mention && !mention->isEmpty()) {
                const std::optional<QString> label = stringAttribute(run.attributes, PageKey::mentionLabel);
                const QString each = label ? *label : withoutObjects;
                // A mention takes one character in the text, so the label is repeated for each
                // character of the run: with the label "Plan", a run of 2 shows "PlanPlan".
                for (qsizetype i = 0; i < std::max<qsizetype>(run.length, 1); ++i) shown += each;
            } else {
                shown += piece;
            }
        }
        const auto push = [&](Block b, const QString& t, bool isAttachment) {
            lines.push_back({b, t, isAttachment, depth});
        };
        if (block == Block::raw) {
            bool done = false;
            if (attachment) {
                // `raw` only settles whether the block can be shown, from its unsaved edits or its
                // stored text. The line's own text comes from currentNode(), which has the edits
                // too.
                std::optional<QString> raw = attachment->editedTableJSON();
                if (!raw) raw = stringAttribute(a, PageKey::raw);
                if (raw) {
                    push(Block::raw,
                         attachment->kind() == PageBlockAttachment::Kind::image
                             ? QString(objectReplacement)
                             : cleaned(PageDocument::text(attachment->currentNode()), true),
                         true);
                    // Text sharing the paragraph with the object gets a line of its own after it.
                    if (!clean.isEmpty()) push(display, cleaned(clean, false), false);
                    done = true;
                }
            } else if (std::optional<QString> raw = stringAttribute(a, PageKey::raw)) {
                // Stored JSON without an attachment is enough for an embed or an unknown block. A
                // table or image in this state leaves `done` false.
                const std::optional<QJsonObject> object = PageJSON::parseObject(*raw);
                if (object && object->value(QStringLiteral("type")).isString()) {
                    const QString type = PageJSON::type(*object);
                    if (type == u"embed") {
                        push(Block::raw, cleaned(PageDocument::text(*object), true), true);
                        done = true;
                    } else if (type != u"table" && type != u"image") {
                        QString t = PageDocument::text(*object);
                        if (t.isEmpty()) t = u'[' + type + u']';
                        push(Block::raw, cleaned(t, false), false);
                        done = true;
                    }
                }
            }
            // When the block gave no line, the paragraph's text is kept as an ordinary or quoted
            // line, provided there is more than placeholders.
            if (!done && !clean.isEmpty()) push(display, cleaned(shown, false), false);
        } else if (block == Block::hr) {
            push(Block::hr, QString(), false);
        } else {
            push(block == Block::p ? display : block, cleaned(shown, false), false);
        }
    }
    finish(lines, limit);
    // The plain text covers the whole page; the limit applies to the lines alone.
    return {returned(lines), plainText(text)};
}

// Copies the text while swapping attachments for words: a table for the text of its current node,
// a mention for its label. Images and embeds are replaced by nothing, so their placeholders
// disappear.
QString PageDocument::plainText(const AttributedText& text)
{
    QString out;
    qsizetype cursor = 0;
    for (const AttributedText::Run& run : text.runs()) {
        const std::shared_ptr<TextAttachment> attachment = attachmentAttribute(run.attributes, PageKey::attachment);
        if (!attachment) continue;
        QString replacement;
        if (auto block = std::dynamic_pointer_cast<PageBlockAttachment>(attachment)) {
            if (block->kind() == PageBlockAttachment::Kind::table) replacement = PageDocument::text(block->currentNode());
        } else if (std::optional<QString> label = stringAttribute(run.attributes, PageKey::mentionLabel)) {
            for (qsizetype i = 0; i < run.length; ++i) replacement += *label;
        } else {
            // The cursor stays where it is, so the placeholder of any other attachment is copied
            // along with the next stretch of text.
            continue;
        }
        // Copies what lies between the last replaced run and this one, which relies on the runs
        // coming in text order.
        out += text.string().mid(cursor, run.start - cursor);
        out += replacement;
        cursor = run.start + run.length;
    }
    out += text.string().mid(cursor);
    // Done last, so that line separators inside the inserted table text and labels become newlines
    // as well.
    out.replace(lineSeparator, u'\n');
    return out;
}

} // namespace corbelia
