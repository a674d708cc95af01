/*
 * Turns the nodes of a Word body into nested JSON blocks: paragraphs, headings, lists, task lists,
 * quotes, code, tables and images. pageDocument opens the file and runs one EditStage over the
 * body, then over the notes the body refers to, so numbering, picture budget and block count carry
 * through both. Within a stage, blocks() sorts paragraphs by role, inlines() flattens their runs
 * into marked pieces, foldWhitespace() tidies these, and paragraphBlocks() makes JSON of them.
 * Lists are built as shared boxes and become JSON at the very end, because later paragraphs can
 * still add to them.
 */
#include "office/word/DocxEdit.h"

#include "office/word/DocxReader.h"
#include "office/document/DocPicture.h"

#include <QJsonArray>

#include <memory>

namespace corbelia::DocxEdit {

namespace {

// The formatting in force on a piece of text. Equality matters: it decides whether neighbouring
// pieces join into one text node and whose marks a folded space takes.
struct Marks {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    std::optional<QString> link;
    bool operator==(const Marks&) const = default;
};

// A flat piece of paragraph content, with run and link nesting already reduced to marks. Pictures
// stay in the sequence so that paragraphBlocks() can split the text around them.
struct Inline {
    enum class Kind { text, picture, lineBreak };
    Kind kind = Kind::text;
    QString text;
    Marks marks;
    std::shared_ptr<DocPicture> picture;
};

struct ListBox;
// An output position holding either a finished block in `node` or, when `list` is set, a list that
// may still grow. The list is shared because the stack of open lists points at the same box; a
// JSON object is a value, so additions to a copy would not show up in the output.
struct Slot {
    QJsonObject node;
    std::shared_ptr<ListBox> list;
};
// The content of one list item: its own blocks first, then lists nested under it as deeper
// paragraphs arrive.
struct ItemBox {
    std::vector<Slot> content;
};
struct ListBox {
    bool ordered = false;
    std::vector<std::shared_ptr<ItemBox>> items;
};

QJsonObject typed(const QString& type)
{
    return QJsonObject{{QStringLiteral("type"), type}};
}

QJsonObject orderedList(const QJsonArray& items)
{
    QJsonObject list = typed(QStringLiteral("orderedList"));
    list.insert(QStringLiteral("attrs"), QJsonObject{{QStringLiteral("start"), 1}, {QStringLiteral("type"), QJsonValue()}});
    list.insert(QStringLiteral("content"), items);
    return list;
}

bool isParagraph(const QJsonValue& block)
{
    return block.toObject().value(QStringLiteral("type")).toString() == u"paragraph";
}

// The characters that collapse when folded. A no-break space is not among them, so it survives as
// text, although QChar::isSpace() in paragraphBlocks() does count it as space.
bool isFoldSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

enum class Role { plain, heading, item };
// What a paragraph becomes. `level` is 1 to 6 for a heading and 0 to 4 for an item; `ordered`
// matters for items alone.
struct Kind {
    Role role = Role::plain;
    qint64 level = 0;
    bool ordered = false;
};

// Headings are tested first, so a numbered heading stays a heading and does not become a list
// item. Either the style id or the style name is enough, in any letter case: id "Heading2" or name
// "heading 2" both give level 2.
Kind paragraphKind(const std::optional<QString>& styleId, const std::optional<QString>& name,
                   const std::optional<NumLevel>& numbering)
{
    const QString id = styleId.value_or(QString()).toUpper();
    const QString styleName = name.value_or(QString()).toUpper();
    for (int n = 1; n <= 6; ++n)
        if ((styleId && id == QStringLiteral("HEADING") + QString::number(n)) ||
            (name && styleName == QStringLiteral("HEADING ") + QString::number(n)))
            return {Role::heading, n, false};
    if ((styleId && id == u"HEADING") || (name && styleName == u"HEADING")) return {Role::heading, 1, false};
    // Note and comment text styles return plain before the numbering is looked at, so such a
    // paragraph never becomes a list item.
    static const QStringList notes = {"FOOTNOTE TEXT", "ENDNOTE TEXT", "ANNOTATION TEXT", "FOOTNOTE", "ENDNOTE"};
    if (name && notes.contains(styleName)) return {};
    // Depths 0 to 4 become items; a paragraph numbered deeper, say at level 5, is treated as
    // plain. blocks() relies on this range when it uses the level as an index.
    if (numbering && numbering->level >= 0 && numbering->level <= 4) return {Role::item, numbering->level, numbering->ordered};
    return {};
}

// The working state of one conversion; its counters run over the whole
// document, cells and notes included.
class EditStage {
public:
    // Keys of the notes in the order their references were met, repeats included. The size after
    // an append is the number shown in the text, and pageDocument writes the note list in this
    // same order, so the two must stay in step.
    QStringList noteRefs;
    // Paragraphs, table rows and note items so far; pageDocument compares it with mostBlocks.
    qint64 count = 0;
    qint64 omitted = 0;
    // Base64 characters spent on pictures so far, held at or below pictureBudget.
    qint64 inlined = 0;

    QJsonArray blocks(const std::vector<DNode>& nodes);

private:
    // A block that neighbouring paragraphs of the same kind are still being merged into. A
    // codeBlock gathers `lines`; the other kinds gather `content`.
    struct Pending {
        QString kind;
        QJsonArray content;
        QStringList lines;
    };
    // The state of one call of blocks(). It is local to the call, so a table cell, which calls
    // blocks() again, cannot mix its lists or quotes with those around the table. `open` is a
    // stack in which index n holds the list at depth n.
    struct Emission {
        std::vector<Slot> output;
        std::vector<std::shared_ptr<ListBox>> open;
        std::vector<Inline> loose;
        std::optional<Pending> pending;
    };

    std::vector<Inline> inlines(const std::vector<DNode>& nodes, const Marks& marks);
    void inlinePicture(const std::shared_ptr<DocPicture>& picture, std::vector<Inline>& out);
    static std::vector<Inline> foldWhitespace(const std::vector<Inline>& inlines);
    static QJsonArray paragraphBlocks(qint64 level, const std::vector<Inline>& inlines);
    static QJsonObject textBlock(const std::vector<Inline>& inlines, qint64 level);
    static QJsonArray itemBlocks(const std::vector<Inline>& inlines);
    static QJsonArray textNodes(const std::vector<Inline>& inlines);
    static QString plainText(const std::vector<Inline>& inlines);
    static std::optional<QJsonObject> taskItem(const std::vector<Inline>& inlines);
    QJsonObject table(const std::vector<DNode>& rows);
    static QJsonObject imageBlock(const DocPicture& picture);
    static QJsonObject listBlock(const Slot& slot);
    static QJsonObject listItem(const ItemBox& item);
    static void attachList(Emission& e, bool ordered);
    static void addToPending(Emission& e, const QString& kind, const QJsonArray& content, const std::optional<QString>& line);
    static void flushPending(Emission& e);
    static void flushLoose(Emission& e);
    static void append(Emission& e, const QJsonArray& blocks)
    {
        for (const QJsonValue& b : blocks) e.output.push_back({b.toObject(), nullptr});
    }
};

// Each paragraph is routed to a code block, list, task list, quote or plain output. Whatever was
// being gathered must be flushed before something of another kind is added, or the blocks would
// come out in the wrong order.
QJsonArray EditStage::blocks(const std::vector<DNode>& nodes)
{
    Emission e;
    for (const DNode& node : nodes) {
        if (node.kind == DNode::Kind::table) {
            flushLoose(e);
            flushPending(e);
            e.open.clear();
            e.output.push_back({table(node.children), nullptr});
            continue;
        }
        // Inline content outside a paragraph is saved up, so that a row of such nodes forms one
        // paragraph rather than one each.
        if (node.kind != DNode::Kind::paragraph) {
            std::vector<Inline> more = inlines({node}, {});
            e.loose.insert(e.loose.end(), more.begin(), more.end());
            continue;
        }
        flushLoose(e);
        count += 1;
        const Kind kind = paragraphKind(node.styleId, node.styleName, node.numbering);
        // Code shading counts for plain paragraphs alone; a shaded heading or list item keeps its
        // role. The text is taken without folding, so indentation and repeated spaces survive.
        if (kind.role == Role::plain && node.look.code) {
            e.open.clear();
            addToPending(e, QStringLiteral("codeBlock"), {}, plainText(inlines(node.children, {})));
            continue;
        }
        const std::vector<Inline> content = foldWhitespace(inlines(node.children, {}));
        if (kind.role == Role::item) {
            const auto level = static_cast<size_t>(kind.level);
            flushPending(e);
            // Lists deeper than this item are closed, then missing outer levels are filled with
            // bullet lists. With three lists open, an item at level 0 leaves one; with none open,
            // an item at level 2 first opens two bullet lists, and its own list is added further
            // down.
            if (e.open.size() > level + 1) e.open.resize(level + 1);
            while (e.open.size() < level) attachList(e, false);
            // A switch between bullets and numbers at the same depth starts a new list next to the
            // old one, under the same parent item.
            if (e.open.size() == level + 1 && e.open.back()->ordered != kind.ordered) {
                e.open.pop_back();
                attachList(e, kind.ordered);
            }
            if (e.open.size() == level) attachList(e, kind.ordered);
            auto item = std::make_shared<ItemBox>();
            // The item's own blocks go in before any nested list, since attachList() appends to
            // the content of the last item.
            for (const QJsonValue& b : itemBlocks(content)) item->content.push_back({b.toObject(), nullptr});
            e.open[level]->items.push_back(item);
            continue;
        }
        // A paragraph that is not an item ends all open lists, so the next item starts a new list.
        e.open.clear();
        const qint64 level = kind.role == Role::heading ? kind.level : 0;
        const QJsonArray made = paragraphBlocks(level, content);
        if (level == 0) {
            // The task test comes before the quote test, so a paragraph with both a check box and
            // a left bar becomes a task.
            if (const std::optional<QJsonObject> task = taskItem(content)) {
                addToPending(e, QStringLiteral("taskList"), QJsonArray{*task}, std::nullopt);
                continue;
            }
        }
        if (!node.look.bar) {
            flushPending(e);
            append(e, made);
        } else {
            addToPending(e, QStringLiteral("blockquote"), made, std::nullopt);
        }
    }
    flushLoose(e);
    flushPending(e);
    QJsonArray out;
    // By now no list can grow any more, so the boxes can be turned into JSON.
    for (const Slot& slot : e.output) out.append(listBlock(slot));
    return out;
}

// Opens a list one level below the deepest open one, or at the top when none is open. A nested
// list must sit inside an item, so a parent without items, as when a level is skipped, gets an
// empty one first; listItem() later gives that item its paragraph.
void EditStage::attachList(Emission& e, bool ordered)
{
    auto list = std::make_shared<ListBox>();
    list->ordered = ordered;
    if (e.open.empty()) {
        e.output.push_back({{}, list});
    } else {
        ListBox& parent = *e.open.back();
        if (parent.items.empty()) parent.items.push_back(std::make_shared<ItemBox>());
        parent.items.back()->content.push_back({{}, list});
    }
    e.open.push_back(list);
}

void EditStage::addToPending(Emission& e, const QString& kind, const QJsonArray& content, const std::optional<QString>& line)
{
    // Neighbours of the same kind share one block; a change of kind closes the block before the
    // new one starts.
    if (!e.pending || e.pending->kind != kind) {
        flushPending(e);
        e.pending = Pending{kind, {}, {}};
    }
    for (const QJsonValue& v : content) e.pending->content.append(v);
    // An empty line is appended too, which keeps blank lines in code: "a", "" and "b" join to
    // "a\n\nb".
    if (line) e.pending->lines.append(*line);
}

void EditStage::flushPending(Emission& e)
{
    if (!e.pending) return;
    QJsonObject block = typed(e.pending->kind);
    if (e.pending->kind == u"codeBlock") {
        const QString text = e.pending->lines.join(QLatin1Char('\n'));
        // A code block without text is written without content instead of with an empty text node.
        if (!text.isEmpty())
            block.insert(QStringLiteral("content"),
                         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}}});
    } else {
        block.insert(QStringLiteral("content"), e.pending->content);
    }
    e.pending.reset();
    e.output.push_back({block, nullptr});
}

// Loose content that folds to nothing, such as a bookmark, returns before the pending block is
// flushed, so it does not split a code block or quote in two. Otherwise the pending block goes out
// first because it came earlier.
void EditStage::flushLoose(Emission& e)
{
    const std::vector<Inline> folded = foldWhitespace(e.loose);
    e.loose.clear();
    if (folded.empty()) return;
    flushPending(e);
    append(e, paragraphBlocks(0, folded));
}

// Marks are handed down by value: a nested run can add bold or italic but not remove them, and its
// siblings are unaffected. The call also changes the stage, as it numbers notes and charges
// pictures, so running it twice over the same nodes would count them twice.
std::vector<Inline> EditStage::inlines(const std::vector<DNode>& nodes, const Marks& marks)
{
    std::vector<Inline> out;
    auto add = [&out](std::vector<Inline> more) { out.insert(out.end(), more.begin(), more.end()); };
    auto text = [&out](const QString& t, const Marks& m) { out.push_back({Inline::Kind::text, t, m, nullptr}); };
    for (const DNode& node : nodes) {
        switch (node.kind) {
        case DNode::Kind::run: {
            Marks m = marks;
            // The character style named Strong counts as bold even when the run has no bold
            // property.
            m.bold = m.bold || node.props.bold || node.props.styleName.value_or(QString()).toUpper() == u"STRONG";
            m.italic = m.italic || node.props.italic;
            m.underline = m.underline || node.props.underline;
            m.strike = m.strike || node.props.strike;
            add(inlines(node.children, m));
            break;
        }
        case DNode::Kind::text:
            text(node.text, marks);
            break;
        case DNode::Kind::hyperlink: {
            Marks m = marks;
            // The innermost link wins, even when it has no target: then its text carries no link
            // at all.
            m.link = node.target;
            add(inlines(node.children, m));
            break;
        }
        case DNode::Kind::paragraph:
            add(inlines(node.children, marks));
            break;
        case DNode::Kind::picture:
            inlinePicture(node.picture, out);
            break;
        case DNode::Kind::noteRef: {
            noteRefs.append(node.text);
            const QStringList parts = node.text.split(QLatin1Char(':'));
            Marks m = marks;
            // The key's two parts become a fragment: "footnote:3" gives "#footnote-3". A key of
            // another shape links to a bare "#".
            m.link = parts.size() == 2 ? QLatin1Char('#') + parts.join(QLatin1Char('-')) : QStringLiteral("#");
            text(QLatin1Char('[') + QString::number(noteRefs.size()) + QLatin1Char(']'), m);
            break;
        }
        case DNode::Kind::checkbox:
            // These are the two characters taskItem() looks for, so they must be changed together.
            text(QString(QChar(node.checked ? 0x2612 : 0x2610)) + QLatin1Char(' '), marks);
            break;
        case DNode::Kind::tab:
            text(QStringLiteral("\t"), marks);
            break;
        case DNode::Kind::lineBreak:
            out.push_back({Inline::Kind::lineBreak, {}, {}, nullptr});
            break;
        default:
            break;
        }
    }
    return out;
}

// Adds a picture as a data URI, or counts it as omitted when it is missing, has no bytes, is of a
// type not listed here or does not fit the budget.
void EditStage::inlinePicture(const std::shared_ptr<DocPicture>& picture, std::vector<Inline>& out)
{
    static const QStringList kept = {"image/png", "image/jpeg", "image/gif", "image/bmp", "image/webp"};
    const QString type = picture ? picture->contentType.value_or(QString()).toLower() : QString();
    if (!picture || !kept.contains(type) || !picture->raw) {
        omitted += 1;
        return;
    }
    // Base64 writes four characters for every three bytes begun: 10 bytes give 12 / 3 * 4 = 16.
    // Working this out beforehand avoids encoding a picture that will not fit.
    const qint64 length = (picture->raw->size() + 2) / 3 * 4;
    // An omitted picture uses none of the budget, so a smaller one later on may still fit.
    if (inlined + length > pictureBudget) {
        omitted += 1;
        return;
    }
    inlined += length;
    // The result is stored on the shared picture, where imageBlock() reads it.
    picture->editSource = QStringLiteral("data:") + type + QStringLiteral(";base64,") + QString::fromLatin1(picture->raw->toBase64());
    out.push_back({Inline::Kind::picture, {}, {}, picture});
}

// Collapses each stretch of whitespace to one space, even across runs, and drops it at the start,
// at the end and next to a line break. Bold "a " followed by plain " b" gives bold "a", a bold
// space and plain "b".
std::vector<Inline> EditStage::foldWhitespace(const std::vector<Inline>& inlines)
{
    std::vector<Inline> out;
    bool atStart = true;
    // The marks of a space seen but not yet written. It is written when a visible character
    // follows, which is how trailing space disappears.
    std::optional<Marks> pending;
    for (const Inline& in : inlines) {
        if (in.kind == Inline::Kind::picture || in.kind == Inline::Kind::lineBreak) {
            out.push_back(in);
            pending.reset();
            // After a line break leading space is dropped again; after a picture it is kept, since
            // the text continues on the same line.
            atStart = in.kind == Inline::Kind::lineBreak;
            continue;
        }
        QString collected;
        for (const QChar c : in.text) {
            if (isFoldSpace(c)) {
                if (!atStart && !pending) pending = in.marks;
                continue;
            }
            if (pending) {
                if (*pending == in.marks) {
                    collected += QLatin1Char(' ');
                } else {
                    if (!collected.isEmpty()) out.push_back({Inline::Kind::text, collected, in.marks, nullptr});
                    collected.clear();
                    out.push_back({Inline::Kind::text, QStringLiteral(" "), *pending, nullptr});
                }
                pending.reset();
            }
            atStart = false;
            collected += c;
        }
        if (!collected.isEmpty()) out.push_back({Inline::Kind::text, collected, in.marks, nullptr});
    }
    return out;
}

// Joins neighbouring text with equal marks, then writes it as nodes. Pictures yield nothing here,
// as paragraphBlocks() places them as blocks, but one between two texts still keeps them from
// joining.
QJsonArray EditStage::textNodes(const std::vector<Inline>& inlines)
{
    std::vector<Inline> joined;
    for (const Inline& in : inlines) {
        if (in.kind == Inline::Kind::text && !joined.empty() && joined.back().kind == Inline::Kind::text &&
            joined.back().marks == in.marks)
            joined.back().text += in.text;
        else
            joined.push_back(in);
    }
    QJsonArray out;
    for (const Inline& in : joined) {
        if (in.kind == Inline::Kind::lineBreak) {
            out.append(typed(QStringLiteral("hardBreak")));
            continue;
        }
        if (in.kind != Inline::Kind::text || in.text.isEmpty()) continue;
        QJsonObject node = typed(QStringLiteral("text"));
        node.insert(QStringLiteral("text"), in.text);
        QJsonArray marks;
        if (in.marks.bold) marks.append(typed(QStringLiteral("bold")));
        if (in.marks.italic) marks.append(typed(QStringLiteral("italic")));
        if (in.marks.link) {
            QJsonObject link = typed(QStringLiteral("link"));
            link.insert(QStringLiteral("attrs"), QJsonObject{{QStringLiteral("href"), *in.marks.link},
                                                            {QStringLiteral("target"), QStringLiteral("_blank")},
                                                            {QStringLiteral("rel"), QStringLiteral("noopener noreferrer nofollow")},
                                                            {QStringLiteral("class"), QStringLiteral("text-accent-blue underline underline-offset-2")}});
            marks.append(link);
        }
        if (in.marks.strike) marks.append(typed(QStringLiteral("strike")));
        if (in.marks.underline) marks.append(typed(QStringLiteral("underline")));
        if (!marks.isEmpty()) node.insert(QStringLiteral("marks"), marks);
        out.append(node);
    }
    return out;
}

QString EditStage::plainText(const std::vector<Inline>& inlines)
{
    QString text;
    for (const Inline& in : inlines) {
        if (in.kind == Inline::Kind::text) text += in.text;
        if (in.kind == Inline::Kind::lineBreak) text += QLatin1Char('\n');
    }
    return text;
}

QJsonObject EditStage::textBlock(const std::vector<Inline>& inlines, qint64 level)
{
    QJsonObject block;
    if (level <= 0) {
        block = typed(QStringLiteral("paragraph"));
    } else {
        block = typed(QStringLiteral("heading"));
        block.insert(QStringLiteral("attrs"), QJsonObject{{QStringLiteral("level"), std::min<qint64>(level, 6)}});
    }
    const QJsonArray nodes = textNodes(inlines);
    if (!nodes.isEmpty()) block.insert(QStringLiteral("content"), nodes);
    return block;
}

// Without pictures the result is exactly one block, even for an empty paragraph. Images are blocks
// of their own, so text around them is split: a heading "A", picture, "B" becomes heading, image,
// heading.
QJsonArray EditStage::paragraphBlocks(qint64 level, const std::vector<Inline>& inlines)
{
    bool pictures = false;
    bool onlySpace = true;
    for (const Inline& in : inlines) {
        if (in.kind == Inline::Kind::picture) pictures = true;
        if (in.kind == Inline::Kind::text)
            for (const QChar c : in.text)
                if (!c.isSpace()) onlySpace = false;
    }
    if (!pictures) return {textBlock(inlines, level)};
    QJsonArray out;
    // A plain paragraph with nothing but pictures, space and line breaks gives just the images. A
    // heading takes the longer way below and so keeps its heading block.
    if (level == 0 && onlySpace) {
        for (const Inline& in : inlines)
            if (in.kind == Inline::Kind::picture) out.append(imageBlock(*in.picture));
        return out;
    }
    std::vector<Inline> since;
    bool first = true;
    for (const Inline& in : inlines) {
        if (in.kind != Inline::Kind::picture) {
            since.push_back(in);
            continue;
        }
        // The block before the first picture is written even when empty; between later pictures,
        // empty stretches are skipped.
        if (first || !textNodes(since).isEmpty()) out.append(textBlock(since, level));
        first = false;
        out.append(imageBlock(*in.picture));
        since.clear();
    }
    if (!textNodes(since).isEmpty()) out.append(textBlock(since, level));
    return out;
}

// Makes sure an item begins with a paragraph: one holding just a picture gets an empty paragraph
// before the image.
QJsonArray EditStage::itemBlocks(const std::vector<Inline>& inlines)
{
    QJsonArray blocks = paragraphBlocks(0, inlines);
    if (blocks.isEmpty() || !isParagraph(blocks.first())) blocks.prepend(typed(QStringLiteral("paragraph")));
    return blocks;
}

// Recognises a paragraph that begins with a box character, from a check box or typed as text,
// followed by a space or by the end of its text node. "☐ Buy" becomes an unchecked task "Buy";
// "☐Buy" is not a task.
std::optional<QJsonObject> EditStage::taskItem(const std::vector<Inline>& inlines)
{
    QJsonArray nodes = textNodes(inlines);
    if (nodes.isEmpty()) return std::nullopt;
    QJsonObject first = nodes.first().toObject();
    if (first.value(QStringLiteral("type")).toString() != u"text") return std::nullopt;
    QString text = first.value(QStringLiteral("text")).toString();
    if (text.isEmpty() || (text.at(0) != QChar(0x2610) && text.at(0) != QChar(0x2612))) return std::nullopt;
    if (text.size() > 1 && text.at(1) != u' ') return std::nullopt;
    const bool checked = text.at(0) == QChar(0x2612);
    text = text.mid(text.size() > 1 ? 2 : 1);
    if (text.isEmpty()) {
        nodes.removeFirst();
    } else {
        first.insert(QStringLiteral("text"), text);
        nodes.replace(0, first);
    }
    // When the box and the space after it have different marks, the space begins the next node: a
    // bold "☐" and a plain " Buy" leave " Buy", which is trimmed to "Buy" here.
    if (!nodes.isEmpty()) {
        QJsonObject next = nodes.first().toObject();
        const QString rest = next.value(QStringLiteral("text")).toString();
        if (next.value(QStringLiteral("type")).toString() == u"text" && rest.startsWith(QLatin1Char(' '))) {
            if (rest.size() == 1) {
                nodes.removeFirst();
            } else {
                next.insert(QStringLiteral("text"), rest.mid(1));
                nodes.replace(0, next);
            }
        }
    }
    QJsonObject paragraph = typed(QStringLiteral("paragraph"));
    if (!nodes.isEmpty()) paragraph.insert(QStringLiteral("content"), nodes);
    QJsonObject item = typed(QStringLiteral("taskItem"));
    item.insert(QStringLiteral("attrs"), QJsonObject{{QStringLiteral("checked"), checked}});
    item.insert(QStringLiteral("content"), QJsonArray{paragraph});
    return item;
}

// Cells go through blocks(), so they can hold lists, quotes or further tables, and their
// paragraphs count towards the same limit as the rows.
QJsonObject EditStage::table(const std::vector<DNode>& rows)
{
    QJsonArray rowsOut;
    for (const DNode& r : rows) {
        if (r.kind != DNode::Kind::row) continue;
        count += 1;
        const QString cellType = r.header ? QStringLiteral("tableHeader") : QStringLiteral("tableCell");
        QJsonArray cells;
        for (const DNode& c : r.children) {
            if (c.kind != DNode::Kind::cell) continue;
            QJsonArray content = blocks(c.children);
            // An empty cell still gets a paragraph, so its content is never an empty array.
            if (content.isEmpty()) content.append(typed(QStringLiteral("paragraph")));
            QJsonObject cell = typed(cellType);
            cell.insert(QStringLiteral("attrs"), QJsonObject{{QStringLiteral("colspan"), c.colSpan},
                                                            {QStringLiteral("rowspan"), c.rowSpan},
                                                            {QStringLiteral("colwidth"), QJsonValue()},
                                                            {QStringLiteral("align"), QJsonValue()}});
            cell.insert(QStringLiteral("content"), content);
            cells.append(cell);
        }
        QJsonObject row = typed(QStringLiteral("tableRow"));
        row.insert(QStringLiteral("content"), cells);
        rowsOut.append(row);
    }
    QJsonObject table = typed(QStringLiteral("table"));
    table.insert(QStringLiteral("content"), rowsOut);
    return table;
}

// Relies on inlinePicture() having set editSource, which it does before it lets a picture into the
// inline content.
QJsonObject EditStage::imageBlock(const DocPicture& picture)
{
    QJsonObject image = typed(QStringLiteral("image"));
    image.insert(QStringLiteral("attrs"),
                 QJsonObject{{QStringLiteral("src"), picture.editSource.value_or(QString())},
                             {QStringLiteral("alt"), picture.alt ? QJsonValue(*picture.alt) : QJsonValue()},
                             {QStringLiteral("title"), QJsonValue()},
                             {QStringLiteral("width"), QJsonValue()},
                             {QStringLiteral("height"), QJsonValue()}});
    return image;
}

// Calls listBlock() for its content, which calls back here for nested lists; the depth is bounded
// by the five levels paragraphKind() allows. The paragraph put in front serves items that hold
// just a nested list.
QJsonObject EditStage::listItem(const ItemBox& item)
{
    QJsonArray content;
    for (const Slot& slot : item.content) content.append(listBlock(slot));
    if (content.isEmpty() || !isParagraph(content.first())) content.prepend(typed(QStringLiteral("paragraph")));
    QJsonObject out = typed(QStringLiteral("listItem"));
    out.insert(QStringLiteral("content"), content);
    return out;
}

QJsonObject EditStage::listBlock(const Slot& slot)
{
    if (!slot.list) return slot.node;
    QJsonArray items;
    for (const auto& item : slot.list->items) items.append(listItem(*item));
    if (slot.list->ordered) return orderedList(items);
    QJsonObject list = typed(QStringLiteral("bulletList"));
    list.insert(QStringLiteral("content"), items);
    return list;
}

} // namespace

QString message(Failure failure)
{
    switch (failure) {
    case Failure::unreadable:
        return QStringLiteral("This document couldn’t be opened for editing. It may be damaged, password protected, or "
                              "use features this editor can’t keep. Open it in its app to edit it.");
    case Failure::tooLong:
        return QStringLiteral("This document is too long to edit here. Open it in its app to edit it.");
    }
    return {};
}

// The body is converted first because that fills noteRefs, from which the closing numbered list of
// notes is made.
std::variant<Converted, Failure> pageDocument(const QString& path)
{
    const std::optional<DocxReader::Opened> opened = DocxReader::open(path);
    if (!opened) return Failure::unreadable;
    EditStage stage;
    QJsonArray content = stage.blocks(opened->nodes);
    if (!stage.noteRefs.isEmpty()) {
        QJsonArray items;
        // A note may refer to a further note, which joins the same list.
        for (qsizetype i = 0; i < stage.noteRefs.size(); ++i) {
            // The key is looked up by index because blocks() may append to noteRefs during the
            // loop. A key without a note still produces an item with an empty paragraph; leaving
            // it out would shift the numbers of all later notes.
            const auto found = opened->notes.constFind(stage.noteRefs.at(i));
            QJsonArray blocks = stage.blocks(found == opened->notes.cend() ? std::vector<DNode>{} : *found);
            // The last block is checked here, not the first: a note ending in a list or table gets
            // an empty paragraph after it.
            if (blocks.isEmpty() || !isParagraph(blocks.last())) blocks.append(typed(QStringLiteral("paragraph")));
            QJsonObject item = typed(QStringLiteral("listItem"));
            item.insert(QStringLiteral("content"), blocks);
            items.append(item);
            // Counting the item itself makes the total rise even for a note without paragraphs, so
            // the limit is sure to be reached.
            stage.count += 1;
            // Notes that refer to each other in a ring would go on forever.
            if (stage.count > mostBlocks) return Failure::tooLong;
        }
        content.append(orderedList(items));
    }
    // Covers documents without notes, which skip the check in the loop. Exactly mostBlocks is
    // still accepted.
    if (stage.count > mostBlocks) return Failure::tooLong;
    if (content.isEmpty()) content.append(typed(QStringLiteral("paragraph")));

    Converted result;
    result.doc = typed(QStringLiteral("doc"));
    result.doc.insert(QStringLiteral("attrs"), QJsonObject{{QStringLiteral("font"), QJsonValue()},
                                                          {QStringLiteral("smallText"), QJsonValue()},
                                                          {QStringLiteral("fullWidth"), QJsonValue()},
                                                          {QStringLiteral("locked"), QJsonValue()},
                                                          {QStringLiteral("cover"), QJsonValue()}});
    result.doc.insert(QStringLiteral("content"), content);
    result.omitted = stage.omitted;
    if (opened->headers) result.notKept.append(QStringLiteral("headers and footers"));
    if (opened->comments) result.notKept.append(QStringLiteral("comments"));
    if (opened->equations) result.notKept.append(QStringLiteral("equations"));
    if (opened->charts) result.notKept.append(QStringLiteral("charts and shapes"));
    result.tracked = opened->tracked;
    bool footnotes = false, endnotes = false;
    // Reports the kinds of note that were referred to, not those the file merely contains.
    for (const QString& key : stage.noteRefs) {
        footnotes = footnotes || key.startsWith(QLatin1String("footnote"));
        endnotes = endnotes || key.startsWith(QLatin1String("endnote"));
    }
    if (footnotes) result.notes.append(QStringLiteral("footnotes"));
    if (endnotes) result.notes.append(QStringLiteral("endnotes"));
    return result;
}

} // namespace corbelia::DocxEdit
