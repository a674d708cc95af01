#include "viewers/media/VideoSurface.h"

#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

namespace corbelia {

VideoSurface::VideoSurface(QWidget* parent)
    : QWidget(parent)
    , m_sink(new QVideoSink(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The sink may be fed on the player's own thread: frames come here
    // queued, to the main thread.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoSurface::take);
}

void VideoSurface::take(const QVideoFrame& frame)
{
    if (!frame.isValid()) return;
    if (!isVisible()) return;
    m_frame = frame.toImage();
    update();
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
