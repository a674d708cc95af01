#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <memory>

class QPainter;

namespace corbelia {

// One line laid out as drawText lays out a line it does not wrap, drawn
// where and clipped as drawText(box, flags, text) draws it (`flags`: the
// horizontal, left or centred, and vertical alignments).
struct LaidLine {
    LaidLine(const QString& text, const QFont& font, Qt::LayoutDirection direction);
    void draw(QPainter& painter, const QRectF& box, int flags) const;

    std::unique_ptr<QTextLayout> layout;
    QTextLine line;
    double width = 0;   // the ink's natural width
    double advance = 0; // what the line advances
    double height = 0;
};

// One line of text drawn as QPainter::drawText(box, flags, text) draws it
// with the painter's font and pen, from a line laid out once: a frame draws
// the same texts on many cards, and drawText lays out and shapes each of
// them again. Kept per thread (a layout draws with caches of its own), by
// the text, the painter's font and its device's resolution. `flags` are the
// horizontal (left or centred) and vertical alignments; a text drawText
// would lay out otherwise (more than one line, tabs, any other flag, a
// right-to-left painter) is handed to drawText. Any thread.
void drawKeptLine(QPainter& painter, const QRectF& box, int flags, const QString& text);

// QFontMetricsF(font).elidedText(text, Qt::ElideRight, width), measured
// once per thread, font, text and width. Any thread.
QString keptElidedText(const QFont& font, const QString& text, double width);

// Whether no character of the text reads right to left, so that each place
// in its line lies further right than the places before it. Right-to-left
// text is placed by its own direction: left to drawText.
bool leftToRight(const QString& text);

// How many lines and cuts this thread has laid out so far (tests).
int keptLineLayouts();

} // namespace corbelia
