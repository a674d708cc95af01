#pragma once

#include <QLayout>
#include <QList>
#include <vector>

namespace corbelia {

// A row that sets its widgets side by side, each given a share of the free
// width (the width less the gaps) in proportion to its fraction, hung from
// the row's top; the row is as tall as its tallest widget. Widgets beyond
// the fractions get no width and are not placed; fractions beyond the
// widgets are ignored.
class FractionRow : public QLayout {
public:
    FractionRow(QList<double> fractions, double spacing, QWidget* parent = nullptr);
    ~FractionRow() override;

    // The widths of `count` widgets in a row `width` wide.
    static std::vector<double> widths(const QList<double>& fractions, double spacing, int count, double width);
    // The row's size for a proposed width; an open proposal (none) is 900 wide.
    QSizeF size(std::optional<double> width) const;
    static constexpr double openWidth = 900;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    QList<double> m_fractions;
    double m_spacing;
    std::vector<QLayoutItem*> m_items;
};

} // namespace corbelia
