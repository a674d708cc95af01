#pragma once

#include "interface/Fonts.h"

#include <QColor>
#include <QLabel>
#include <type_traits>

namespace corbelia {

// A label of the trash's texts: Inter at `size` and `weight`, in `color`;
// plain text unless the label is of a kind that sets its own.
template <class Label = QLabel>
inline Label* trashLabel(const QString& text, double size, int weight, const QColor& color, QWidget* parent)
{
    auto* label = new Label(parent);
    label->setFont(interFont(size, weight));
    if constexpr (std::is_same_v<Label, QLabel>) {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    }
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace corbelia
