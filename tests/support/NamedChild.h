#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace corbelia::test {

// The first child of `parent` of type T that carries the accessible name
// `name`, as a screen reader finds it; null when there is none.
template <typename T>
T* namedChild(const QWidget& parent, const QString& name)
{
    for (T* child : parent.findChildren<T*>())
        if (child->accessibleName() == name) return child;
    return nullptr;
}

// The first child of `parent` of type T named `name` that shows whenever
// `parent` does: a widget hidden on its way out is passed over.
template <typename T = QWidget>
T* shownNamed(const QWidget& parent, const QString& name)
{
    for (T* child : parent.findChildren<T*>())
        if (child->accessibleName() == name && child->isVisibleTo(&parent)) return child;
    return nullptr;
}

// The first label of `parent` that shows `text`, as a person reads it; null
// when none is shown.
inline QLabel* shownLabel(const QWidget& parent, const QString& text)
{
    for (QLabel* label : parent.findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text) return label;
    return nullptr;
}

} // namespace corbelia::test
