#pragma once

#include "office/slides/DeckSlide.h"

#include <QRectF>

#include <memory>
#include <vector>

class QPainter;

namespace corbelia {

// One DrawingML table of a slide, made for one draw: its grid, its rows
// grown to fit their text, its cells with their spans, and the parts of its
// table style that apply to each cell; cells are painted in three passes
// (fills, borders, text).
class DeckTable {
public:
    struct Region {
        int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
        const DeckNode* style = nullptr; // "a:wholeTbl", "a:band1H", ...
    };
    struct Cell {
        int r = 0, c = 0, rs = 1, cs = 1;
        const DeckNode* node = nullptr; // "a:tc"
    };
    // The table's grid as it will be drawn.
    struct Grid {
        std::vector<double> xs, ys; // column and row edges
        std::vector<Cell> cells;
        std::vector<Region> regions;
        QRectF rect(const Cell& cell) const;
    };

    DeckTable(const DeckSlide& slide, const DeckNode& table, QString part)
        : m_slide(slide), m_table(table), m_part(std::move(part)) {}

    void draw(QPainter& painter, const QRectF& frame, const DeckSlide::Placement& placement) const;
    // Columns, grown rows and cells at a frame's top-left corner; empty when
    // nothing would be drawn.
    Grid layOut(const QRectF& frame, const DeckSlide::Placement& placement) const;

    std::shared_ptr<const DeckNode> style(const QString& id) const;
    static std::shared_ptr<const DeckNode> builtInStyle(const QString& id);
    static std::vector<const Region*> regions(int row, int col, const std::vector<Region>& all);
    DeckParaStyle::Levels textLevels(const DeckNode& cell, const std::vector<const Region*>& regions) const;
    static DeckBodyStyle cellBody(const DeckNode& cell);
    static QString lineXML(int width, const QString& scheme);
    static QString fillXML(const QString& color);

    // The resolved fill and the four edge lines (left, right, top, bottom)
    // of one cell; for tests and the passes alike.
    std::optional<DeckFill> cellFill(const Cell& cell, const std::vector<Region>& all) const;
    std::optional<DeckLine> edgeLine(const Cell& cell, int edge, const std::vector<Region>& all) const;

private:
    std::vector<Region> regionList(const DeckNode* style, int rows, int cols) const;

    const DeckSlide& m_slide;
    const DeckNode& m_table;
    QString m_part;
};

} // namespace corbelia
