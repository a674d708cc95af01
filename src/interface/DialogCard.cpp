#include "interface/DialogCard.h"
#include "interface/Motion.h"
#include "interface/Theme.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace corbelia {

DialogCard::DialogCard(const QString& name, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(name);
    setAccessibleDescription(QStringLiteral("modal"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(44);
    shadow->setOffset(0, 8.8);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.14f));
    setGraphicsEffect(shadow);
}

void DialogCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 30.8, 30.8);
    p.fillPath(shape, Qt::white);
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.06f), 1));
    p.drawPath(shape);
}

void paintDialogScrim(QPainter& painter, const QRect& area, double fade)
{
    QColor scrim = Theme::glassShade();
    scrim.setAlphaF(static_cast<float>(scrim.alphaF() * fade));
    painter.fillRect(area, scrim);
}

DialogScrimLayer::DialogScrimLayer(const QString& cardName, QWidget* parent)
    : QWidget(parent)
    , m_card(new DialogCard(cardName, this))
    , m_fadeAnimation(new QVariantAnimation(this))
{
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_fade = v.toDouble();
        update();
    });
    connect(m_fadeAnimation, &QVariantAnimation::finished, this, [this] {
        if (!dialogOpen()) hide();
    });
}

QWidget* DialogScrimLayer::card() const
{
    return m_card;
}

void DialogScrimLayer::fadeTo(bool open)
{
    m_fadeAnimation->stop();
    m_fadeAnimation->setStartValue(m_fade);
    m_fadeAnimation->setEndValue(open ? 1.0 : 0.0);
    // These two run as they stand, not slowed down.
    m_fadeAnimation->setDuration(open ? 190 : 110);
    m_fadeAnimation->setEasingCurve(open ? timingCurve(0.2, 0.9, 0.25, 1) : timingCurve(0.22, 1, 0.36, 1));
    m_fadeAnimation->start();
}

void DialogScrimLayer::paintEvent(QPaintEvent*)
{
    if (m_fade <= 0) return;
    QPainter p(this);
    paintDialogScrim(p, rect(), m_fade);
}

void DialogScrimLayer::resizeEvent(QResizeEvent*)
{
    place();
}

void DialogScrimLayer::mousePressEvent(QMouseEvent* event)
{
    if (!m_card->geometry().contains(event->position().toPoint())) backdropClicked();
}

} // namespace corbelia
