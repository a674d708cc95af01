#pragma once

#include "interface/Fonts.h"

#include <QColor>
#include <QLabel>

namespace corbelia {

// A plain label of the trash's texts: Inter at `size` and `weight`, in `color`.
inline QLabel* trashLabel(const QString& text, double size, int weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(interFont(size, weight));
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace corbelia
