/*
 * Builds a glass capsule button sized to its title, with a custom label painter and a click
 * action.
 */
#include "pages/GlassTextButton.h"

#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"

#include <QPainter>
#include <cmath>

namespace corbelia {

GlassButton* glassTextButton(const QString& title, std::function<void()> action, QWidget* parent)
{
    auto* button = new GlassButton(false, [](const QRectF& r) { return Effects::capsule(r); }, false, parent);
    const QFont font = interFont(14.3, 500);
    // Rounding up leaves room for the whole title: a width of 60.3 gives 61 + 26.4 = 87.4.
    button->setDesignSize(QSizeF(std::ceil(QFontMetricsF(font).horizontalAdvance(title)) + 26.4, 35.2));
    button->setAccessibleName(title);
    button->setLabelPainter([button, title, font](QPainter& p, const QRectF& r) {
        // Read at each paint, so the label follows later changes of the enabled state.
        p.setOpacity(button->isEnabled() ? 1 : 0.4);
        p.setFont(font);
        p.setPen(QColor::fromRgbF(1, 1, 1, 0.95f));
        p.drawText(r, Qt::AlignCenter, title);
    });
    QObject::connect(button, &QAbstractButton::clicked, button, [action] {
        // An empty std::function would throw when called.
        if (action) action();
    });
    return button;
}

} // namespace corbelia
