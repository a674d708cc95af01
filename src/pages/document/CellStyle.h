#pragma once

#include "library/Block.h"
#include "pages/document/PageStyle.h"

#include <QFont>
#include <QJsonArray>
#include <optional>

class QTextDocument;

namespace corbelia {

class ItemLookup;

// The look of table cell text: a reduced page text (paragraphs, headings and
// simple lists with the inline marks of pages) in a smaller type than the
// page body. Pure functions of their inputs; main thread for documents.
namespace CellStyle {

// Stored in cell text under "corbelia.cellKind".
enum class Kind { body = 0, head = 1, label = 2 };
inline const QString kindKey = QStringLiteral("corbelia.cellKind");

struct Metrics {
    double size = 0;       // px
    double lineHeight = 0; // points
    double tracking = 0;   // fraction of the size
    bool heading = false;
};
struct Spacing {
    double pad = 0, top = 0, bottom = 0;
};

// factor x base size x 1.1: 4/3 for head cells, 10/7 otherwise; the base
// is 13 for the small look, else 14, less 1 for head cells.
double lineHeight(Kind kind, const PageStyle::Look& look);
Metrics metrics(Block block, Kind kind, const PageStyle::Look& look);
Spacing spacing(Block block);
double taskSpace(Block block, Kind kind, const PageStyle::Look& look);
QFont font(Kind kind, const PageStyle::Look& look, bool bold, bool italic, bool code, Block block);
QColor baseColour(Kind kind, const PageStyle::Look& look);

// Replaces the document's text by the cell content (block nodes) and styles
// it, its mentions as chips of the items as `items` knows them; the text
// always ends with one line feed.
void load(QTextDocument& document, const QJsonArray& content, Kind kind, const PageStyle::Look& look,
          const ItemLookup& items);
// Styles every paragraph for the kind and look (a pass, so spacing between
// paragraphs follows the previous one).
void restyle(QTextDocument& document, Kind kind, const PageStyle::Look& look);
// The cell's content as block nodes, its mentions with what `items` knows of theirs.
QJsonArray content(const QTextDocument& document, const ItemLookup& items);
// The text of content that is one plain line, or none.
std::optional<QString> singleLineText(const QJsonArray& content);
// Pasted page content squeezed into what a cell holds: paragraphs, headings
// and lists whose items hold one paragraph and nested lists; quotes give
// their content, code its lines as code text, tables a paragraph per row;
// rules, pictures and embeds are dropped, anything else gives its text.
QJsonArray cellNodes(const QJsonArray& from);

} // namespace CellStyle

} // namespace corbelia
