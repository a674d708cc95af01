#pragma once

#include "pages/document/PageStyle.h"

class QPainter;
class QRectF;

namespace corbelia {

// The check box of a to-do line, open or ticked, as page text, table cells
// and the tick animation all draw it.
namespace CheckBoxMark {
void draw(QPainter& painter, const QRectF& box, bool done, const PageStyle::Palette& palette);
} // namespace CheckBoxMark

} // namespace corbelia
