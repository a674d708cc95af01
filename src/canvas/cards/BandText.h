#pragma once

class QFont;
class QPainter;
class QPointF;
class QStaticText;

namespace corbelia {

// Draws a kept static text as QPainter::drawStaticText does. A static text
// lays itself out again for each transform, font and thread it is drawn
// with, into the data its copies share; bands of one picture draw the same
// kept texts at once on several threads, so in a band the text is drawn
// from a copy of its own, laid out there. The same glyphs at the same
// places, so the same pixels. Any thread.
void drawSharedStaticText(QPainter& painter, const QPointF& topLeft, const QStaticText& text);

// inkHeight, in a band only looked up: a font not measured yet is a miss
// (PaintBands::missed) and gives 0, as the frame is drawn again. Any thread.
double bandInkHeight(const QFont& font);

} // namespace corbelia
