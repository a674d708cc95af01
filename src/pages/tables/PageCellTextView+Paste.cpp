// The cell editor's clipboard: the page's own formats out, and in the
// page's formats squeezed into what a cell holds, or a spreadsheet grid
// across cells.
#include "pages/tables/LiveTableView.h"

#include "pages/document/CellStyle.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PagePaste.h"
#include "pages/document/PageTable.h"
#include "pages/editor/PageTextView.h"
#include "pages/document/PageTextBridge.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

namespace {

// Moves text between a cell and the clipboard. Going out, the selection is written once for each
// writable type. Coming in, one type is chosen by the cell's own order of preference, and the data
// is then tried as a spreadsheet grid, as page content and last as plain text. Page content is
// loaded into a scratch document in the cell's kind and look, fitted to the line it lands in, and
// inserted at the caret.
const QStringList& paragraphKeys()
{
    static const QStringList keys{PageKey::block, PageKey::depth, PageKey::listStart};
    return keys;
}

// A missing kind, a value that is not text and an unknown name all count as plain, so doubtful
// input is treated as an ordinary paragraph.
bool isPlain(const Attributes& a)
{
    const auto it = a.constFind(PageKey::block);
    if (it == a.constEnd()) return true;
    const QString* kind = std::get_if<QString>(&it.value());
    return !kind || blockFromText(*kind).value_or(Block::p) == Block::p;
}

// The items of the page that holds the cell.
LibraryItems pageItems(const LiveTableView* grid)
{
    const PageTextView* page = grid ? grid->table().page.data() : nullptr;
    return page ? page->items() : LibraryItems();
}

// Gives 0 when the depth is missing or is stored as another type than qint64.
qint64 depthOf(const Attributes& a)
{
    const auto it = a.constFind(PageKey::depth);
    if (it == a.constEnd()) return 0;
    const qint64* depth = std::get_if<qint64>(&it.value());
    return depth ? *depth : 0;
}

} // namespace

const QStringList& PageCellTextView::writableTypes()
{
    static const QStringList types{PagePaste::pageFragmentType, PagePaste::htmlType, PagePaste::stringType};
    return types;
}

// The order is the preference, richest first, because preferredType takes the first type that
// fits. RTF is read but not written.
const QStringList& PageCellTextView::readableTypes()
{
    static const QStringList types{PagePaste::pageFragmentType, PagePaste::htmlType, PagePaste::rtfType,
                                   PagePaste::stringType};
    return types;
}

// Walks the cell's own list, not the offered one, so the order in which the source lists its types
// does not matter. An offer of plain text and HTML gives HTML. When allowed is set, a type must be
// in it as well.
std::optional<QString> PageCellTextView::preferredType(const QStringList& offered,
                                                       const std::optional<QStringList>& allowed)
{
    for (const QString& type : readableTypes())
        if (offered.contains(type) && (!allowed || allowed->contains(type))) return type;
    return std::nullopt;
}

// Qt takes ownership of the returned object. Without a selection it is empty, not null.
QMimeData* PageCellTextView::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    const QTextCursor c = textCursor();
    if (!c.hasSelection()) return data;
    const AttributedText text = PageTextBridge::text(*document());
    const LibraryItems items = pageItems(m_grid);
    for (const QString& type : writableTypes())
        PagePaste::writePageClipboard(text, c.selectionStart(), c.selectionEnd() - c.selectionStart(), items, *data,
                                      type);
    return data;
}

bool PageCellTextView::canInsertFromMimeData(const QMimeData* source) const
{
    return source && !isReadOnly() && preferredType(source->formats());
}

// Qt calls this for a paste and for a drop, so both follow the same path.
void PageCellTextView::insertFromMimeData(const QMimeData* source)
{
    if (!source) return;
    if (const std::optional<QString> type = preferredType(source->formats())) readCellPaste(*source, *type);
}

// The steps run from the most specific to the plainest. Once the data can be read as a page
// document, the result of inserting it is final, and plain text is not tried after it.
bool PageCellTextView::readCellPaste(const QMimeData& from, const QString& type)
{
    if (isReadOnly()) return false;
    // A page fragment is page text, never a grid, whatever tabs it holds.
    if (m_grid && !from.hasFormat(PagePaste::pageFragmentType) && from.hasText() && m_grid->pasteGrid(from.text()))
        return true;
    if (const std::optional<QJsonObject> doc = PagePaste::pastedCellDocument(from, type, pageItems(m_grid))) {
        const bool wholeLines = doc->value(PagePaste::wholeLinesKey).toBool(false);
        return insertCellNodes(CellStyle::cellNodes(doc->value(QStringLiteral("content")).toArray()), wholeLines);
    }
    if (!from.hasText() || from.text().isEmpty()) return false;
    textCursor().insertText(PagePaste::normalizedLineBreaks(from.text()));
    return true;
}

bool PageCellTextView::insertCellNodes(const QJsonArray& nodes, bool wholeLines)
{
    if (nodes.isEmpty() || !m_grid || slot < 0) return false;
    // The nodes as this cell's text, in its kind and look.
    QTextDocument made;
    CellStyle::load(made, nodes, m_grid->cells()[static_cast<size_t>(slot)].kind, m_grid->table().look(),
                    pageItems(m_grid));
    AttributedText text = PageTextBridge::text(made);
    // Closing line ends are stripped, or a pasted line would bring an empty paragraph with it. If
    // nothing is left, nothing is inserted and the result is false.
    while (!text.isEmpty() && (text.string().back() == u'\n' || text.string().back() == QChar::ParagraphSeparator))
        text = text.mid(0, text.length() - 1);
    if (text.isEmpty()) return false;

    QTextCursor s = textCursor();
    // The line at the start of the selection decides the kind, since that is where the pasted text
    // begins, whichever end the caret is on.
    const QTextBlock destination = document()->findBlock(s.selectionStart());
    const Attributes at = PageTextBridge::attributes(destination.blockFormat());
    if (!text.string().contains(u'\n')) {
        // One paragraph takes the kind of the line it lands in, unless a
        // whole list line fills an empty plain line.
        const Attributes own = text.attributes(0);
        // A length of 1 is the separator alone, so the line is empty. A whole bullet pasted there
        // stays a bullet; pasted into a heading that has text, it becomes part of the heading.
        const bool keepOwn = wholeLines && destination.length() == 1 && !s.hasSelection() && isPlain(at) &&
                             (!isPlain(own) || depthOf(own) != 0);
        if (!keepOwn)
            for (const QString& key : paragraphKeys()) {
                // A key the line lacks is removed from the pasted text, so that an old depth or
                // list start does not come along with it. Text of several paragraphs skips this
                // and keeps its own kinds.
                if (at.contains(key)) text.addAttribute(key, at.value(key), 0, text.length());
                else text.removeAttribute(key, 0, text.length());
            }
    }
    s.beginEditBlock();
    PageTextBridge::insert(s, text);
    s.endEditBlock();
    setTextCursor(s);
    return true;
}

} // namespace corbelia
