#pragma once

#include <QWidget>

namespace corbelia {

// Shows the picture sheet of the sheets hub: one picture large over the
// window on a backdrop whose click closes it.
class SheetLayer : public QWidget {
    Q_OBJECT
public:
    explicit SheetLayer(QWidget* parent);
    // The sheet's size for a picture of `natural` pixels in a layer of `layer`.
    static QSizeF sheetSize(const QSizeF& natural, const QSizeF& layer);
    QRectF sheetFrame() const;
    void tapBackdrop();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void refresh();
};

} // namespace corbelia
