#include "viewers/media/VideoSurface.h"

#include "viewers/media/MediaPlayer.h"

#include <QPainter>

namespace corbelia {

VideoSurface::VideoSurface(QWidget* parent)
    : QWidget(parent)
    , m_sink(MediaPlayer::makeSink(
          this, [this] { return isVisible(); },
          [this](const QImage& frame) {
              m_frame = frame;
              update();
          }))
{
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
    m_frame = QImage();
    update();
}

void VideoSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage& shown = picture();
    if (shown.isNull() || shown.width() < 1 || shown.height() < 1) return;
    const QSizeF shape = QSizeF(shown.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - shape.width()) / 2, (height() - shape.height()) / 2), shape);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, shown);
}

} // namespace corbelia
