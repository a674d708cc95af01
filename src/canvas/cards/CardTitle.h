#pragma once

#include "canvas/cards/TextPictures.h"
#include "interface/Fonts.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointF>
#include <QString>
#include <QTextLayout>
#include <optional>

class QPainter;

namespace corbelia {

struct LaidText;

// A text's paint in two steps: found (its picture looked up, as a paint
// looks it up) and then put down, so that the caller may first learn
// where the copy lands and set the painter's clip by it. Between the two
// only the clip may change, and no other text be looked up (that may
// move the pictures kept). Empty: puts nothing down.
class FoundText {
public:
    // The device pixels the picture's copy reaches, or none when the text
    // is drawn glyph by glyph.
    QRect reach() const;
    bool copied() const { return m_picture != nullptr; }
    void put(QPainter& painter) const;

private:
    friend struct FoundTexts;
    const LaidText* m_text = nullptr;
    const TextPictures::Picture* m_picture = nullptr; // none: drawn in `m_font`
    QPoint m_at;                                      // of the picture, on the device
    QPointF m_topLeft;
    double m_extra = 0;
    QColor m_color;
    std::optional<QFont> m_font; // only when drawn: a font made looks the application's up
};

// Text lines on cards with a fixed pitch: each line advances by the font's
// size × `lineHeight` (for a regular weight), with half the extra leading
// above the first line and below the last. Painted as vectors, so sharp at
// every zoom of the painter.
struct CardText {
    QString text;
    // Set by who makes the text. Not QFont(): that shares the application
    // font's data, through a lock, with every thread drawing a band.
    QFont font = interFont(13, 400);
    QColor color;
    double size = 13; // nominal size, points
    double lineHeight = 1.2;
    double tracking = 0;         // fraction of the size
    int lines = 1;               // at most; the last is cut with an ellipsis
    std::optional<double> extra; // leading added to a line, computed when absent
    bool wrap = true;            // false: lines are never wrapped (the box clips them)
    Qt::Alignment alignment = Qt::AlignLeft;
    // Colour runs over `text` (their foreground brush); text outside them
    // takes `color`. Only for text that is not wrapped or cut.
    QList<QTextLayout::FormatRange> colors;
    // Every digit takes the widest digit's room, so figures line up and a
    // count that changes does not shift its neighbours (not with colours).
    bool tabularDigits = false;
    // The opaque colour all of the text's box lies on when the caller knows
    // it (a card's own fill), else 0: the text is then put down as one
    // opaque copy rather than blended.
    QRgb ground = 0;

    static CardText line(const QString& text, const QFont& font, const QColor& color, double size, double lineHeight);
    // Measured on the main thread; in a band only looked up (a font not
    // measured yet is a miss).
    double extraLeading() const;
    double pitch() const;
    // The height the text takes in `width`.
    double height(double width) const;
    // Paints from `topLeft` in `width`; returns the height taken. In a band
    // of a picture drawn in bands a text is only looked up: one not laid
    // out yet is a miss (PaintBands::missed), nothing drawn and 0 taken.
    double paint(QPainter& painter, const QPointF& topLeft, double width) const;

    // The text as laid out in a width, looked up once for its height and
    // its paint (in a band, a miss as paint's). Good while the layouts are
    // not let go, in the paint it was asked in.
    class Laid {
    public:
        double height() const { return m_height; }

    private:
        friend struct CardText;
        const LaidText* m_text = nullptr; // none: empty, or a band's miss
        double m_height = 0;
    };
    Laid laidOut(double width) const;
    // What a card keeps of a text's layout from frame to frame, as
    // CardTitle::Kept does of a title: while the text and its numbers stay,
    // the next frame finds it there without a look-up, which hashes the
    // text and the font. Texts in colours are looked up. Written on the
    // main thread only; a band only reads it.
    class Kept {
    private:
        friend struct CardText;
        QString text;
        QFont font;
        double size = 0, tracking = 0, width = 0;
        int lines = 0, alignment = 0;
        bool wrap = true, tabular = false;
        const LaidText* laid = nullptr;
        quint64 round = 0; // the layouts' round it was found in
    };
    Laid laidOut(double width, Kept& kept) const;
    // Paints what `laid` holds of this text from `topLeft`.
    void paint(QPainter& painter, const QPointF& topLeft, const Laid& laid) const;
    // The same paint found now, to be put down later.
    FoundText find(QPainter& painter, const QPointF& topLeft, const Laid& laid) const;
};

// A card title that grows under far zoom: 10 ÷ the title zoom points, never
// more than three times its base, laid out in a room shrunk to match.
struct CardTitle {
    QString text;
    double base = 13;
    double room = 148;
    double zoom = 1; // the title zoom (the canvas's, else the card's)
    FontWeight weight = FontWeight::semibold;
    int lines = 1;
    QColor color;
    double leading = 1.2;
    double tracking = 0;
    QRgb ground = 0; // as CardText's

    struct Metrics {
        double size = 0; // the shown size
        bool enlarged = false;
        double width = 0; // the room in unenlarged points (a multiple of 4)
        bool fits = true; // every word fits that room
        int lines = 1;
    };
    Metrics metrics() const;
    // The text as laid out at the base size (before enlarging).
    CardText text_() const;

    // The title as laid out, found with one look-up by its text and
    // numbers (no font is hashed): a card reads its height and draws it
    // from the same look-up. Good while the title lives, in the paint it
    // was asked in. In a band a title not laid out yet is a miss
    // (PaintBands::missed): no height, nothing drawn.
    class Laid {
    public:
        double height() const;
        double paint(QPainter& painter, const QPointF& topLeft) const;

    private:
        friend struct CardTitle;
        double extra() const;
        const CardTitle* m_title = nullptr;
        const LaidText* m_text = nullptr; // none: empty, or a band's miss
        Metrics m_metrics;
    };
    Laid laidOut() const;

    // What a card keeps of its title's layout from frame to frame: while
    // the title stays the same the next frame finds it there, without a
    // look-up. Written on the main thread only; a band only reads it.
    class Kept {
    private:
        friend struct CardTitle;
        QString text;
        double base = 0, width = 0, tracking = 0;
        int weight = 0, lines = 0;
        const LaidText* laid = nullptr;
        quint64 round = 0; // the layouts' round it was found in
    };
    Laid laidOut(Kept& kept) const;
    double height() const;
    double paint(QPainter& painter, const QPointF& topLeft) const;

    static double widestWord(const QString& text, double size, FontWeight weight);
};

// The size of a rename field by the title zoom: min(max(low ÷ z ...)).
double renameFontSize(double titleZoom, double low, double high);

} // namespace corbelia
