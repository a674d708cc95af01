#pragma once

#include <QColor>
#include <utility>

namespace corbelia {

// The text style handed down through the document renderer: size, line
// height, weight and colour of unmarked text, and the flags of the context
// the text sits in. The presets are made once and shared.
struct DocStyle {
    double size = 15;        // points
    double line = 1.7;       // line height as a multiple of size
    double weight = 0;       // a numeric font weight (AppKitWeight); bold runs are semibold
    QColor color{28, 28, 30};
    bool cell = false;       // inside a table cell
    bool markdown = false;   // text of a Markdown document
    bool editor = false;     // text of page tables
    bool quoted = false;
    bool operator==(const DocStyle&) const = default;

    static const DocStyle& body();
    static const DocStyle& tableCell();
    static const DocStyle& tableHead();
    static const DocStyle& pageCell();
    static const DocStyle& pageHead();
    // The style of a heading of that level derived from `base`, and its
    // letter-spacing as a fraction of the size; other levels give the base.
    static std::pair<DocStyle, double> heading(qint64 level, const DocStyle& base);
};

} // namespace corbelia
