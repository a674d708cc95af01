#pragma once

#include "office/sheets/SheetData.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <optional>
#include <vector>

namespace corbelia {

class SheetPick;

// One page (at most 100 rows) of a sheet as a grid in a rounded panel that
// scrolls both ways: column letters pinned at the top, row numbers pinned
// at the left, one line of text per cell cut with an ellipsis. Widths are
// unit points, drawn at 1.1 times. With a pick, the pointer's cell, a
// clicked cell or row (its row number) and the grid's sideways offset go
// into it; the context menu and the copy key copy from it. Main thread only.
class SheetTable : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int pageRowCount = 100;
    static constexpr double drawScale = 1.1;

    // The rows of one page.
    static std::pair<qint64, qint64> pageRows(const SheetData& sheet, qint64 page);
    // 0 is A, 25 is Z, 26 is AA; a negative index gives the empty text.
    static QString columnLetter(qint64 index);
    static bool looksNumeric(const QString& text);
    // The row-number column, then one width per column, in unit points.
    // Any thread.
    static std::vector<double> naturalWidths(const SheetData& sheet, qint64 page);
    // The widths stretched to fill `available` when they are narrower.
    static std::vector<double> fitted(std::vector<double> widths, double available);
    // The column at x in a row's own coordinates (drawn points), none over
    // the row-number column, which sticks at the visible left edge once the
    // grid is scrolled by scrollX, and past the last column.
    static std::optional<qint64> column(double x, double scale, const std::vector<double>& widths, double scrollX);
    // The text shown as a cell's tooltip: only long texts of capped columns.
    static std::optional<QString> tooltip(const QString& text, double natural);

    SheetTable(const SheetData& sheet, qint64 page, std::vector<double> natural, SheetPick* pick = nullptr,
               QWidget* parent = nullptr);

    const std::vector<double>& widths() const { return m_widths; }
    // The cell at a point of the viewport: its absolute row and its column.
    std::optional<std::pair<qint64, std::optional<qint64>>> cellAt(QPointF point) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int, int) override;
    bool viewportEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void relayout();
    void hover(QPointF point);

    SheetData m_sheet;
    qint64 m_page;
    std::vector<double> m_natural;
    QPointer<SheetPick> m_pick;
    std::vector<double> m_widths; // fitted, unit points
    std::vector<double> m_rowTops; // drawn points below the header
    double m_contentWidth = 0;
    double m_contentHeight = 0;
};

} // namespace corbelia
