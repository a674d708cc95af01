#pragma once

#include "pages/document/CellStyle.h"

#include <QPointF>
#include <optional>

class QPainter;
class QTextBlock;
class QTextDocument;

namespace corbelia {

// What cell text draws beside its list paragraphs: bullets, numbers and
// check boxes, alike for the live editor and for cells the grid draws.
namespace CellMarkers {

// Draws the markers of the document's list paragraphs, the document's
// origin at `origin`.
void draw(QPainter& painter, const QTextDocument& document, const QPointF& origin, CellStyle::Kind kind,
          const PageStyle::Look& look);

// The number an ordered cell paragraph shows: the ordered items of its
// depth directly above counted on from the list start of the topmost one
// that has one.
qint64 itemNumber(const QTextBlock& item);

// The to-do paragraph whose check box lies under a point of the document
// (grown by 4 points), as its block number.
std::optional<int> checkBoxAt(const QTextDocument& document, const QPointF& at);
// Ticks or unticks the to-do paragraph of that block number.
void toggle(QTextDocument& document, int blockNumber);

} // namespace CellMarkers

} // namespace corbelia
