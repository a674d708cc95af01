#pragma once

#include "viewers/pictures/PictureZoom.h"

#include <QPointer>
#include <QWidget>

namespace corbelia {


// Shows the picture sheet of the sheets hub: one picture large over the
// window, zoomable and drawn on when it can be saved, on a backdrop whose
// click closes it (not while drawing).
class SheetLayer : public QWidget {
    Q_OBJECT
public:
    explicit SheetLayer(QWidget* parent);
    // The sheet's size for a picture of `natural` pixels in a layer of `layer`.
    static QSizeF sheetSize(const QSizeF& natural, const QSizeF& layer);
    QRectF sheetFrame() const;
    void tapBackdrop();
    PictureZoom* zoom() const { return m_zoom; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void placeZoom();

    QPointer<PictureZoom> m_zoom;
    qint64 m_zoomKey = 0;
};

} // namespace corbelia
