#include "office/word/DocxReader.h"

#include "office/document/DocPicture.h"
#include "office/document/DocPlainText.h"

#include <QScopeGuard>

namespace corbelia::DocxReader {

namespace {

// One conversion into preview blocks: the note references met so far, in
// order, so the body's [n] marks and the closing notes list agree.
class Preview {
public:
    // With `letGo` the nodes' own list, each top-level node is let go once
    // it is converted.
    std::vector<DocBlock> blocks(const std::vector<DNode>& nodes, std::vector<DNode>* letGo = nullptr);
    std::vector<DocInline> inlines(const std::vector<DNode>& nodes, const DocMarks& marks);
    QStringList noteRefs;

private:
    struct Counter {
        bool ordered = false;
        qint64 count = 0;
    };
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

std::vector<DocBlock> Preview::blocks(const std::vector<DNode>& nodes, std::vector<DNode>* letGo)
{
    std::vector<DocBlock> out;
    std::vector<Counter> counters;
    std::vector<DocInline> loose;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const DNode& node = nodes[i];
        const auto release = qScopeGuard([&] {
            if (letGo) (*letGo)[i] = DNode();
        });
        if (node.kind == DNode::Kind::table) {
            flushInlines(loose, out);
            counters.clear();
            std::vector<DocRow> rows;
            for (const DNode& r : node.children) {
                if (r.kind != DNode::Kind::row) continue;
                DocRow row;
                row.header = r.header;
                for (const DNode& c : r.children) {
                    if (c.kind != DNode::Kind::cell) continue;
                    row.cells.push_back(DocCell{c.colSpan, c.rowSpan, blocks(c.children)});
                }
                rows.push_back(std::move(row));
            }
            out.push_back(DocBlock::table(std::move(rows)));
        } else if (node.kind == DNode::Kind::paragraph) {
            flushInlines(loose, out);
            if (!hasContent(node.children)) continue;
            std::vector<DocInline> content = tidyInlines(inlines(node.children, {}));
            const Kind kind = blockKind(node.styleId, node.styleName, node.numbering);
            if (kind.role != Kind::item) {
                counters.clear();
                out.push_back(DocBlock::paragraph(kind.level, std::move(content)));
                continue;
            }
            const auto depth = static_cast<size_t>(kind.level);
            if (counters.size() > depth + 1) counters.resize(depth + 1);
            while (counters.size() < depth) counters.push_back({false, 0});
            if (counters.size() == depth)
                counters.push_back({kind.ordered, 0});
            else if (counters[depth].ordered != kind.ordered)
                counters[depth] = {kind.ordered, 0};
            counters[depth].count += 1;
            out.push_back(DocBlock::item(kind.ordered, kind.level, counters[depth].count, std::move(content)));
        } else {
            std::vector<DocInline> more = inlines({node}, {});
            loose.insert(loose.end(), more.begin(), more.end());
        }
    }
    flushInlines(loose, out);
    return out;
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

std::vector<DocBlock> convert(const Opened& opened, std::vector<DNode>* letGo)
{
    Preview preview;
    std::vector<DocBlock> out = preview.blocks(opened.nodes, letGo);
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
    return out;
}

} // namespace

std::vector<DocBlock> blocks(const Opened& opened)
{
    return convert(opened, nullptr);
}

std::optional<std::vector<DocBlock>> blocks(const QString& path)
{
    std::optional<Opened> opened = open(path);
    if (!opened) return std::nullopt;
    // The document read is not kept: its nodes go as they become blocks,
    // so that the two are not held whole at once.
    return convert(*opened, &opened->nodes);
}

std::optional<std::vector<DocBlock>> firstBlocks(const QString& path, qsizetype characters)
{
    qsizetype shown = 0;
    std::optional<Opened> opened = open(path, [&](const std::vector<DNode>& added) {
        // A paragraph or table converted alone gives the blocks it gives in
        // the whole body, but with its note marks numbered from one, which
        // is never longer. Loose inline content joins the next paragraph's
        // blocks and is not counted. So the count never runs ahead of the
        // text, and the blocks read hold the same first `characters` as
        // all of them.
        for (const DNode& node : added) {
            if (node.kind != DNode::Kind::paragraph && node.kind != DNode::Kind::table) continue;
            Preview alone;
            shown += docPlainText(alone.blocks({node})).size();
        }
        return shown >= characters;
    });
    if (!opened) return std::nullopt;
    return convert(*opened, &opened->nodes);
}

} // namespace corbelia::DocxReader
