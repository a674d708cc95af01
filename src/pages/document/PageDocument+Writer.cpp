/*
 * Rebuilds the nested page JSON from the flat attributed text. collectParas cuts the text into a
 * list of Para values, and buildBlocks walks that list with one shared index, calling itself to
 * turn depth and quoting back into nested lists and blockquotes. Inline runs become text,
 * hardBreak and mention nodes through appendInline. Raw blocks can be registered in a Kept instead
 * of being parsed; json does this, and restores them once the whole document has been written to a
 * string.
 */
#include "library/ItemLookup.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageJSON.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageTable.h"
#include "platform/JSONWriter.h"

namespace corbelia {

namespace {

using Para = PageDocument::Para;

// What one write carries down the blocks: the lookup of the items mentions
// name, the kept raw texts (none: raw nodes are parsed in place), and whether
// raw blocks are taken from their attachments' current nodes.
struct Writing {
    const ItemLookup& items;
    // When this is set, the nodes hold what Kept::add returned in place of the raw content. The
    // caller must then run restore over the written string, as json does.
    PageDocument::Kept* kept = nullptr;
    bool fromAttachments = false;
};

const QString typeKey = QStringLiteral("type");
const QString attrsKey = QStringLiteral("attrs");
const QString contentKey = QStringLiteral("content");

QJsonObject typed(const char* type)
{
    return QJsonObject{{typeKey, QLatin1String(type)}};
}

// The slug as a path piece: letters, marks and digits of any script stay,
// everything else is percent-encoded.
QString percentEncodedSlug(const QString& slug)
{
    QString out;
    // Walking by code point keeps characters beyond 16 bits in one piece. A space becomes %20 and
    // a hyphen %2D, while é stays as it is. Padding to two digits matters for bytes below 16, so a
    // tab gives %09 and not %9.
    for (const char32_t c : slug.toUcs4()) {
        const QString piece = QString::fromUcs4(&c, 1);
        const QChar::Category category = QChar::category(c);
        const bool keep = QChar::isLetterOrNumber(c) || category == QChar::Mark_NonSpacing ||
                          category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
        if (keep) {
            out += piece;
        } else {
            for (const char byte : piece.toUtf8())
                out += u'%' + QString::number(static_cast<unsigned char>(byte), 16).toUpper().rightJustified(2, u'0');
        }
    }
    return out;
}

// Apart from id and label, the attributes come from the current lookup, so a renamed space or
// changed icon shows up at the next write. An id the lookup doesn't find is written as kind "page"
// with null icon and color. Color is filled for folders alone, and href is null when there is no
// space.
QJsonObject mentionAttrs(const ItemLookup& items, const QString& id, const QString& label)
{
    const std::optional<Node> node = items.node(id);
    const std::optional<Space> space = items.space();
    QJsonObject attrs;
    attrs.insert(QStringLiteral("id"), id);
    attrs.insert(QStringLiteral("label"), label);
    attrs.insert(QStringLiteral("kind"), node ? toText(node->kind) : QStringLiteral("page"));
    attrs.insert(QStringLiteral("icon"), node && node->icon ? QJsonValue(*node->icon) : QJsonValue(QJsonValue::Null));
    attrs.insert(QStringLiteral("color"),
                 node && node->kind == NodeKind::folder ? QJsonValue(toText(node->color)) : QJsonValue(QJsonValue::Null));
    attrs.insert(QStringLiteral("href"), space ? QJsonValue(QStringLiteral("/s/") + percentEncodedSlug(space->slug) +
                                                            QStringLiteral("/n/") + id)
                                               : QJsonValue(QJsonValue::Null));
    attrs.insert(QStringLiteral("mentionSuggestionChar"), QStringLiteral("@"));
    return attrs;
}

void appendInline(QJsonArray& out, const QString& text, const Attributes& a, const ItemLookup& items)
{
    const std::optional<QString> mention = stringAttribute(a, PageKey::mention);
    if (mention && !mention->isEmpty()) {
        QString label = stringAttribute(a, PageKey::mentionLabel).value_or(QString());
        if (!a.contains(PageKey::mentionLabel) || !stringAttribute(a, PageKey::mentionLabel)) {
            // Without a stored label, the visible text serves as one, less the object character
            // that merely stands for the chip.
            label = text;
            label.remove(objectReplacement);
        }
        const QJsonObject node{{typeKey, QStringLiteral("mention")}, {attrsKey, mentionAttrs(items, *mention, label)}};
        // Equal neighbouring mentions can arrive as one run, so a run of two object characters
        // writes two nodes. An empty text still writes one.
        for (qsizetype i = 0; i < std::max<qsizetype>(text.size(), 1); ++i) out.append(node);
        return;
    }
    QJsonArray marks;
    const bool hasLink = a.contains(PageKey::link);
    if (isTrue(a, PageKey::bold)) marks.append(typed("bold"));
    if (isTrue(a, PageKey::italic)) marks.append(typed("italic"));
    if (isTrue(a, PageKey::strike)) marks.append(typed("strike"));
    // Underline on linked text is not written as a mark of its own.
    if (intAttribute(a, PageKey::underline).value_or(0) != 0 && !hasLink) marks.append(typed("underline"));
    if (isTrue(a, PageKey::code)) marks.append(typed("code"));
    if (hasLink) {
        QJsonObject attrs = objectAttribute(a, PageKey::linkAttrs).value_or(PageDocument::linkMarkAttrs());
        // The address attribute replaces whatever href the stored attributes hold, so an edited
        // link is written with its new target while its other attributes are kept.
        attrs.insert(QStringLiteral("href"), stringAttribute(a, PageKey::link).value_or(QString()));
        marks.append(QJsonObject{{typeKey, QStringLiteral("link")}, {attrsKey, attrs}});
    }
    // Line separators become hardBreak nodes, and empty pieces write no text node. For "a", two
    // separators and "b" the output is text a, two breaks, text b.
    const QStringList pieces = text.split(lineSeparator);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) out.append(typed("hardBreak"));
        if (pieces[i].isEmpty()) continue;
        QJsonObject node{{typeKey, QStringLiteral("text")}, {QStringLiteral("text"), pieces[i]}};
        if (!marks.isEmpty()) node.insert(QStringLiteral("marks"), marks);
        out.append(node);
    }
}

QJsonObject paragraphNode(const AttributedText& text, const ItemLookup& items)
{
    QJsonArray content;
    for (const AttributedText::Run& run : text.runs())
        appendInline(content, text.string().mid(run.start, run.length), run.attributes, items);
    QJsonObject node = typed("paragraph");
    // An empty paragraph is written without a content key.
    if (!content.isEmpty()) node.insert(contentKey, content);
    return node;
}

AttributedText withoutObjectCharacters(const AttributedText& text)
{
    AttributedText out;
    for (const AttributedText::Run& run : text.runs()) {
        QString piece = text.string().mid(run.start, run.length);
        piece.remove(objectReplacement);
        out.append(piece, run.attributes);
    }
    return out;
}

bool holdsAttachment(const AttributedText& text)
{
    for (const AttributedText::Run& run : text.runs())
        if (attachmentAttribute(run.attributes, PageKey::attachment)) return true;
    return false;
}

// One paragraph usually gives one Para. If block attachments sit among its text, it is cut around
// them, so that each object becomes a raw block of its own.
std::vector<Para> collectParas(const AttributedText& text)
{
    std::vector<Para> paras;
    const qsizetype length = text.length();
    for (const AttributedText::Paragraph& paragraph : text.paragraphs()) {
        // An empty last paragraph can start at the text's end, where there is no character to ask.
        // It then takes the attributes of the last one: with length 5 and start 5, index 4 is
        // read.
        const qsizetype at = std::min(paragraph.start, std::max<qsizetype>(length - 1, 0));
        const Attributes& a = text.attributes(at);
        const Block block = blockFromText(stringAttribute(a, PageKey::block).value_or(QString())).value_or(Block::p);
        std::optional<QString> raw;
        std::shared_ptr<PageBlockAttachment> ownAttachment;
        if (block == Block::raw) {
            raw = stringAttribute(a, PageKey::raw);
            ownAttachment = attachmentOf<PageBlockAttachment>(a, PageKey::attachment);
            // A table edited in its attachment overrides the JSON stored when the page was read;
            // otherwise the edit would be lost on writing.
            if (ownAttachment)
                if (std::optional<QString> edited = ownAttachment->editedTableJSON()) raw = edited;
        }
        // A negative depth would stop the block builder short of the text's end.
        const qint64 depth = std::max<qint64>(intAttribute(a, PageKey::depth).value_or(0), 0);
        const bool quoted = block == Block::quote || isTrue(a, PageKey::inQuote);

        // Holds the positions of block attachments to cut at. With "ab", an object and "cd"
        // starting at 10, the split is 12 and the end 15: the head takes 10 to 11, the object 12,
        // and the rest 13 to 14. A raw block's own object at its start is not a split, since the
        // head already stands for it.
        std::vector<qsizetype> splits;
        const qsizetype end = paragraph.start + paragraph.length;
        if (text.string().mid(paragraph.start, paragraph.length).contains(objectReplacement)) {
            for (const AttributedText::Run& run : text.runs(paragraph.start, paragraph.length)) {
                if (!attachmentOf<PageBlockAttachment>(run.attributes, PageKey::attachment)) continue;
                for (qsizetype i = run.start; i < run.start + run.length; ++i)
                    if (!(block == Block::raw && i == paragraph.start)) splits.push_back(i);
            }
        }
        const qsizetype headEnd = splits.empty() ? end : splits.front();
        // The head is left out just when an object opens the paragraph. An empty paragraph has no
        // splits and still gives a Para, so blank lines survive.
        if (splits.empty() || headEnd > paragraph.start) {
            Para head;
            head.block = block;
            head.depth = depth;
            head.text = text.mid(paragraph.start, headEnd - paragraph.start);
            head.raw = raw;
            head.start = intAttribute(a, PageKey::listStart);
            head.language = stringAttribute(a, PageKey::codeLanguage);
            head.quoted = quoted;
            if (block == Block::raw) head.attachment = ownAttachment;
            paras.push_back(std::move(head));
        }
        for (size_t k = 0; k < splits.size(); ++k) {
            const qsizetype s = splits[k];
            const Attributes& sa = text.attributes(s);
            Para object;
            object.block = Block::raw;
            object.depth = depth;
            object.quoted = quoted;
            object.text = text.mid(s, 1);
            object.attachment = attachmentOf<PageBlockAttachment>(sa, PageKey::attachment);
            // Sources are tried from newest to most basic: the edited table, then the stored raw
            // text, then the attachment's node written out afresh.
            object.raw = object.attachment->editedTableJSON();
            if (!object.raw) object.raw = stringAttribute(sa, PageKey::raw);
            if (!object.raw) object.raw = JSONWriter::string(object.attachment->node());
            paras.push_back(std::move(object));
            const qsizetype next = k + 1 < splits.size() ? splits[k + 1] : end;
            if (next > s + 1) {
                // Text after an object keeps the depth and quoting, but not the list start,
                // language or raw JSON of the paragraph it was cut from.
                Para rest;
                rest.depth = depth;
                rest.quoted = quoted;
                rest.text = text.mid(s + 1, next - s - 1);
                paras.push_back(std::move(rest));
            }
        }
    }
    return paras;
}

QString listType(Block block)
{
    if (block == Block::ul) return QStringLiteral("bulletList");
    if (block == Block::ol) return QStringLiteral("orderedList");
    return QStringLiteral("taskList");
}

// Writes a raw block in one of three ways: as an entry in Kept, as the attachment's current node,
// or as the parsed raw text. If none applies, its remaining text is written as a paragraph, and
// with no text left nothing is written.
void appendRaw(QJsonArray& out, const Para& p, const Writing& w)
{
    PageDocument::Kept* const kept = w.kept;
    const bool fromAttachments = w.fromAttachments;
    std::optional<QString> type;
    std::optional<QJsonObject> dictionary;
    const auto parseRaw = [&] {
        if (!p.raw) return;
        dictionary = PageJSON::parseObject(*p.raw);
        if (dictionary) type = PageJSON::type(*dictionary);
    };
    if (!kept && !fromAttachments) {
        parseRaw();
    } else if (p.raw) {
        if (!p.attachment) {
            parseRaw();
        } else {
            // With an attachment present, the type is taken from its node, so keeping the raw text
            // costs no parse. The dictionary is needed just when there is no Kept.
            type = PageJSON::type(p.attachment->node());
            if (fromAttachments) dictionary = p.attachment->currentNode();
        }
    }
    // A table or image whose object character was deleted counts as deleted, even though the rest
    // of the line still carries its raw JSON. Other raw types are also shown as plain text and so
    // are written without an attachment.
    const bool pictureOrTable = type && (*type == u"table" || *type == u"image");
    const bool hasAttachment = holdsAttachment(p.text);
    const AttributedText rest = withoutObjectCharacters(p.text);
    const auto fallback = [&] {
        if (!rest.isEmpty()) out.append(paragraphNode(p.text, w.items));
    };
    if (!p.raw || !type || (pictureOrTable && !hasAttachment)) return fallback();
    if (kept) out.append(kept->add(*p.raw));
    else if (dictionary) out.append(*dictionary);
    else return fallback();
    // Text typed on the same line as the object follows it as a separate paragraph.
    if (hasAttachment && !rest.isEmpty()) out.append(paragraphNode(rest, w.items));
}

void setIndent(QJsonArray& out, qint64 indent)
{
    if (out.isEmpty()) return;
    // QJsonObject is a value, so the node is copied, changed and put back. The indent joins the
    // existing attributes, which keeps a heading's level or a list's start.
    QJsonObject node = out.last().toObject();
    QJsonObject attrs = node.value(attrsKey).toObject();
    attrs.insert(QStringLiteral("indent"), indent);
    node.insert(attrsKey, attrs);
    out.replace(out.size() - 1, node);
}

// Consumes paragraphs from index until one is shallower than minimum, then leaves index there for
// the caller. Depth beyond minimum has no parent to express it and becomes an indent: depth 3 with
// minimum 1 gives indent 2. The reader adds that indent back.
QJsonArray buildBlocks(const std::vector<Para>& paras, size_t& index, qint64 minimum, const Writing& w)
{
    QJsonArray out;
    while (index < paras.size() && paras[index].depth >= minimum) {
        const Para& p = paras[index];
        if (p.quoted) {
            // Gathers neighbouring quoted paragraphs at least as deep as the first. Clearing the
            // flag on the copies is what ends the recursion, as the inner call would otherwise
            // enter this branch again. The inner minimum is the quote's own depth, so the indent
            // goes on the blockquote and not on its children too.
            std::vector<Para> inner;
            while (index < paras.size() && paras[index].quoted && paras[index].depth >= p.depth) {
                Para copy = paras[index++];
                copy.quoted = false;
                if (copy.block == Block::quote) copy.block = Block::p;
                inner.push_back(std::move(copy));
            }
            size_t innerIndex = 0;
            QJsonArray content = buildBlocks(inner, innerIndex, p.depth, w);
            // The content can be empty when the quote held just a raw block that wrote nothing;
            // the quote then gets an empty paragraph.
            if (content.isEmpty()) content.append(typed("paragraph"));
            QJsonObject quote = typed("blockquote");
            quote.insert(contentKey, content);
            out.append(quote);
            if (p.depth > minimum) setIndent(out, p.depth - minimum);
            continue;
        }
        if (isList(p.block)) {
            const QString type = listType(p.block);
            const qint64 d = p.depth;
            QJsonArray items;
            // A change of list type, depth or quoting ends the list, so a bullet line followed by
            // a numbered one at the same depth gives two lists.
            while (index < paras.size() && !paras[index].quoted && paras[index].depth == d &&
                   isList(paras[index].block) && listType(paras[index].block) == type) {
                const Para& q = paras[index++];
                QJsonArray content{paragraphNode(q.text, w.items)};
                // Deeper paragraphs after an item become its children. Bullets at depths 0, 1 and
                // 0 give one list of two items, the first holding a nested list. The recursive
                // call moves index past the children, so the loop resumes at the third line.
                if (index < paras.size() && paras[index].depth > d) {
                    for (const QJsonValue& child : buildBlocks(paras, index, d + 1, w))
                        content.append(child);
                }
                QJsonObject item;
                if (type == u"taskList") {
                    item = typed("taskItem");
                    item.insert(attrsKey, QJsonObject{{QStringLiteral("checked"), q.block == Block::done}});
                } else {
                    item = typed("listItem");
                }
                item.insert(contentKey, content);
                items.append(item);
            }
            QJsonObject list{{typeKey, type}, {contentKey, items}};
            // The start comes from the first item of the run and is written only if it differs
            // from 1, the value the reader assumes when it is missing.
            if (type == u"orderedList" && p.start && *p.start != 1)
                list.insert(attrsKey, QJsonObject{{QStringLiteral("start"), *p.start}});
            out.append(list);
            if (p.depth > minimum) setIndent(out, p.depth - minimum);
            continue;
        }
        // Advancing before the switch means that the raw case, which leaves through continue, also
        // moves on and the loop can't stall.
        ++index;
        switch (p.block) {
        case Block::h1: case Block::h2: case Block::h3: case Block::h4: case Block::h5: case Block::h6: {
            QJsonObject node = paragraphNode(p.text, w.items);
            node.insert(typeKey, QStringLiteral("heading"));
            node.insert(attrsKey, QJsonObject{{QStringLiteral("level"),
                                                qint64(static_cast<int>(p.block) - static_cast<int>(Block::h1) + 1)}});
            out.append(node);
            break;
        }
        case Block::code: {
            QJsonObject node = typed("codeBlock");
            if (p.language && !p.language->isEmpty())
                node.insert(attrsKey, QJsonObject{{QStringLiteral("language"), *p.language}});
            // Code is written from the plain string, so inline attributes inside it are not
            // carried over.
            QString code = p.text.string();
            code.replace(lineSeparator, u'\n');
            if (!code.isEmpty())
                node.insert(contentKey, QJsonArray{QJsonObject{{typeKey, QStringLiteral("text")},
                                                               {QStringLiteral("text"), code}}});
            out.append(node);
            break;
        }
        case Block::hr: out.append(typed("horizontalRule")); break;
        // Skips the indent step below. appendRaw may add nothing, and setIndent would then change
        // the block before it.
        case Block::raw: appendRaw(out, p, w); continue;
        default: out.append(paragraphNode(p.text, w.items)); break;
        }
        if (p.depth > minimum) setIndent(out, p.depth - minimum);
    }
    return out;
}

} // namespace

QJsonArray PageDocument::nodes(const AttributedText& text, const ItemLookup& items, Kept* kept, bool fromAttachments)
{
    // Depths are never negative here, so a walk with minimum 0 reaches the end of the list.
    const std::vector<Para> paras = collectParas(text);
    size_t index = 0;
    return buildBlocks(paras, index, 0, Writing{items, kept, fromAttachments});
}

// For a part of a page, such as a selection. No Kept is passed, so the nodes are complete in
// themselves and need no restore.
QJsonArray PageDocument::nodes(const AttributedText& text, const ItemLookup& items, qsizetype start, qsizetype length)
{
    return nodes(text.mid(start, length), items, nullptr, false);
}

QString PageDocument::json(const AttributedText& text, const ItemLookup& items, const std::optional<QJsonObject>& attrs,
                           const QJsonObject& extra)
{
    Kept kept;
    QJsonArray content = nodes(text, items, &kept, false);
    // The empty page has one fixed spelling, whatever order the writer gives keys.
    if (content.isEmpty() && !attrs && extra.isEmpty()) return emptyDocumentJSON();
    // A page without blocks but with attributes or extra keys still gets one empty paragraph.
    if (content.isEmpty()) content.append(typed("paragraph"));
    QJsonObject root{{typeKey, QStringLiteral("doc")}, {contentKey, content}};
    if (attrs) root.insert(attrsKey, *attrs);
    // Extra keys go in last, so one that matches type, content or attrs replaces the value set
    // above.
    for (auto it = extra.begin(); it != extra.end(); ++it) root.insert(it.key(), it.value());
    std::optional<QString> written = JSONWriter::string(root);
    if (!written) return emptyDocumentJSON();
    // A table edited in place writes its wide integers from marked strings.
    return PageJSON::restoringWideIntegers(kept.restore(*written));
}

} // namespace corbelia
