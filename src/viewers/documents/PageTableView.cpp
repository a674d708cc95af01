/*
 * Shows a page table as a widget whose height follows its width; laidOut serves both the measuring
 * and the view kept for painting.
 */
#include "viewers/documents/PageTableView.h"

#include <QPainter>
#include <cmath>

namespace corbelia {

PageTableView::PageTableView(std::vector<DocRow> rows, double s, QWidget* parent)
    : QWidget(parent), m_rows(std::move(rows)), m_s(s)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

DocBlockView PageTableView::laidOut(int width) const
{
    // A point each side for the panel's outer line.
    return DocBlockView::pageTable(m_rows, (width - 2) / m_s, m_s);
}

int PageTableView::heightForWidth(int width) const
{
    // Rounded up so the last line is not cut, plus the two outer points: 40.2 gives 43.
    return int(std::ceil(laidOut(width).height())) + 2;
}

QSize PageTableView::sizeHint() const
{
    // The floor keeps a very narrow widget from asking for an extremely tall hint.
    const int width = std::max(this->width(), 200);
    return {width, heightForWidth(width)};
}

void PageTableView::resizeEvent(QResizeEvent*)
{
    m_view = laidOut(width());
    updateGeometry();
}

void PageTableView::paintEvent(QPaintEvent*)
{
    // Covers a paint that comes before any resize.
    if (!m_view)
        m_view = laidOut(width());
    QPainter painter(this);
    m_view->paint(painter, QPointF(1, 1), {this, [this] { update(); }});
}

} // namespace corbelia
