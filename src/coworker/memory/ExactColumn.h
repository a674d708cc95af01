#pragma once

#include <QLayout>
#include <QMarginsF>
#include <QRectF>
#include <vector>

namespace corbelia {

// A view that paints itself and can stand at a position in fractions of a
// pixel: its widget covers the whole pixels around that place, and it
// draws inside `exactRect`, given in its own coordinates.
class ExactPlaced {
public:
    virtual ~ExactPlaced() = default;
    // The height it takes, its measures as drawn.
    virtual double exactHeight() const = 0;
    void setExactRect(const QRectF& rect) { m_exact = rect; }
    // Where to draw: the exact place, or all of `bounds` (the widget's
    // rectangle) while no exact column has placed it.
    QRectF exactRect(const QRect& bounds) const { return m_exact.isNull() ? QRectF(bounds) : m_exact; }

private:
    QRectF m_exact;
};

// A column of views stacked at their drawn measures: margins and gaps in
// fractions of a pixel, and the painted views among them (ExactPlaced)
// at their exact places, so that their backgrounds and text stand where
// the measures put them rather than where whole pixels round them to.
// Other widgets take the nearest whole pixels and their own height.
class ExactColumn : public QLayout {
public:
    explicit ExactColumn(QWidget* parent = nullptr);
    ~ExactColumn() override;
    void setMarginsF(const QMarginsF& margins);
    // `gap` lies between this view and the one above it.
    void addWidgetAfter(QWidget* widget, double gap);
    // The exact height of the content at a width (a widget that wraps
    // takes its height for that width).
    double exactHeight(double width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Vertical; }

private:
    struct Item {
        QLayoutItem* item;
        double gap;
    };
    // Lays the column out from `top` at `left` over `width`; with `apply`
    // the widgets are moved there. Gives the bottom.
    double place(double left, double top, double width, bool apply) const;

    std::vector<Item> m_items;
    QMarginsF m_margins;
};

} // namespace corbelia
