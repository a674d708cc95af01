/*
 * Builds a locked, shortened copy of a page for preview. palettePagePreview parses the JSON, has
 * previewWindow choose the blocks near the query's first match, and renders the result;
 * previewWindow passes the blocks through previewTable, which shortens long tables by the same
 * search. Matching compares text put through searchableText and folded on both the page's side
 * and, for folding, the query's. What was left out is reported back through the bool references.
 */
#include "pages/document/PalettePagePreview.h"

#include "pages/document/PageDocument.h"
#include "pages/document/PageJSON.h"
#include "pages/document/PageSettings.h"
#include "platform/JSONWriter.h"

#include <algorithm>

namespace corbelia {

namespace {

// The numbers depend on each other. A match below windowMovesFrom must lie inside the first
// windowBlocks blocks, and windowLead must not exceed windowMovesFrom, or the start would turn
// negative. The row numbers follow the same pattern.
constexpr qsizetype windowBlocks = 60;
constexpr qsizetype windowLead = 4;
constexpr qsizetype windowMovesFrom = 40;
// A table of 14 rows would fit whole as its first row and 13 more, so 15 is the smallest that
// loses a row.
constexpr qsizetype longTableRows = 15;
constexpr qsizetype keptFurtherRows = 13;
constexpr qsizetype rowCutMovesFrom = 10;
constexpr qsizetype rowLead = 3;


QString trimmedQuery(const QString& query)
{
    // Inner spaces stay and must match as typed. A query of blanks becomes empty, finds nothing,
    // and leaves the window at the page's start.
    qsizetype start = 0, end = query.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(query[start])) ++start;
    while (end > start && blank(query[end - 1])) --end;
    return query.mid(start, end - start);
}

// The index of the first value whose searchable text holds the query.
std::optional<qsizetype> firstMatch(const QJsonArray& values, const QString& query)
{
    if (query.isEmpty()) return std::nullopt;
    const QString needle = folded(query);
    for (qsizetype i = 0; i < values.size(); ++i)
        if (folded(searchableText(values.at(i))).contains(needle)) return i;
    return std::nullopt;
}

bool isEmptyParagraph(const QJsonObject& block)
{
    if (PageJSON::type(block) != u"paragraph") return false;
    const QJsonValue content = block.value(QStringLiteral("content"));
    return content.isUndefined() || (content.isArray() && content.toArray().isEmpty());
}

} // namespace

QString folded(const QString& text)
{
    // Decomposing first splits "é" into "e" and a combining accent; the loop then drops the
    // accent, so "É" and "e" end up equal.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (!c.isMark()) out += c;
    return out.toCaseFolded();
}

QString searchableText(const QJsonValue& value)
{
    if (value.isArray()) {
        QString out;
        for (const QJsonValue& member : value.toArray()) out += searchableText(member);
        return out;
    }
    if (!value.isObject()) return {};
    const QJsonObject node = value.toObject();
    QString out = node.value(QStringLiteral("text")).toString();
    // The space keeps neighbouring nodes apart: cells "ab" and "cd" do not match "bc".
    out += u' ';
    const QJsonValue content = node.value(QStringLiteral("content"));
    if (content.isArray()) out += searchableText(content);
    return out;
}

bool spansRows(const QJsonObject& row)
{
    for (const QJsonValue& cell : PageJSON::content(row)) {
        const std::optional<qint64> span = PageJSON::integer(PageJSON::attrs(cell.toObject()).value(QStringLiteral("rowspan")));
        if (span && *span > 1) return true;
    }
    return false;
}

QJsonObject previewTable(const QJsonObject& block, const QString& query, bool& cut)
{
    const QJsonValue contentValue = block.value(QStringLiteral("content"));
    if (PageJSON::type(block) != u"table" || !PageJSON::isArrayOfObjects(contentValue)) return block;
    const QJsonArray rows = contentValue.toArray();
    if (rows.size() < longTableRows) return block;
    // A cell spanning several rows could reach into rows the cut drops, so such a table is kept
    // whole.
    for (const QJsonValue& row : rows)
        if (spansRows(row.toObject())) return block;
    // Row 0 is kept separately, so the further rows start at 1. With 20 rows and a match in row
    // 12, start is 9 and rows 0 and 9 to 19 are kept.
    qsizetype start = 1;
    if (const std::optional<qsizetype> match = firstMatch(rows, query); match && *match >= rowCutMovesFrom)
        start = *match - rowLead;
    QJsonArray kept{rows.first()};
    for (qsizetype r = start; r < std::min(rows.size(), start + keptFurtherRows); ++r) kept.append(rows.at(r));
    QJsonObject shortened = block;
    shortened.insert(QStringLiteral("content"), kept);
    // Set but never cleared here, because previewWindow shares one flag among its tables.
    cut = true;
    return shortened;
}

QJsonArray previewWindow(const QJsonArray& blocks, const QString& query, bool& partial)
{
    const QString q = trimmedQuery(query);
    qsizetype start = 0;
    if (const std::optional<qsizetype> match = firstMatch(blocks, q); match && *match >= windowMovesFrom)
        start = *match - windowLead;
    // With 100 blocks and a match at 50, the window runs from 46 to 99: near the end it is
    // shorter, not moved back.
    const qsizetype end = std::min(blocks.size(), start + windowBlocks);
    bool cut = false;
    QJsonArray window;
    for (qsizetype i = start; i < end; ++i) window.append(previewTable(blocks.at(i).toObject(), q, cut));
    partial = cut || start > 0 || end < blocks.size();
    return window;
}

std::optional<std::pair<PagePrepared, bool>> palettePagePreview(const QString& json, const QString& query)
{
    std::optional<QJsonObject> parsed = PageJSON::parseObject(json.toUtf8());
    if (!parsed) return std::nullopt;
    QJsonObject document = *parsed;
    const QJsonArray content = PageJSON::content(document);
    // all_of is true for an empty array, so a page without blocks gets no preview either.
    if (std::all_of(content.begin(), content.end(), [](const QJsonValue& b) { return isEmptyParagraph(b.toObject()); }))
        return std::nullopt;
    QJsonObject attrs = document.value(QStringLiteral("attrs")).toObject();
    attrs.insert(QStringLiteral("locked"), true);
    document.insert(QStringLiteral("attrs"), attrs);
    bool partial = false;
    document.insert(QStringLiteral("content"), previewWindow(content, query, partial));
    // The JSON and the rendered text both come from the shortened document, so this must follow
    // the inserts above.
    const std::optional<QString> written = JSONWriter::string(document);
    if (!written) return std::nullopt;
    const PageSettings settings(attrs);
    PageStyle::Look look;
    look.family = settings.font;
    look.small = settings.smallText;
    PagePrepared prepared;
    prepared.json = *written;
    prepared.text = PageDocument::attributedText(document, look, true, true);
    prepared.look = look;
    prepared.attrs = attrs;
    return std::pair{prepared, partial};
}

} // namespace corbelia
