#pragma once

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

} // namespace corbelia::test
