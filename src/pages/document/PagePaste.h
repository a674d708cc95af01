#pragma once

#include "pages/document/AttributedText.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

class QMimeData;

namespace corbelia {

class ItemLookup;

// Copying page text to the clipboard and the rules by which pasted content
// becomes page text, apart from the text view: the page's own fragment
// format, the plain and HTML forms of a copy, the special pastes (links,
// Markdown-looking text), the documents of table cell pastes, and the merge
// of pasted paragraphs with the paragraph at the caret.
namespace PagePaste {

// The clipboard type of copied page text: a page document JSON string.
inline const QString pageFragmentType = QStringLiteral("app.corbelia.page-fragment");
// The top-level key of a fragment that covers whole lines.
inline const QString wholeLinesKey = QStringLiteral("corbelia.wholeLines");
inline const QString htmlType = QStringLiteral("text/html");
inline const QString rtfType = QStringLiteral("text/rtf");
inline const QString stringType = QStringLiteral("text/plain");
// What pages read from the clipboard, in order of preference.
const QStringList& readTypes();
// The paragraph keys, in the order they are taken over.
const QStringList& paragraphKeys();

// Writes the range of page text as the type, its mentions with what `items`
// knows of theirs; false for an empty range, one past the text, or a type
// pages do not write.
bool writePageClipboard(const AttributedText& text, qsizetype start, qsizetype length, const ItemLookup& items,
                        QMimeData& to, const QString& type);
// The plain text of a copy: chips as their labels, tables as their cells'
// text, code lines on lines of their own.
QString plainText(const AttributedText& text, qsizetype start, qsizetype length);
// A web or mail address pasted alone, which links a selection.
std::optional<QString> pastedLinkAddress(const QMimeData& from);
// Whether a line of the text starts like a Markdown list item, heading,
// quote, code fence or table row.
bool looksLikeMarkdown(const QString& text);
// Whether the range starts with a table, picture or embed, or a divider or
// kept node.
bool holdsObjectBlock(qsizetype start, qsizetype length, const AttributedText& text);
// "\r\n" and "\r" as "\n".
QString normalizedLineBreaks(const QString& text);
// The item id of a pasted item link ("corbelia://item/" and the id).
std::optional<QString> itemLinkID(const QString& text);
// What a table cell pastes as a document: the fragment, HTML or RTF of the
// type, else a link to an item of `items` (not in the Trash) as a mention,
// else Markdown-looking lines; none when the cell should paste the plain text
// itself.
std::optional<QJsonObject> pastedCellDocument(const QMimeData& from, const QString& type, const ItemLookup& items);

// Plain text pastes. The attributes for pasted text: the typing attributes
// without links, chips, attachments and kept nodes, with the caret
// paragraph's kind and depth (a divider or kept node counts as a plain
// paragraph).
Attributes plainTextAttributes(const Attributes& typing, const Attributes& caretParagraph);
// Text pasted into code stays in the one code paragraph, its lines joined by
// line separators.
AttributedText codePaste(const QString& text, const Attributes& attributes);
// Several lines of plain text as paragraphs: the first in the caret
// paragraph, later non-blank lines continuing a list or quote, else plain.
AttributedText pastedLines(const QString& text, const Attributes& typing, const Attributes& caretParagraph);
// The toast after a paste cut long tables; none when no table was cut.
std::optional<QString> longTableToastTitle(qint64 tables, qint64 rows);

// Where an insertion went: the range replaced and the length put there.
struct Insertion {
    qsizetype start = 0;
    qsizetype replaced = 0;
    qsizetype inserted = 0;
    qsizetype caret = 0;
};
// Merges pasted rich text into page text at a selection, by the paste rules
// (beside an object line, into the caret paragraph, continuing lists and
// quotes). `asText` pastes take the caret paragraph's keys; documents keep
// theirs where the rules allow. None when nothing was pasted. The text view
// asks first whether the range may change, then restyles and reports.
std::optional<Insertion> insertPasted(AttributedText& text, qsizetype selectionStart, qsizetype selectionLength,
                                      AttributedText pasted, bool asText, bool wholeLines);
// The page text always ends with a line break.
void ensureTrailingNewline(AttributedText& text);

} // namespace PagePaste

} // namespace corbelia
