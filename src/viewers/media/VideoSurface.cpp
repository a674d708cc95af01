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
    Q_EMIT frameArrived();
    if (!isVisible()) return;
    m_frame = frame.toImage();
    update();
}

void VideoSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull() || m_frame.width() < 1 || m_frame.height() < 1) return;
    const QSizeF shape = QSizeF(m_frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - shape.width()) / 2, (height() - shape.height()) / 2), shape);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
}

} // namespace corbelia
