#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace corbelia::test {

// The widgets the keyboard went to while `act` ran, in order (none for a
// step to nothing): where the keyboard lands, and what it passed through on
// the way, each of which a screen reader would speak.
inline QList<QPointer<QWidget>> focusStepsDuring(const std::function<void()>& act)
{
    QList<QPointer<QWidget>> steps;
    QObject watch;
    QObject::connect(qApp, &QApplication::focusChanged, &watch, [&](QWidget*, QWidget* now) { steps.append(now); });
    act();
    return steps;
}

// What a step went to, for a failure's message.
inline const char* classOf(const QPointer<QWidget>& step)
{
    return step ? step->metaObject()->className() : "nothing";
}

} // namespace corbelia::test
