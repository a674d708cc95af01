#pragma once

#include "sketch/Ink.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <optional>

class QPainter;

namespace corbelia {

// One pen stroke over a page. Its points and width are in the units of the
// view it was drawn in; `zoom` says how many of those make one unit of the
// page (picture pixels for a picture), so a stroke drawn zoomed in is finer
// on the page.
struct SketchStroke {
    QUuid id = QUuid::createUuid();
    QString pen = QStringLiteral("pen");
    QString color = QStringLiteral("#111111");
    double size = 6;
    double opacity = 1;
    double zoom = 1;
    QList<QList<double>> points; // [x, y] or [x, y, pressure]
    std::optional<Ink::Shape> shape;
    std::optional<bool> erase;   // true: clears what the strokes before it painted
    std::optional<int> page;     // none: page 0

    bool erases() const { return erase.value_or(false); }
    int onPage() const { return page.value_or(0); }
    bool operator==(const SketchStroke&) const = default;
};

// A text note on a page: its text begins at (x, y) in page units, y down
// from the page's top edge.
struct SketchNote {
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    int page = 0;
    double x = 0;
    double y = 0;
    double size = 16;
    QString color = QStringLiteral("#111111");
    QString text;

    bool isBlank() const { return text.trimmed().isEmpty(); }
    bool operator==(const SketchNote&) const = default;
};

// "#RRGGBB" (eight digits keep their last six) as an opaque colour; anything
// unreadable is black.
QColor sketchColor(const QString& hex);

// The text broken into lines no wider than `width`: paragraphs at line
// feeds (an empty one is an empty line), long words cut, spaces kept. A
// width of 0 or less leaves each paragraph one line.
QStringList noteLines(const QString& text, const QFont& font, double width);

// The font notes are drawn in, sized in pixels so that a unit of the page is
// the same on every device.
QFont noteFont(double size);

// A note's lines as glyph outlines in page units: the first baseline
// 0.99 × size below its anchor, the next every 1.25 × size, wrapped at
// `maxWidth`. `quarterTurns` turns the text about its anchor with the page
// as it is shown, so that it reads upright there. The same outlines are
// drawn on screen, into pictures and into PDFs.
QPainterPath notePath(const SketchNote& note, int quarterTurns, double maxWidth);
void drawNote(QPainter& painter, const SketchNote& note, int quarterTurns, double maxWidth);
// The room from a note's anchor to the edge of its page (of `pageSize`,
// unturned), the way its text runs on the page turned as shown.
double noteRoom(const SketchNote& note, const QSizeF& pageSize, int quarterTurns);

// Paints the marks of one page: the highlighter strokes multiplied onto
// what is beneath, the other strokes over them (each eraser clearing only
// marks of its own layer made before it), then the notes, upright on the
// page turned `quarterTurns` as shown. The painter's transform maps page
// units (of the unturned `pageSize`) to where they are drawn. `extra` is a
// stroke being drawn, with its live outline.
void paintMarks(QPainter& painter, const QList<SketchStroke>& strokes, const QList<SketchNote>& notes, int page,
                const QSizeF& pageSize, int quarterTurns = 0, const SketchStroke* extra = nullptr,
                Ink::Live* live = nullptr);

} // namespace corbelia
