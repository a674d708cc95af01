#include "sketch/SketchPageView.h"

#include "sketch/FileSketch.h"

#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace corbelia {

SketchPageView::SketchPageView(FileSketch* sketch, int page, QWidget* parent)
    : QWidget(parent)
    , m_sketch(sketch)
    , m_page(page)
{
    // Clicks and the wheel reach the page view below until there is ink.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void SketchPageView::showCover(const QImage& picture, double hold)
{
    m_cover = picture;
    m_coverOpacity = 1;
    const int turn = ++m_coverTurn;
    update();
    QTimer::singleShot(static_cast<int>(hold * 1000), this, [this, turn] {
        if (turn != m_coverTurn) return;
        auto* fade = new QVariantAnimation(this);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setDuration(200);
        connect(fade, &QVariantAnimation::valueChanged, this, [this, turn](const QVariant& value) {
            if (turn != m_coverTurn) return;
            m_coverOpacity = value.toDouble();
            update();
        });
        connect(fade, &QVariantAnimation::finished, this, [this, turn] {
            if (turn != m_coverTurn) return;
            m_cover = QImage();
            update();
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void SketchPageView::ring(double seconds)
{
    if (seconds <= 0) return;
    m_ringing = true;
    const int turn = ++m_ringTurn;
    update();
    QTimer::singleShot(static_cast<int>(seconds * 1000), this, [this, turn] {
        if (turn != m_ringTurn) return;
        m_ringing = false;
        update();
    });
}

void SketchPageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_cover.isNull()) {
        painter.setOpacity(m_coverOpacity);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), m_cover);
        painter.setOpacity(1);
    }
    if (m_ringing) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor::fromRgbF(1.0, 0.8, 0.0, 0.75), 3);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

} // namespace corbelia
