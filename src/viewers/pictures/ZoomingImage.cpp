#include "viewers/pictures/ZoomingImage.h"

#include "sketch/FileSketch.h"
#include "sketch/SketchPageView.h"

#include <QGuiApplication>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace corbelia {

namespace {

constexpr double wheelStep = 1.0018; // per eighth of a degree of wheel travel
// A picture fitted to the room overshoots it by rounding only: within this it
// still fits, and no scroll bar comes for a fraction of a point.
constexpr double fitSlack = 0.5;

} // namespace

ZoomingImage::ZoomingImage(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &ZoomingImage::nextFrame);
}

void ZoomingImage::show(const QImage& image, const QSizeF& natural)
{
    m_image = image;
    m_natural = natural;
    updateBars();
    viewport()->update();
}

void ZoomingImage::play(const std::optional<AnimatedFrames>& frames)
{
    m_frameTimer.stop();
    m_frames = frames && !frames->images.isEmpty() ? frames : std::nullopt;
    m_frame = 0;
    if (m_frames) m_frameTimer.start(static_cast<int>(std::lround(m_frames->delays.value(0, 0.1) * 1000)));
    viewport()->update();
}

void ZoomingImage::nextFrame()
{
    if (!m_frames) return;
    m_frame = (m_frame + 1) % static_cast<int>(m_frames->images.size());
    m_frameTimer.start(static_cast<int>(std::lround(m_frames->delays.value(m_frame, 0.1) * 1000)));
    viewport()->update();
}

QSizeF ZoomingImage::canvasSize() const
{
    return m_natural * pointsPerPixel * m_scale;
}

void ZoomingImage::setInsets(const QMarginsF& insets)
{
    m_insets = insets;
    updateBars();
    viewport()->update();
}

void ZoomingImage::setTray(const QColor& tray)
{
    m_tray = tray;
    viewport()->update();
}

void ZoomingImage::setSketch(FileSketch* sketch)
{
    delete m_ink.data();
    m_ink = sketch ? new SketchPageView(sketch, 0, viewport()) : nullptr;
    if (m_ink) m_ink->show();
    placeInk();
}

void ZoomingImage::placeInk()
{
    if (!m_ink) return;
    const QRectF shown = pictureRect();
    m_ink->setPageSize(m_natural);
    m_ink->setGeometry(QRect(shown.topLeft().toPoint(), shown.size().toSize()));
}

void ZoomingImage::setScale(double scale)
{
    zoomAbout(scale, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void ZoomingImage::zoomAbout(double scale, QPointF anchor)
{
    scale = std::clamp(scale, least, most);
    if (scale == m_scale) return;
    // The picture point under the anchor stays under it.
    const QRectF before = pictureRect();
    const QPointF fraction = before.isEmpty() ? QPointF(0.5, 0.5)
                                              : QPointF((anchor.x() - before.left()) / before.width(),
                                                        (anchor.y() - before.top()) / before.height());
    m_scale = scale;
    updateBars();
    const QSizeF canvas = canvasSize();
    const QSizeF room(viewport()->width() - m_insets.left() - m_insets.right(),
                      viewport()->height() - m_insets.top() - m_insets.bottom());
    if (canvas.width() > room.width())
        horizontalScrollBar()->setValue(static_cast<int>(std::lround(fraction.x() * canvas.width() -
                                                                     (anchor.x() - m_insets.left()))));
    if (canvas.height() > room.height())
        verticalScrollBar()->setValue(static_cast<int>(std::lround(fraction.y() * canvas.height() -
                                                                   (anchor.y() - m_insets.top()))));
    viewport()->update();
}

void ZoomingImage::updateBars()
{
    const QSizeF canvas = canvasSize();
    const double roomWidth = viewport()->width() - m_insets.left() - m_insets.right();
    const double roomHeight = viewport()->height() - m_insets.top() - m_insets.bottom();
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(canvas.width() - roomWidth - fitSlack))));
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(canvas.height() - roomHeight - fitSlack))));
    horizontalScrollBar()->setPageStep(static_cast<int>(roomWidth));
    verticalScrollBar()->setPageStep(static_cast<int>(roomHeight));
    // A bar that is not needed goes at once, not at the next layout pass, so
    // a fitted picture is never drawn beside a stale one. Changing the policy
    // lays the bars out again, which resizes the viewport and comes back here.
    // Whether it overflows is judged on the whole area, bars left out: two
    // bars would otherwise each take the room that makes the other needed.
    if (!m_syncingBars) {
        const QRect whole = contentsRect();
        const bool fits = canvas.width() <= whole.width() - m_insets.left() - m_insets.right() + fitSlack &&
                          canvas.height() <= whole.height() - m_insets.top() - m_insets.bottom() + fitSlack;
        const Qt::ScrollBarPolicy policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
        m_syncingBars = true;
        setHorizontalScrollBarPolicy(policy);
        setVerticalScrollBarPolicy(policy);
        m_syncingBars = false;
    }
    placeInk();
}

QRectF ZoomingImage::pictureRect() const
{
    const QSizeF canvas = canvasSize();
    const QRectF room(m_insets.left(), m_insets.top(), viewport()->width() - m_insets.left() - m_insets.right(),
                      viewport()->height() - m_insets.top() - m_insets.bottom());
    const double x = canvas.width() <= room.width() + fitSlack ? room.left() + (room.width() - canvas.width()) / 2
                                                               : room.left() - horizontalScrollBar()->value();
    const double y = canvas.height() <= room.height() + fitSlack ? room.top() + (room.height() - canvas.height()) / 2
                                                                 : room.top() - verticalScrollBar()->value();
    return QRectF(QPointF(x, y), canvas);
}

void ZoomingImage::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), m_tray);
    const QImage& shown = m_frames ? m_frames->images.at(m_frame) : m_image;
    if (shown.isNull()) return;
    const QRectF rect = pictureRect();
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_scale * pointsPerPixel * devicePixelRatioF() < 3);
    p.drawImage(rect, shown);
    // A hairline keeps a white picture apart from a light tray.
    p.setPen(QPen(QColor(0, 0, 0, 26), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect.adjusted(-0.5, -0.5, 0.5, 0.5));
}

void ZoomingImage::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateBars();
}

void ZoomingImage::scrollContentsBy(int, int)
{
    placeInk();
    viewport()->update();
}

void ZoomingImage::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    const double factor = std::pow(wheelStep, event->angleDelta().y());
    zoomAbout(m_scale * factor, event->position());
    if (onZoom) onZoom(m_scale);
    event->accept();
}

bool ZoomingImage::viewportEvent(QEvent* event)
{
    // A scroll bar that comes or goes resizes the viewport, and so the room.
    if (event->type() == QEvent::Resize) updateBars();
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomAbout(m_scale * (1 + gesture->value()), gesture->position());
            if (onZoom) onZoom(m_scale);
            return true;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void ZoomingImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) m_pressedAt = event->timestamp();
    QAbstractScrollArea::mousePressEvent(event);
}

void ZoomingImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The double click's first press is the last one that came here, within
    // the double-click time of this one.
    const std::optional<quint64> first = std::exchange(m_pressedAt, std::nullopt);
    const auto interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    if (!first || event->timestamp() < *first || event->timestamp() - *first > interval) return;
    if (pictureRect().contains(event->position()) && onDoubleClick) onDoubleClick();
}

} // namespace corbelia
