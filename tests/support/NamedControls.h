#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

namespace corbelia::test {

// The button under `root` that accessibility names `name`, as a person
// using a screen reader finds it; none when there is no such button.
template <typename Button = QAbstractButton>
Button* namedButton(const QWidget* root, const QString& name)
{
    for (Button* b : root->findChildren<Button*>())
        if (b->accessibleName() == name) return b;
    return nullptr;
}

} // namespace corbelia::test
