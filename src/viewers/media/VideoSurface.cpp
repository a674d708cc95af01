/*
 * Paints a player's frames, or a still until one arrives. The sink made in the constructor stores
 * each frame and asks for a repaint, and paintEvent() draws whatever picture() returns. setStill()
 * and takeOver() supply the still, and the latter also drops the stored frame so that the still
 * shows.
 */
#include "viewers/media/VideoSurface.h"

#include "viewers/media/MediaPlayer.h"

#include <QPainter>
#include <QPainterPath>

namespace corbelia {

VideoSurface::VideoSurface(QWidget* parent)
    : QWidget(parent)
    , m_sink(MediaPlayer::makeSink(
          this, [this] { return isVisible(); },
          [this](const QImage& frame) {
              // Only the latest frame is kept: when several come between two paints, the earlier
              // ones are never drawn.
              m_frame = frame;
              update();
          }))
{
    // Qt then paints no background first, so paintEvent() has to cover every pixel, which its
    // black fill does while the corners are square.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoSurface::setStill(const QImage& still)
{
    m_still = still;
    if (m_frame.isNull()) update();
}

void VideoSurface::takeOver(const VideoSurface& other)
{
    m_still = other.picture();
    // picture() prefers a frame to the still, so an old frame left here would hide what was just
    // taken over.
    m_frame = QImage();
    update();
}

void VideoSurface::setCornerRadius(double radius)
{
    if (radius == m_radius) return;
    m_radius = radius;
    // Its corners show what lies under it.
    setAttribute(Qt::WA_OpaquePaintEvent, m_radius <= 0);
    update();
}

void VideoSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage& shown = picture();
    const bool drawn = !shown.isNull() && shown.width() >= 1 && shown.height() >= 1;
    QRectF target;
    if (drawn) {
        // A 1920 by 1080 frame in a surface of 400 by 300 becomes 400 by 225, placed at y = 37.5.
        const QSizeF shape = QSizeF(shown.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        target = QRectF(QPointF((width() - shape.width()) / 2, (height() - shape.height()) / 2), shape);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_radius <= 0) {
        painter.fillRect(rect(), Qt::black);
        if (drawn) painter.drawImage(target, shown);
        return;
    }
    // A clip would cut the corners without smoothing them: the frame is
    // laid into the rounded box as the fill of its outline instead.
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(box, Qt::black);
    if (!drawn) return;
    QPainterPath frame;
    frame.addRect(target);
    QBrush brush(shown);
    // A brush's texture starts at the widget's origin at the image's own size. The scaling applies
    // before the move, so the image's top left corner lands on the target's.
    brush.setTransform(QTransform::fromTranslate(target.x(), target.y())
                           .scale(target.width() / shown.width(), target.height() / shown.height()));
    painter.fillPath(box.intersected(frame), brush);
}

} // namespace corbelia
