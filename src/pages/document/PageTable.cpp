/*
 * Keeps one table block in memory between reading its JSON node and writing it back. Reading
 * splits the node into rows of cells and the table's other keys, and writing joins them again,
 * reusing row output cached in m_written. An edit changes m_rows, drops the affected cache
 * entries, marks the table edited, updates the grid if one has been made, and then calls changed.
 * Code that alters m_rows has to call forgetWritten, or old row output would be written.
 */
#include "pages/document/PageTable.h"
#include "pages/document/PageJSON.h"

#include "platform/ProbeTotals.h"

#include <QJsonValue>
#include <cmath>
#include <QLoggingCategory>
#include <QRegularExpression>

#include "platform/JSONWriter.h"

namespace corbelia {

namespace {

Q_LOGGING_CATEGORY(tableLog, "corbelia.pages.table")

const QString typeKey = QStringLiteral("type");
const QString contentKey = QStringLiteral("content");
const QString attrsKey = QStringLiteral("attrs");

// Width and alignment are written as explicit JSON nulls instead of being left out.
QJsonObject blankAttrs()
{
    return QJsonObject{{QStringLiteral("colspan"), 1},
                       {QStringLiteral("rowspan"), 1},
                       {QStringLiteral("colwidth"), QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("align"), QJsonValue(QJsonValue::Null)}};
}

QJsonObject paragraph()
{
    return QJsonObject{{typeKey, QStringLiteral("paragraph")}};
}

// The elements of an array value that are objects; anything else reads as empty.
std::vector<QJsonObject> objectsOf(const QJsonValue& value)
{
    std::vector<QJsonObject> out;
    if (!value.isArray()) return out;
    for (const QJsonValue& element : value.toArray())
        if (element.isObject()) out.push_back(element.toObject());
    return out;
}

bool isList(const QString& type)
{
    return type == u"bulletList" || type == u"orderedList" || type == u"taskList";
}

} // namespace

// A field of the wrong kind leaves the default standing: the type stays tableCell, and attrs stays
// unset so that node() omits the key. Content elements that are not objects are passed over.
PageTable::Cell::Cell(const QJsonObject& json)
{
    for (const QJsonObject& block : objectsOf(json.value(contentKey))) content.append(block);
    const QJsonValue t = json.value(typeKey);
    if (t.isString()) type = t.toString();
    const QJsonValue a = json.value(attrsKey);
    if (a.isObject()) attrs = a.toObject();
    // Keeps the rule that a cell which has been read holds at least one block.
    if (content.isEmpty()) content.append(paragraph());
}

PageTable::Cell PageTable::Cell::blank(const QString& type)
{
    Cell cell;
    cell.type = type;
    cell.attrs = blankAttrs();
    cell.content = QJsonArray{paragraph()};
    return cell;
}

int PageTable::Cell::span(const QString& key) const
{
    if (!attrs) return 1;
    const QJsonValue v = attrs->value(key);
    // A missing key reads as undefined and ends here too, as does a number stored as text.
    if (!v.isDouble()) return 1;
    const double d = v.toDouble();
    // Only whole numbers are spans; 2.5 reads as 1.
    if (d != std::floor(d) || d < 1) return 1;
    // The cap is applied while the value is still a double, because converting one beyond the
    // range of int is undefined.
    return static_cast<int>(std::min<double>(d, PageJSON::maximumSpan));
}

QJsonObject PageTable::Cell::node() const
{
    QJsonObject out{{typeKey, type}, {contentKey, content}};
    if (attrs) out.insert(attrsKey, *attrs);
    return out;
}

PageTable::PageTable(const QJsonObject& node)
{
    m_extra = node;
    // What remains are the table's own keys. With content gone, json() can append its own without
    // writing the key twice.
    m_extra.remove(contentKey);
    for (const QJsonObject& child : objectsOf(node.value(contentKey))) {
        const QJsonValue t = child.value(typeKey);
        if (!t.isString() || t.toString() != u"tableRow") {
            // Children that are no rows are counted, not kept. For a row, an object of another
            // type and a number, this loop counts one and the loop below counts the number, giving
            // 2.
            ++m_dropped;
            continue;
        }
        std::vector<Cell> cells;
        for (const QJsonObject& cell : objectsOf(child.value(contentKey))) cells.emplace_back(cell);
        m_rows.push_back(std::move(cells));
    }
    // A non-object child is no row either.
    if (node.value(contentKey).isArray())
        for (const QJsonValue& v : node.value(contentKey).toArray())
            if (!v.isObject()) ++m_dropped;
}

PageTable::~PageTable()
{
    // Runs before the members are destroyed, so a grid that reads the table during tearDown still
    // finds it whole.
    dropView();
}

// An item passes when it is empty, or when it starts with a paragraph and continues with nothing
// but text lists. A paragraph followed by a bulletList passes; one followed by a heading doesn't.
bool PageTable::isTextItem(const QJsonObject& item)
{
    const std::vector<QJsonObject> children = objectsOf(item.value(contentKey));
    if (children.empty()) return true;
    if (children.front().value(typeKey).toString() != u"paragraph") return false;
    for (size_t i = 1; i < children.size(); ++i) {
        if (!isList(children[i].value(typeKey).toString())) return false;
        if (!isTextBlock(children[i])) return false;
    }
    return true;
}

// Works in turn with isTextItem down through nested lists. Paragraphs and headings end the
// descent, and their inline content is not looked at.
bool PageTable::isTextBlock(const QJsonObject& block)
{
    const QJsonValue t = block.value(typeKey);
    if (!t.isString()) return false;
    const QString type = t.toString();
    if (type == u"paragraph" || type == u"heading") return true;
    if (!isList(type)) return false;
    for (const QJsonObject& item : objectsOf(block.value(contentKey)))
        if (!isTextItem(item)) return false;
    return true;
}

QJsonObject PageTable::node()
{
    QJsonObject out = m_extra;
    QJsonArray content;
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r) content.append(rowNode(r));
    out.insert(contentKey, content);
    return out;
}

QJsonObject PageTable::rowNode(int row)
{
    if (const auto it = m_written.find(row); it != m_written.end()) return it->second.node;
    QJsonArray cells;
    for (const Cell& cell : m_rows.at(static_cast<size_t>(row))) cells.append(cell.node());
    QJsonObject built{{typeKey, QStringLiteral("tableRow")}, {contentKey, cells}};
    // The text is left empty here and filled in by rowJSON when it is asked for.
    m_written[row] = Written{built, std::nullopt};
    return built;
}

std::optional<QString> PageTable::rowJSON(int row)
{
    if (const auto it = m_written.find(row); it != m_written.end() && it->second.json) return it->second.json;
    // rowNode makes sure that m_written has an entry for the row, so the text below is stored
    // beside its node. A failed conversion is not stored and is tried again on the next call.
    const QJsonObject built = rowNode(row);
    std::optional<QString> text = JSONWriter::string(built);
    if (text) m_written[row].json = text;
    return text;
}

std::optional<QString> PageTable::head()
{
    // The outer optional tells whether the conversion was tried, the inner one whether it worked,
    // so a failure is remembered as well. forgetWritten leaves this value alone.
    if (!m_head) m_head = JSONWriter::string(m_extra);
    return *m_head;
}

std::optional<QString> PageTable::json()
{
    QStringList rows;
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r) {
        std::optional<QString> text = rowJSON(r);
        if (!text) return std::nullopt;
        rows.append(*text);
    }
    const std::optional<QString> own = head();
    // The rows are spliced in before the closing brace, so the text has to be a plain object in
    // braces.
    if (!own || !own->startsWith(u'{') || !own->endsWith(u'}')) return std::nullopt;
    QString out = own->left(own->size() - 1);
    // {"type":"table"} loses its brace, gains a comma and becomes
    // {"type":"table","content":[...]}. An empty object must not get the comma.
    if (*own != u"{}") out += u',';
    out += QStringLiteral("\"content\":[");
    out += rows.join(u',');
    out += QStringLiteral("]}");
    return out;
}

void PageTable::forgetWritten()
{
    // While setCell names its row, the other rows keep their cached output. Otherwise everything
    // goes, since rows may have moved to other indexes.
    if (m_changingRow) m_written.erase(*m_changingRow);
    else m_written.clear();
}

// Replaces one cell's blocks; an index out of range is ignored, and an empty array becomes one
// empty paragraph.
void PageTable::setCell(int row, int index, const QJsonArray& blocks, bool fromEditor)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    std::vector<Cell>& cells = m_rows[static_cast<size_t>(row)];
    if (index < 0 || index >= static_cast<int>(cells.size())) return;
    m_changingRow = row;
    cells[static_cast<size_t>(index)].content = blocks.isEmpty() ? QJsonArray{paragraph()} : blocks;
    forgetWritten();
    // Left set, it would make a later structure change clear this one row and keep stale entries
    // for the rest.
    m_changingRow.reset();
    // Tested before m_edited is set, so the warning comes with the first edit and is not repeated.
    if (!m_edited && m_dropped > 0)
        qCWarning(tableLog) << "a table holding" << m_dropped
                            << "children that are no rows is written without them after an edit";
    m_edited = true;
    TableGrid* grid = m_made.get();
    // For an edit typed in the grid, the grid is told of that one cell and reports whether the
    // height changed. For other edits the whole grid is laid out again and the height is taken as
    // possibly changed.
    if (fromEditor && grid) {
        bool grew = false;
        {
            // The inner block ends this span before the next one starts, so the two don't overlap.
            const ProbeTotals::Span span(QStringLiteral("cellChanged"));
            grew = grid->cellContentChanged(cells[static_cast<size_t>(index)].id);
        }
        const ProbeTotals::Span span(QStringLiteral("tableChanged"));
        changed(grew);
    } else {
        if (grid) grid->relayout();
        changed(true);
    }
}

void PageTable::didChangeStructure()
{
    // During a batch nothing is marked, rebuilt or reported, so whoever sets batching has to call
    // this again after clearing it.
    if (batching) return;
    if (!m_edited && m_dropped > 0)
        qCWarning(tableLog) << "a table holding" << m_dropped
                            << "children that are no rows is written without them after an edit";
    m_edited = true;
    // The grid is rebuilt before changed runs, so a listener meets it in its new shape.
    if (m_made) m_made->rebuild();
    changed(true);
}

void PageTable::setEditable(bool editable)
{
    m_editable = editable;
    if (m_made) m_made->setEditable(editable);
}

void PageTable::setLook(const PageStyle::Look& look)
{
    // Compared before the old look is overwritten; setting an equal look restyles nothing.
    const bool differs = !(look == m_look);
    m_look = look;
    if (differs && m_made) m_made->restyleCells();
}

TableGrid* PageTable::view()
{
    if (!m_made && gridMaker()) m_made = gridMaker()(*this);
    return m_made.get();
}

void PageTable::dropView()
{
    if (!m_made) return;
    // m_made is already null while tearDown runs, so a nested dropView returns at once and
    // madeView() answers null.
    std::unique_ptr<TableGrid> gone = std::move(m_made);
    gone->tearDown();
}

// Returned by reference so that the maker can be assigned through it. The local static is created
// on the first call, whichever source file makes that call.
std::function<std::unique_ptr<TableGrid>(PageTable&)>& PageTable::gridMaker()
{
    static std::function<std::unique_ptr<TableGrid>(PageTable&)> maker;
    return maker;
}

QJsonObject PageTable::tableNode(int rows, int columns)
{
    QJsonArray content{newRow(QStringLiteral("tableHeader"), columns)};
    // One header row and at least one body row: 3 rows give 1 and 2, while 0 or 1 still give 1 and
    // 1.
    for (int r = 0; r < std::max(rows, 2) - 1; ++r) content.append(newRow(QStringLiteral("tableCell"), columns));
    return QJsonObject{{typeKey, QStringLiteral("table")}, {contentKey, content}};
}

QJsonObject PageTable::newRow(const QString& type, int columns)
{
    QJsonArray cells;
    for (int c = 0; c < columns; ++c) cells.append(newCell(type));
    return QJsonObject{{typeKey, QStringLiteral("tableRow")}, {contentKey, cells}};
}

QJsonObject PageTable::newCell(const QString& type)
{
    return QJsonObject{{typeKey, type}, {attrsKey, blankAttrs()}, {contentKey, QJsonArray{paragraph()}}};
}

std::optional<QString> firstMatch(const QRegularExpression& pattern, const QString& text)
{
    if (!pattern.isValid()) return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    // A pattern that matches without consuming text yields an empty string, which is distinct from
    // no match.
    return match.captured(0);
}

} // namespace corbelia
