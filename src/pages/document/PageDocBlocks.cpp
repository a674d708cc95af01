/*
 * Converts page JSON into DocBlock values by walking the node tree recursively. docBlocks()
 * handles the block types and calls itself for nested content; tables go down through docRows(),
 * docRow() and docCell(), which returns to docBlocks() for what a cell holds. Text ends up in
 * docInlines(), which keeps what docInline() recognises. Lists are not nested in the result: their
 * items stand in one flat sequence and carry their depth. No state is shared between calls.
 */
#include "pages/document/PageDocBlocks.h"

#include "office/document/DocPicture.h"
#include "pages/document/PageJSON.h"

#include <cmath>

namespace corbelia::PageDocBlocks {

namespace {

// The children after the first, which the list code has already used for the item's own line;
// empty input stays empty.
QJsonArray rest(const QJsonArray& nodes) {
    QJsonArray out = nodes;
    if (!out.isEmpty()) out.removeFirst();
    return out;
}

// An integer value, else the fallback.
qint64 integer(const QJsonValue& v, qint64 fallback) {
    if (!v.isDouble()) return fallback;
    const double d = v.toDouble();
    // Fractions such as 2.5 give the fallback. The bound stays below 2^53, up to which a double
    // holds every whole number exactly, and makes the cast to qint64 defined.
    if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 9.0e15) return fallback;
    return qint64(d);
}

void append(std::vector<DocBlock>& to, std::vector<DocBlock> blocks) {
    to.insert(to.end(), std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
}

// Gives a paragraph block without inlines its zero-width space. Headings, list items and tasks
// pass their inlines on as they are.
std::vector<DocInline> orEmpty(std::vector<DocInline> inlines) {
    if (inlines.empty()) inlines.push_back(emptyInline());
    return inlines;
}

// The media type is the text between "data:" and the first semicolon. None, for a source that is
// no data URL or decodes to nothing, makes docBlocks() leave the image out.
std::optional<DocBlock> picture(const QJsonObject& attrs) {
    const QJsonValue v = attrs.value(QStringLiteral("src"));
    if (!v.isString()) return std::nullopt;
    const QString src = v.toString();
    if (!src.startsWith(u"data:") || !src.contains(u',') || !src.contains(u';')) return std::nullopt;
    const qsizetype comma = src.indexOf(u',');
    const QByteArray bytes = QByteArray::fromBase64(QStringView(src).mid(comma + 1).toLatin1());
    if (bytes.isEmpty()) return std::nullopt;
    const QString type = src.mid(5, src.indexOf(u';') - 5);
    auto shown = std::make_shared<const DocPicture>(bytes, type, std::nullopt);
    return DocBlock::paragraph(0, {DocInline::pictureInline(std::move(shown))});
}

} // namespace

DocInline emptyInline() {
    return DocInline::textInline(QString(QChar(0x200B)));
}

// `depth` is the list level given to items and tasks. It grows by one for what is nested inside an
// item and stays the same through quotes and unknown wrappers.
std::vector<DocBlock> docBlocks(const QJsonArray& nodes, qint64 depth) {
    std::vector<DocBlock> out;
    for (const QJsonValue& value : nodes) {
        const QJsonObject node = value.toObject();
        const QJsonArray content = PageJSON::content(node);
        const QJsonObject attrs = PageJSON::attrs(node);
        const QJsonValue typeValue = node.value(QStringLiteral("type"));
        const QString type = typeValue.toString();
        if (!typeValue.isString()) {
            if (!content.isEmpty()) append(out, docBlocks(content, depth));
        } else if (type == u"paragraph") {
            out.push_back(DocBlock::paragraph(0, orEmpty(docInlines(content))));
        } else if (type == u"heading") {
            // A missing or fractional level counts as 1, and a level of 9 becomes 6.
            const qint64 level = std::clamp<qint64>(integer(attrs.value(QStringLiteral("level")), 1), 1, 6);
            out.push_back(DocBlock::paragraph(level, docInlines(content)));
        } else if (type == u"bulletList" || type == u"orderedList") {
            const bool ordered = type == u"orderedList";
            const qint64 start = integer(attrs.value(QStringLiteral("start")), 1);
            for (qsizetype i = 0; i < content.size(); ++i) {
                const QJsonArray c = PageJSON::content(content[i].toObject());
                const QJsonObject first = c.isEmpty() ? QJsonObject() : c.first().toObject();
                // A leading paragraph becomes the item's own line and the other children follow
                // one level deeper. In an ordered list starting at 3, the second item gets number
                // 4; a list nested in it at depth 0 has its items at depth 1.
                if (!c.isEmpty() && first.value(QStringLiteral("type")).toString() == u"paragraph") {
                    out.push_back(DocBlock::item(ordered, depth, start + i, docInlines(PageJSON::content(first))));
                    append(out, docBlocks(rest(c), depth + 1));
                } else {
                    // Without a leading paragraph no item line is written, but the position still
                    // counts: the next item's number skips one.
                    append(out, docBlocks(c, depth + 1));
                }
            }
        } else if (type == u"taskList") {
            for (const QJsonValue& item : content) {
                const QJsonObject task = item.toObject();
                const QJsonValue checked = PageJSON::attrs(task).value(QStringLiteral("checked"));
                const QJsonArray c = PageJSON::content(task);
                std::vector<DocInline> inlines;
                // A task without children still gets its line, with no inlines, so its checkbox is
                // kept.
                if (!c.isEmpty()) inlines = docInlines(PageJSON::content(c.first().toObject()));
                // Anything but a boolean true leaves the task open, the text "true" included.
                out.push_back(DocBlock::task(checked.isBool() && checked.toBool(), depth, std::move(inlines)));
                append(out, docBlocks(rest(c), depth + 1));
            }
        } else if (type == u"blockquote") {
            // A quote holds its own list of blocks instead of being flattened into `out`.
            out.push_back(DocBlock::quote(docBlocks(content, depth)));
        } else if (type == u"codeBlock") {
            QString text;
            // The text pieces are joined without a separator, and their marks are ignored.
            for (const QJsonValue& piece : content)
                if (const QJsonValue t = piece.toObject().value(QStringLiteral("text")); t.isString()) text += t.toString();
            out.push_back(DocBlock::code(text));
        } else if (type == u"horizontalRule") {
            out.push_back(DocBlock::rule());
        } else if (type == u"table") {
            out.push_back(DocBlock::table(docRows(node)));
        } else if (type == u"image") {
            if (std::optional<DocBlock> shown = picture(attrs)) out.push_back(std::move(*shown));
        } else if (!content.isEmpty()) {
            // The children of an unknown block take its place at the same depth; an unknown block
            // without content leaves nothing.
            append(out, docBlocks(content, depth));
        }
    }
    return out;
}

std::vector<DocRow> docRows(const QJsonObject& table) {
    std::vector<DocRow> rows;
    qsizetype index = 0;
    for (const QJsonValue& value : PageJSON::content(table)) {
        const QJsonObject row = value.toObject();
        if (row.value(QStringLiteral("type")).toString() != u"tableRow") continue;
        // The index counts table rows alone, so a stray node ahead of the first row does not cost
        // that row its chance to be the header.
        rows.push_back(docRow(row, index++));
    }
    return rows;
}

DocRow docRow(const QJsonObject& row, qsizetype index) {
    DocRow out;
    bool allHeaders = true;
    for (const QJsonValue& value : PageJSON::content(row)) {
        const QJsonObject cell = value.toObject();
        if (cell.value(QStringLiteral("type")).toString() != u"tableHeader") allHeaders = false;
        out.cells.push_back(docCell(cell));
    }
    // Just the first row can be a header, and one ordinary cell rules it out. The check for cells
    // is needed because `allHeaders` is still true for a row without any.
    out.header = index == 0 && !out.cells.empty() && allHeaders;
    return out;
}

DocCell docCell(const QJsonObject& cell) {
    DocCell out;
    // List depth starts again at 0 inside each cell, however deep the table itself sits.
    out.blocks = docBlocks(PageJSON::content(cell), 0);
    // A cell without blocks gets one paragraph holding the zero-width space, so `blocks` is not
    // empty for whoever draws it.
    if (out.blocks.empty()) out.blocks.push_back(DocBlock::paragraph(0, {emptyInline()}));
    const QJsonObject attrs = PageJSON::attrs(cell);
    // A missing or fractional span counts as 1, and so does 0 or a negative one; large values stop
    // at maximumSpan.
    out.colSpan = std::clamp<qint64>(integer(attrs.value(QStringLiteral("colspan")), 1), 1, PageJSON::maximumSpan);
    out.rowSpan = std::clamp<qint64>(integer(attrs.value(QStringLiteral("rowspan")), 1), 1, PageJSON::maximumSpan);
    return out;
}

std::vector<DocInline> docInlines(const QJsonArray& nodes) {
    std::vector<DocInline> out;
    for (const QJsonValue& value : nodes)
        if (std::optional<DocInline> one = docInline(value.toObject())) out.push_back(std::move(*one));
    return out;
}

std::optional<DocInline> docInline(const QJsonObject& node) {
    const QString type = node.value(QStringLiteral("type")).toString();
    if (type == u"hardBreak") return DocInline::lineBreak();
    if (type != u"text") return std::nullopt;
    DocMarks marks;
    for (const QJsonValue& value : node.value(QStringLiteral("marks")).toArray()) {
        const QJsonObject mark = value.toObject();
        const QString kind = mark.value(QStringLiteral("type")).toString();
        if (kind == u"bold") marks.bold = true;
        else if (kind == u"italic") marks.italic = true;
        else if (kind == u"strike") marks.strike = true;
        else if (kind == u"code") marks.code = true;
        else if (kind == u"link") {
            const QJsonValue href = PageJSON::attrs(mark).value(QStringLiteral("href"));
            // With several link marks the last one decides, and one without a text href clears the
            // link set before it.
            marks.link = href.isString() ? std::optional<QString>(href.toString()) : std::nullopt;
        }
    }
    return DocInline::textInline(node.value(QStringLiteral("text")).toString(), marks);
}

} // namespace corbelia::PageDocBlocks
