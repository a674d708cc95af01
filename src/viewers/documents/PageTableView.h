#pragma once

#include "office/document/DocBlock.h"
#include "viewers/documents/DocBlockView.h"
#include "viewers/documents/TablePlan.h"

#include <QWidget>
#include <optional>
#include <vector>

namespace corbelia {

// The padding a page-table cell gets in the plan: what its leading and
// trailing room add up to once drawn (a header cell past the first column
// and a cell at the last column carry a point of line beside them).
double pageCellPad(const TablePlan::Slot& slot, qint64 columns);

// A non-editable picture of a page's table block in the look of page
// tables, as wide as the widget and as tall as its rows need. Main thread
// only.
class PageTableView : public QWidget {
    Q_OBJECT
public:
    PageTableView(std::vector<DocRow> rows, double s, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The table laid out at a width in widget points.
    DocBlockView laidOut(int width) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    std::vector<DocRow> m_rows;
    double m_s;
    std::optional<DocBlockView> m_view;
};

} // namespace corbelia
