#include "interface/DialogCard.h"
#include "interface/Theme.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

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

} // namespace corbelia
