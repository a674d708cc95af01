/*
 * Draws the picture held by the Sheets hub as a centred white card and lays a PictureZoom child
 * over it. A change in the hub runs refresh(), which keeps, replaces or removes that overlay, then
 * places it, shows or hides the layer and repaints. sheetFrame() is worked out afresh from the
 * hub's picture and the layer's size, so the painting, the overlay and the backdrop's hit test
 * share one rectangle. A press outside it goes back to the hub, whose change signal then hides the
 * layer.
 */
#include "app/SheetLayer.h"

#include "app/Sheets.h"
#include "viewers/pictures/PictureZoom.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace corbelia {

SheetLayer::SheetLayer(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&Sheets::shared(), &Sheets::changed, this, [this] { refresh(); });
    // Picks up a picture that was raised before this layer existed.
    refresh();
}

void SheetLayer::refresh()
{
    const auto& picture = Sheets::shared().picture();
    // Copies of a QImage that share pixels have the same cache key, so a hub change that leaves
    // the picture alone keeps the overlay.
    if (m_zoom && (!picture || picture->cacheKey() != m_zoomKey)) {
        // Must come before the delete, as the comparison needs the overlay's sketch. A sketch
        // registered by another owner stays.
        if (Sheets::shared().sketching() == &m_zoom->sketch()) Sheets::shared().setSketching(nullptr);
        // The QPointer turns null here, which lets the next test build an overlay for a new
        // picture.
        delete m_zoom.data();
    }
    if (picture && !m_zoom) {
        m_zoomKey = picture->cacheKey();
        m_zoom = new PictureZoom(*picture, QSizeF(picture->size()), Sheets::shared().pictureEdit(),
                                 [] { Sheets::shared().close(); }, this);
        FileSketch* sketch = &m_zoom->sketch();
        connect(sketch, &FileSketch::activeChanged, this, [sketch] {
            // Withdraws only its own sketch, so a late signal cannot clear one registered since.
            if (sketch->active()) Sheets::shared().setSketching(sketch);
            else if (Sheets::shared().sketching() == sketch) Sheets::shared().setSketching(nullptr);
        });
        m_zoom->show();
    }
    placeZoom();
    setVisible(picture.has_value());
    update();
}

void SheetLayer::placeZoom()
{
    if (!m_zoom) return;
    // The sheet's rounded corners clip the overlay as they clip the picture.
    const QRectF frame = sheetFrame();
    m_zoom->setGeometry(frame.toAlignedRect());
    // A widget's mask is in its own coordinates, so the path starts at the origin and not at the
    // frame's place.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), frame.size()), 17.6, 17.6);
    m_zoom->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void SheetLayer::resizeEvent(QResizeEvent*)
{
    placeZoom();
}

// Scales the picture to at most 1.1 times its pixels, adds 52.8 by 132 for margins, and holds the
// result between 616 by 396 and the room left in the layer, which wins if smaller. For 1000 by 800
// in 1440 by 900 the room is 1334.4 by 794.4, the height limits f to 662.4 / 880, about 0.753, and
// the sheet is about 880.8 by 794.4.
QSizeF SheetLayer::sheetSize(const QSizeF& natural, const QSizeF& layer)
{
    const double aw = std::max(layer.width() - 105.6, 462.0);
    const double ah = std::max(layer.height() - 105.6, 352.0);
    const double sw = 1.1 * natural.width();
    const double sh = 1.1 * natural.height();
    // The inner floors of 1.0 keep an empty picture from dividing by zero.
    const double f = std::min({1.0, (aw - 52.8) / std::max(sw, 1.0), (ah - 132) / std::max(sh, 1.0)});
    return {std::min(aw, std::max(sw * f + 52.8, 616.0)), std::min(ah, std::max(sh * f + 132, 396.0))};
}

QRectF SheetLayer::sheetFrame() const
{
    const auto& picture = Sheets::shared().picture();
    if (!picture) return {};
    const QSizeF size = sheetSize(QSizeF(picture->size()), QSizeF(this->size()));
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void SheetLayer::tapBackdrop()
{
    if (Sheets::shared().drawing()) return;
    Sheets::shared().close();
}

void SheetLayer::mousePressEvent(QMouseEvent* event)
{
    if (!sheetFrame().contains(event->position())) tapBackdrop();
}

void SheetLayer::paintEvent(QPaintEvent*)
{
    const auto& picture = Sheets::shared().picture();
    if (!picture) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = sheetFrame();
    QPainterPath shape;
    shape.addRoundedRect(frame, 17.6, 17.6);
    // A soft shadow: black at 14 %, 17.6 down, spread about 22.
    for (int i = 6; i >= 1; --i) {
        // Each halo has alpha 5 (0.14 * 255 / 6 is 5.95, cut to 5); they shrink from a growth of
        // 22 to about 3.7, and the overlaps add up towards the card.
        QPainterPath halo;
        const double grow = 22.0 * i / 6;
        halo.addRoundedRect(frame.translated(0, 17.6).adjusted(-grow, -grow, grow, grow), 17.6 + grow, 17.6 + grow);
        p.fillPath(halo, QColor(0, 0, 0, static_cast<int>(0.14 * 255 / 6)));
    }
    p.fillPath(shape, Qt::white);
    if (m_zoom) return;
    p.setClipPath(shape);
    const QSizeF fitted = QSizeF(picture->size()).scaled(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    p.drawImage(target, *picture);
}

} // namespace corbelia
