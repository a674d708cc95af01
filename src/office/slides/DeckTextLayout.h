#pragma once

#include "office/slides/DeckTextStyle.h"

#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

namespace corbelia {

// The laid-out text of one text body: the visible lines and the bullets of
// its paragraphs, each with its left edge in the text area and its baseline
// from the top of the block, and the block's height. Lines share the typeset
// paragraph they come from; a layout is made and drawn on one thread.
class DeckTextLayout {
public:
    // What one run of a paragraph carries besides its font: the decorations
    // the line drawer paints itself.
    struct Span {
        int start = 0, length = 0;
        QFont font;
        DeckColor color{0, 0, 0, 1};
        double shift = 0; // points, positive raises
        std::optional<QString> underline;
        std::optional<QString> strike;
        std::optional<DeckColor> highlight;
        double kern = 0;
    };
    struct Paragraph;
    struct Line {
        std::shared_ptr<const Paragraph> paragraph;
        int index = 0;
        double x = 0;
        double baseline = 0;
        QString text() const;
        double width() const;
    };
    // One run's text with its span (start 0).
    struct RunString {
        QString text;
        Span span;
    };

    std::vector<Line> lines;
    std::vector<Line> bullets;
    double height = 0;

    static DeckTextLayout layOut(const DeckNode& body, const DeckParaStyle::Levels& levels, const DeckBodyStyle& style,
                                 const DeckTheme& theme, const DeckPalette& palette, int number, double width);
    static void draw(const DeckNode& body, const DeckParaStyle::Levels& levels, const DeckBodyStyle& style,
                     const DeckTheme& theme, const DeckPalette& palette, int number, QPainter& painter,
                     const QRectF& frame);
    static void drawLine(const Line& line, QPainter& painter, double x, double baseline);
    static RunString runString(const QString& text, const DeckRunStyle& run, const DeckTheme& theme,
                               const DeckParaStyle& paragraph, double fontScale);
    static QString bulletNumber(qint64 value, const QString& scheme);
    static bool isSymbolFont(const QString& name);
    // Whether some paragraph has a run or field with text: bodies without
    // one are not drawn at all.
    static bool hasText(const DeckNode& body);
    // The text area inside a frame for a body style: vertical kinds lay out
    // in the frame turned a quarter turn.
    static QRectF textArea(const QRectF& frame, const DeckBodyStyle& style);
};

} // namespace corbelia
