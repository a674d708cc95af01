#pragma once

#include "support/TestSupport.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QWidget>
#include <algorithm>

namespace corbelia::test {

// Waits until nothing in `root` is on its way: posted events (layouts and
// moves) are delivered and no animation in its object tree runs. Animations
// that loop for ever (spinners) never end and are not waited for. A shot
// taken after it shows the view as it stands, the same on every run. False
// when something still moves at the deadline.
inline bool waitForStill(QWidget& root, std::chrono::milliseconds deadline = std::chrono::seconds(5))
{
    return waitUntil(
        [&root] {
            QCoreApplication::sendPostedEvents();
            const QList<QAbstractAnimation*> animations = root.findChildren<QAbstractAnimation*>();
            return std::none_of(animations.begin(), animations.end(), [](const QAbstractAnimation* a) {
                return a->state() == QAbstractAnimation::Running && a->loopCount() >= 0;
            });
        },
        deadline);
}

} // namespace corbelia::test
