#pragma once

#include <QWidget>

namespace corbelia {

// The memory panel's words for an empty memory, wrapped on lines 22 high
// and kept 26.4 clear of the panel's sides, as drawn, in fractions of a
// pixel.
class MemoryEmptyNote : public QWidget {
    Q_OBJECT
public:
    explicit MemoryEmptyNote(QWidget* parent = nullptr);
    static QString text();
    static constexpr double lineHeight = 22, side = 26.4, top = 2.2, bottom = 24.2;
    // The boxes of the wrapped lines at a width, each `lineHeight` high.
    QList<QRectF> lineBoxes(double width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace corbelia
