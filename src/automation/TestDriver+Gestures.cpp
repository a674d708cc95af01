/*
 * Runs the gesture verbs of the test driver: `pan` plays a timed scroll, and `lights` and
 * `lights-all` log the window's buttons. A pan is driven by a timer that sends one step per firing
 * through postScroll() and asks panWait() for the delay to the next 120 Hz slot. Its step count
 * and clock are shared with the timer's closure, since the verb returns while the gesture is still
 * running. postScroll() then delivers the event directly to a widget or queues it on the native
 * window, depending on the kind of run.
 */
#include "automation/TestDriver.h"

#include "interface/WindowServices.h"
#include "platform/Log.h"
#include "platform/RunFlags.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <limits>

namespace corbelia {

namespace {

// A delta as the wheel event holds it: whole pixels, within what it can
// carry (a larger one is cut to the largest, not wrapped).
int wheelPixels(double delta)
{
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    const double rounded = std::round(delta);
    // Clamping leaves NaN as it is, and converting NaN to int is undefined. Infinities are cut to
    // the limits below.
    if (std::isnan(rounded)) return 0;
    return static_cast<int>(
        std::clamp(rounded, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

Qt::ScrollPhase scrollPhase(int phase)
{
    // A pan sends 1 for its first step, 2 for the following ones and 4 for the closing event; 2
    // lands in the default case.
    switch (phase) {
    case 1: return Qt::ScrollBegin;
    case 4: return Qt::ScrollEnd;
    default: return Qt::ScrollUpdate;
    }
}

// The event's time, as the window system stamps its own: milliseconds of a
// clock that never steps back.
ulong uptimeMs()
{
    return ulong(std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
                     .count());
}

QString className(const QObject* object)
{
    return TestDriver::typeName(object).value_or(QStringLiteral("-"));
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}


bool looksLikeWindowControl(const QWidget* widget)
{
    // Both tests must hold: the widget is a button, and its type name contains one of the words,
    // with case respected.
    if (!qobject_cast<const QAbstractButton*>(widget)) return false;
    const QString name = className(widget);
    for (const char* word : {"Window", "Zoom", "Close", "Mini"})
        if (name.contains(QLatin1String(word))) return true;
    return false;
}

void dumpWindowButtons(QWidget* view, int depth)
{
    if (looksLikeWindowControl(view)) {
        const QWidget* up = view->parentWidget();
        // The logged geometry is relative to the parent, so the position is also mapped to the
        // window, where buttons of different parents can be compared.
        const QRectF inWindow(view->mapTo(view->window(), QPoint(0, 0)), view->size());
        log(QStringLiteral("TestDriver lightsall ") + className(view) + u' ' + TestDriver::rectText(view->geometry()) +
            QStringLiteral(" in ") + className(up) + QStringLiteral(" hidden ") + yesNo(view->isHidden()) +
            QStringLiteral(" alpha ") + TestDriver::decimal(TestDriver::opacityOf(view)) + QStringLiteral(" win ") +
            TestDriver::rectText(inWindow));
    }
    // Continues below a matching button too, so nested controls are listed.
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            dumpWindowButtons(widget, depth + 1);
}

} // namespace

// The view's own opacity, not multiplied by that of its parents. An opacity effect comes first;
// without one, a window gives its window opacity and a plain child 1.0.
double TestDriver::opacityOf(const QWidget* view)
{
    if (const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(view->graphicsEffect()))
        return effect->opacity();
    return view->isWindow() ? view->windowOpacity() : 1.0;
}

void TestDriver::postScroll(QWidget* window, int phase, double dx, double dy, QPointF at, bool command)
{
    // The native window exists only once Qt has created it, and the queued path below needs it as
    // the receiver.
    if (!window || !window->windowHandle()) return;
    // Continuous, as a trackpad scrolls: whole pixels, no wheel notches.
    const QPoint pixels(wheelPixels(dx), wheelPixels(dy));
    const Qt::KeyboardModifiers flags = command ? Qt::ControlModifier : Qt::NoModifier;
    const QPointF global = window->mapToGlobal(at);
    if (isBackgroundRun()) {
        // Straight to the widget under the point: a background run's window
        // never has the window system's pointer.
        if (QWidget* hit = window->childAt(at.toPoint())) {
            // The position is converted to the hit widget's coordinates, while the global point
            // stays the same. Where no child lies under the point, the code falls through to the
            // queued event.
            QWheelEvent event(hit->mapFrom(window, at), global, pixels, pixels, Qt::NoButton, flags, scrollPhase(phase),
                              false, Qt::MouseEventSynthesizedByApplication);
            event.setTimestamp(uptimeMs());
            QApplication::sendEvent(hit, &event);
            return;
        }
    }
    // On the heap because postEvent() takes ownership and deletes the event after delivery; the
    // one above is sent synchronously and can live on the stack.
    auto* event = new QWheelEvent(at, global, pixels, pixels, Qt::NoButton, flags, scrollPhase(phase), false,
                                  Qt::MouseEventSynthesizedByApplication);
    event->setTimestamp(uptimeMs());
    QCoreApplication::postEvent(window->windowHandle(), event);
}

int TestDriver::panWait(double elapsedMs)
{
    // Picks the next slot after `elapsedMs` and rounds the wait up. At 9 ms the next slot is
    // 16.67, so the wait is 8; at 20 ms it is 25, so the wait is 5 and the slot missed at 16.67 is
    // not replayed.
    const double period = 1000.0 / 120.0;
    const double next = (std::floor(elapsedMs / period) + 1) * period;
    return int(std::ceil(next - elapsedMs));
}

bool TestDriver::runGestureVerb(const Line& line)
{
    const QString& verb = line.words[0];
    if (verb == u"pan" && line.count() >= 6) {
        // A count that is negative or not a number becomes 0, and the first firing then just
        // deletes the timer.
        const int steps = std::max(0, line.word(1).toInt());
        const double dx = line.number(2), dy = line.number(3);
        const QPointF at = point(line.word(4), line.word(5));
        const bool command = line.words.contains(QStringLiteral("cmd"));
        // 120 steps a second. A millisecond timer cannot tick every 8.33 ms,
        // so each step is timed from the gesture's own clock: the waits come
        // out 8, 8, 9, ... A late tick is not made up: one step a firing.
        auto* timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(true);
        timer->setInterval(0);
        // The closure's captures are const, so the counter and clock sit behind shared pointers
        // that it can change from one firing to the next.
        auto sent = std::make_shared<int>(0);
        auto clock = std::make_shared<QElapsedTimer>();
        connect(timer, &QTimer::timeout, this, [timer, sent, clock, steps, dx, dy, at, command] {
            QWidget* window = mainWindow();
            // The window is looked up at each firing; if it has gone, the gesture stops without an
            // end event.
            if (!window || *sent >= steps) {
                timer->deleteLater();
                return;
            }
            const int phase = *sent == 0 ? 1 : 2;
            // Started with the first step and not with the verb, so the slots count from the
            // moment the scroll begins.
            if (*sent == 0) clock->start();
            ++*sent;
            postScroll(window, phase, dx, dy, at, command);
            // The end event carries no movement and follows the last step in the same firing.
            // Three steps with a dy of 10 send phases 1, 2, 2, 4 and move 30 in all.
            if (*sent == steps) {
                postScroll(window, 4, 0, 0, at, command);
                timer->deleteLater();
                return;
            }
            timer->start(panWait(double(clock->nsecsElapsed()) / 1e6));
        });
        timer->start();
        // The gesture's nominal length plus 50 ms: 60 steps give 0.55.
        wait(steps / 120.0 + 0.05);
    } else if (verb == u"lights") {
        // The window's buttons are this application's own, in its pill.
        static const int kinds[] = {0, 1, 2};
        QWidget* window = mainWindow();
        for (const int kind : kinds) {
            QWidget* button = window ? WindowServices::standardWindowButton(kind) : nullptr;
            // A button that sits in another window is skipped, so the lines describe the main
            // window alone.
            if (!button || button->window() != window) continue;
            log(QStringLiteral("TestDriver lights ") + QString::number(kind) + u' ' +
                QString::number(qint64(reinterpret_cast<quintptr>(button))) + u' ' + rectText(button->geometry()) +
                QStringLiteral(" super ") + className(button->parentWidget()));
        }
    } else if (verb == u"lights-all") {
        if (QWidget* window = mainWindow()) dumpWindowButtons(window, 0);
    } else {
        return false;
    }
    return true;
}

} // namespace corbelia
