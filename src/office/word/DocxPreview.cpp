#include "office/word/DocxReader.h"

#include "office/document/DocPicture.h"
#include "office/document/DocPlainText.h"

namespace corbelia::DocxReader {

namespace {

// One conversion into preview blocks: the note references met so far, in
// order, so the body's [n] marks and the closing notes list agree.
class Preview {
public:
    std::vector<DocBlock> blocks(const std::vector<DNode>& nodes);
    std::vector<DocInline> inlines(const std::vector<DNode>& nodes, const DocMarks& marks);
    QStringList noteRefs;
};

// The blocks of a list of nodes, made as the nodes are handed in one at a
// time: a list's item counters and its loose inline content carry from one
// node to the next, so the blocks come out as the whole list gives them.
class BlockMaker {
public:
    explicit BlockMaker(Preview& preview) : m_preview(preview) {}
    void add(const DNode& node);
    // The blocks made, the loose inline content last handed in among them.
    std::vector<DocBlock> finish();

private:
    struct Counter {
        bool ordered = false;
        qint64 count = 0;
    };
    Preview& m_preview;
    std::vector<DocBlock> m_out;
    std::vector<Counter> m_counters;
    std::vector<DocInline> m_loose;
};

bool hasContent(const std::vector<DNode>& nodes)
{
    for (const DNode& n : nodes) {
        switch (n.kind) {
        case DNode::Kind::text:
            if (!n.text.isEmpty()) return true;
            break;
        case DNode::Kind::picture:
        case DNode::Kind::noteRef:
        case DNode::Kind::checkbox:
        case DNode::Kind::tab:
        case DNode::Kind::lineBreak:
        case DNode::Kind::bookmark:
            return true;
        case DNode::Kind::run:
        case DNode::Kind::hyperlink:
            if (hasContent(n.children)) return true;
            break;
        default:
            break;
        }
    }
    return false;
}

struct Kind {
    enum { plain, heading, item } role = plain;
    qint64 level = 0;
    bool ordered = false;
};

Kind blockKind(const std::optional<QString>& styleId, const std::optional<QString>& styleName,
               const std::optional<NumLevel>& numbering)
{
    const QString id = styleId.value_or(QString()).toUpper();
    const QString name = styleName.value_or(QString()).toUpper();
    for (int n = 1; n <= 6; ++n)
        if ((styleId && id == QStringLiteral("HEADING") + QString::number(n)) ||
            (styleName && name == QStringLiteral("HEADING ") + QString::number(n)))
            return {Kind::heading, n, false};
    if ((styleId && id == u"HEADING") || (styleName && name == u"HEADING")) return {Kind::heading, 1, false};
    static const QStringList notes = {"FOOTNOTE TEXT", "ENDNOTE TEXT", "ANNOTATION TEXT", "FOOTNOTE", "ENDNOTE"};
    if (styleName && notes.contains(name)) return {};
    if (numbering && numbering->level < 5) return {Kind::item, numbering->level, numbering->ordered};
    return {};
}

void flushInlines(std::vector<DocInline>& loose, std::vector<DocBlock>& into)
{
    bool any = false;
    for (const DocInline& i : loose)
        if (i.kind != DocInline::Kind::text || !i.text.isEmpty()) any = true;
    if (any) into.push_back(DocBlock::paragraph(0, loose));
    loose.clear();
}

std::vector<DocBlock> Preview::blocks(const std::vector<DNode>& nodes)
{
    BlockMaker maker(*this);
    for (const DNode& node : nodes) maker.add(node);
    return maker.finish();
}

void BlockMaker::add(const DNode& node)
{
    if (node.kind == DNode::Kind::table) {
        flushInlines(m_loose, m_out);
        m_counters.clear();
        std::vector<DocRow> rows;
        for (const DNode& r : node.children) {
            if (r.kind != DNode::Kind::row) continue;
            DocRow row;
            row.header = r.header;
            for (const DNode& c : r.children) {
                if (c.kind != DNode::Kind::cell) continue;
                row.cells.push_back(DocCell{c.colSpan, c.rowSpan, m_preview.blocks(c.children)});
            }
            rows.push_back(std::move(row));
        }
        m_out.push_back(DocBlock::table(std::move(rows)));
    } else if (node.kind == DNode::Kind::paragraph) {
        flushInlines(m_loose, m_out);
        if (!hasContent(node.children)) return;
        std::vector<DocInline> content = tidyInlines(m_preview.inlines(node.children, {}));
        const Kind kind = blockKind(node.styleId, node.styleName, node.numbering);
        if (kind.role != Kind::item) {
            m_counters.clear();
            m_out.push_back(DocBlock::paragraph(kind.level, std::move(content)));
            return;
        }
        const auto depth = static_cast<size_t>(kind.level);
        if (m_counters.size() > depth + 1) m_counters.resize(depth + 1);
        while (m_counters.size() < depth) m_counters.push_back({false, 0});
        if (m_counters.size() == depth)
            m_counters.push_back({kind.ordered, 0});
        else if (m_counters[depth].ordered != kind.ordered)
            m_counters[depth] = {kind.ordered, 0};
        m_counters[depth].count += 1;
        m_out.push_back(DocBlock::item(kind.ordered, kind.level, m_counters[depth].count, std::move(content)));
    } else {
        std::vector<DocInline> more = m_preview.inlines({node}, {});
        m_loose.insert(m_loose.end(), more.begin(), more.end());
    }
}

std::vector<DocBlock> BlockMaker::finish()
{
    flushInlines(m_loose, m_out);
    return std::move(m_out);
}

std::vector<DocInline> Preview::inlines(const std::vector<DNode>& nodes, const DocMarks& marks)
{
    std::vector<DocInline> out;
    auto append = [&out](std::vector<DocInline> more) { out.insert(out.end(), more.begin(), more.end()); };
    for (const DNode& node : nodes) {
        switch (node.kind) {
        case DNode::Kind::paragraph:
            append(inlines(node.children, marks));
            break;
        case DNode::Kind::run: {
            DocMarks m = marks;
            if (node.props.bold || node.props.styleName.value_or(QString()).toUpper() == u"STRONG") m.bold = true;
            if (node.props.italic) m.italic = true;
            if (node.props.strike) m.strike = true;
            if (node.props.vertical == QStringLiteral("superscript")) m.sup = true;
            if (node.props.vertical == QStringLiteral("subscript")) m.sub = true;
            append(inlines(node.children, m));
            break;
        }
        case DNode::Kind::text:
            out.push_back(DocInline::textInline(node.text, marks));
            break;
        case DNode::Kind::hyperlink: {
            DocMarks m = marks;
            m.link = node.target;
            append(inlines(node.children, m));
            break;
        }
        case DNode::Kind::picture:
            out.push_back(DocInline::pictureInline(node.picture));
            break;
        case DNode::Kind::checkbox:
            out.push_back(DocInline::checkbox(node.checked));
            break;
        case DNode::Kind::tab:
            out.push_back(DocInline::textInline(QStringLiteral("\t"), marks));
            break;
        case DNode::Kind::lineBreak:
            out.push_back(DocInline::lineBreak());
            break;
        case DNode::Kind::noteRef: {
            noteRefs.append(node.text);
            DocMarks m = marks;
            m.sup = true;
            m.link = QStringLiteral("#");
            out.push_back(DocInline::textInline(QLatin1Char('[') + QString::number(noteRefs.size()) + QLatin1Char(']'), m));
            break;
        }
        default:
            break;
        }
    }
    return out;
}

} // namespace

namespace {

// The notes list that follows the body's blocks: one item for each note the
// body referred to, in the order of its marks.
void appendNotes(Preview& preview, const Opened& opened, std::vector<DocBlock>& out)
{
    // Notes may themselves hold references; those numbers run on but their
    // notes are not listed again.
    const QStringList refs = preview.noteRefs;
    for (qsizetype n = 0; n < refs.size(); ++n) {
        std::vector<DocInline> gathered;
        const auto note = opened.notes.constFind(refs.at(n));
        if (note != opened.notes.cend()) {
            for (const DNode& node : *note) {
                if (node.kind != DNode::Kind::paragraph || !hasContent(node.children)) continue;
                std::vector<DocInline> more = tidyInlines(preview.inlines(node.children, {}));
                if (!gathered.empty() && !more.empty()) gathered.push_back(DocInline::lineBreak());
                gathered.insert(gathered.end(), more.begin(), more.end());
            }
        }
        gathered.push_back(DocInline::textInline(QStringLiteral(" ")));
        DocMarks back;
        back.link = QStringLiteral("#");
        gathered.push_back(DocInline::textInline(QString(QChar(0x2191)), back));
        out.push_back(DocBlock::item(true, 0, n + 1, tidyInlines(gathered)));
    }
}

std::vector<DocBlock> convert(const Opened& opened)
{
    Preview preview;
    std::vector<DocBlock> out = preview.blocks(opened.nodes);
    appendNotes(preview, opened, out);
    return out;
}

// The blocks of the file, made as its body is read: each body element's
// nodes become blocks and go at once, so that the body's nodes are never
// held whole, nor beside its blocks (a body of a million empty paragraphs
// holds nothing while it is read up to its budget). With `characters`, the
// reading stops once the body read holds that many of plain text.
std::optional<std::vector<DocBlock>> readBlocks(const QString& path, std::optional<qsizetype> characters)
{
    Preview preview;
    BlockMaker maker(preview);
    qsizetype shown = 0;
    std::optional<Opened> opened = open(path, [&](std::vector<DNode>& added) {
        for (const DNode& node : added) {
            // A paragraph or table converted alone gives the blocks it gives
            // in the whole body, but with its note marks numbered from one,
            // which is never longer. Loose inline content joins the next
            // paragraph's blocks and is not counted. So the count never runs
            // ahead of the text, and the blocks read hold the same first
            // `characters` as all of them.
            if (characters && (node.kind == DNode::Kind::paragraph || node.kind == DNode::Kind::table)) {
                Preview alone;
                shown += docPlainText(alone.blocks({node})).size();
            }
            maker.add(node);
        }
        added.clear();
        return characters && shown >= *characters;
    });
    if (!opened) return std::nullopt;
    std::vector<DocBlock> out = maker.finish();
    appendNotes(preview, *opened, out);
    return out;
}

} // namespace

std::vector<DocBlock> blocks(const Opened& opened)
{
    return convert(opened);
}

std::optional<std::vector<DocBlock>> blocks(const QString& path)
{
    return readBlocks(path, std::nullopt);
}

std::optional<std::vector<DocBlock>> firstBlocks(const QString& path, qsizetype characters)
{
    return readBlocks(path, characters);
}

} // namespace corbelia::DocxReader
