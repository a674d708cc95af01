#pragma once

#include "viewers/SheetData.h"

#include <QAbstractScrollArea>
#include <vector>

namespace corbelia {

// One page (at most 100 rows) of a sheet as a grid in a rounded panel that
// scrolls both ways: column letters pinned at the top, row numbers pinned
// at the left, one line of text per cell cut with an ellipsis. Widths are
// unit points, drawn at 1.1 times. Main thread only.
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

    SheetTable(const SheetData& sheet, qint64 page, std::vector<double> natural, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int, int) override;

private:
    void relayout();
    double rowTop(qint64 index) const;

    SheetData m_sheet;
    qint64 m_page;
    std::vector<double> m_natural;
    std::vector<double> m_widths; // fitted, unit points
    std::vector<double> m_rowTops; // drawn points below the header
    double m_contentWidth = 0;
    double m_contentHeight = 0;
};

} // namespace corbelia
