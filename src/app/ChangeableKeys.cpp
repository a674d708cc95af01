#include "app/ChangeableKeys.h"

#include "app/Keycap.h"
#include "interface/Fonts.h"
#include "interface/Theme.h"
#include "interface/TooltipCenter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corbelia {

namespace {
const QString kWords = QStringLiteral("Type new keys…");
QColor accent()
{
    return colorFromHex(0x0071E3);
}
} // namespace

ChangeableKeys::ChangeableKeys(ShortcutKeys::Command command, QWidget* parent)
    : QAbstractButton(parent)
    , m_command(command)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    m_tip = tooltip(this, tooltipText(), std::nullopt, TooltipSide::bottom);
    refresh();
}

bool ChangeableKeys::recording() const
{
    return ShortcutKeys::shared().recording() == m_command;
}

bool ChangeableKeys::changed() const
{
    return ShortcutKeys::shared().isChanged(m_command);
}

QStringList ChangeableKeys::caps() const
{
    return ShortcutKeys::shared().combo(m_command).symbols();
}

QString ChangeableKeys::tooltipText() const
{
    if (recording()) return QStringLiteral("Press the new keys");
    if (changed()) return QStringLiteral("Changed · click to change again");
    return QStringLiteral("Click to change");
}

void ChangeableKeys::refresh()
{
    setAccessibleName(ShortcutKeys::title(m_command) + QStringLiteral(": ") + caps().join(QString()) +
                      QStringLiteral(". Change"));
    setAccessibleDescription(recording() ? QStringLiteral("Press the new keys") : QString());
    if (m_tip) m_tip->setLabel(tooltipText());
    setFixedSize(sizeHint());
    update();
}

QSizeF ChangeableKeys::faceSize() const
{
    if (recording()) {
        const QFontMetricsF metrics(interFont(13.75, 500));
        return {metrics.horizontalAdvance(kWords) + 11, 26.4};
    }
    double w = changed() ? 5.5 + 2.2 : 0;
    const QStringList list = caps();
    for (int i = 0; i < list.size(); ++i) w += Keycap::size(list[i]).width() + (i ? 4.4 : 0);
    if (changed() && !list.isEmpty()) w += 0;
    return {w, 26.4};
}

QSize ChangeableKeys::sizeHint() const
{
    const QSizeF face = faceSize();
    return {static_cast<int>(std::ceil(face.width() + 6.6)), static_cast<int>(std::ceil(face.height() + 6.6))};
}

void ChangeableKeys::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void ChangeableKeys::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void ChangeableKeys::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 11, 11);
    if (recording()) {
        QColor fill = accent();
        fill.setAlphaF(0.10f);
        p.fillPath(shape, fill);
        QColor line = accent();
        line.setAlphaF(0.5f);
        p.setPen(QPen(line, 1));
        p.drawPath(shape);
        p.setFont(interFont(13.75, 500));
        p.setPen(colorFromHex(0x0066CC));
        p.drawText(QRectF(rect()), Qt::AlignCenter, kWords);
        return;
    }
    if (m_hover) p.fillPath(shape, QColor(0, 0, 0, 13));
    double x = 3.3;
    if (changed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent());
        p.drawEllipse(QRectF(x, height() / 2.0 - 2.75, 5.5, 5.5));
        x += 5.5 + 2.2;
    }
    const QStringList list = caps();
    for (int i = 0; i < list.size(); ++i) {
        const QSizeF s = Keycap::size(list[i]);
        Keycap::paint(p, QRectF(QPointF(x, 3.3), s), list[i]);
        x += s.width() + 4.4;
    }
}

} // namespace corbelia
