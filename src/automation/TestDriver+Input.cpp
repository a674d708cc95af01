/*
 * Plays the pointer, scroll and action lines of a test script against the main window.
 * runInputVerb takes one split line, picks a branch by its first word and word count, and returns
 * false when none fits. Some branches hand events to postMouse or the window's event queue; others
 * act on widgets directly, finding them through widgetAt, findScrollArea or sendAction. A drag is
 * unrolled by dragLines into further script lines at the head of m_queue, and m_pressed carries
 * the button state from a press to the moves after it.
 */
#include "automation/TestDriver.h"

#include "automation/DriverKeys.h"
#include "platform/Log.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <memory>

namespace corbelia {

namespace {

// Text that is no whole number gives 0, so "12.5" or "abc" as a scroll distance moves nothing on
// that axis.
int wholeNumber(const QString& word)
{
    bool ok = false;
    const int value = word.toInt(&ok);
    return ok ? value : 0;
}

// The deepest visible widget of `window` at `at` (window points), or the
// window itself where no child lies.
QWidget* widgetAt(QWidget* window, QPointF at)
{
    if (!window || !window->rect().contains(at.toPoint())) return nullptr;
    QWidget* child = window->childAt(at.toPoint());
    return child ? child : window;
}

// The scroll area to move: with a point, the deepest front-most one under it
// (hidden widgets skipped); without, the first in tree order.
QAbstractScrollArea* findScrollArea(QWidget* widget, const std::optional<QPointF>& at)
{
    const auto scrolls = [](QWidget* w) -> QAbstractScrollArea* {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        return area && area->viewport() && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff ? area : nullptr;
    };
    const QObjectList& children = widget->children();
    if (at) {
        // `at` stays in window points through the whole recursion; each widget maps it into its
        // own coordinates here.
        const QPoint local = widget->mapFrom(widget->window(), at->toPoint());
        if (!widget->rect().contains(local) || !widget->isVisible()) return nullptr;
        // Later children are painted over earlier ones, so walking backwards meets the front-most
        // sibling first. The widget itself is tried after its children, which lets the innermost
        // area win.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (auto* child = qobject_cast<QWidget*>(*it); child && !child->isWindow())
                if (QAbstractScrollArea* found = findScrollArea(child, at)) return found;
        return scrolls(widget);
    }
    if (QAbstractScrollArea* area = scrolls(widget)) return area;
    for (QObject* object : children)
        if (auto* child = qobject_cast<QWidget*>(object); child && !child->isWindow())
            if (QAbstractScrollArea* found = findScrollArea(child, std::nullopt)) return found;
    return nullptr;
}

// Invokes the slot `name` on the first widget from `from` up its parents
// that has one; false when none has.
bool sendAction(QWidget* from, const QByteArray& name)
{
    // The walk ends at the first window it meets, so an action sent inside a dialog does not reach
    // the window that owns the dialog.
    for (QWidget* w = from; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        const QMetaObject* meta = w->metaObject();
        // Only a method without parameters matches: "copy" is looked up as "copy()".
        if (meta->indexOfMethod(QMetaObject::normalizedSignature(name + "()")) >= 0)
            return QMetaObject::invokeMethod(w, name.constData());
    }
    return false;
}

} // namespace

// Spreads a drag over 16 even steps, so that the target sees the pointer travel rather than jump.
// "drag 0 0 160 80" moves to 10,5, then 20,10 and so on to 160,80, and releases there. A sixth
// word adds a wait before the release, with the button still held at the end point.
QStringList TestDriver::dragLines(const Line& line)
{
    const double x1 = line.number(1), y1 = line.number(2), x2 = line.number(3), y2 = line.number(4);
    QStringList lines;
    for (int i = 1; i <= 16; ++i)
        lines << QStringLiteral("move ") + TestDriver::decimal(x1 + (x2 - x1) * i / 16) + u' ' + TestDriver::decimal(y1 + (y2 - y1) * i / 16);
    if (line.count() >= 6) lines << QStringLiteral("wait ") + line.word(5);
    lines << QStringLiteral("up ") + line.word(3) + u' ' + line.word(4);
    return lines;
}

bool TestDriver::runInputVerb(const Line& line)
{
    const QString& verb = line.words[0];
    const int n = line.count();
    const auto at = [&line] { return point(line.word(1), line.word(2)); };
    if (verb == u"click" && n >= 3) {
        const Qt::KeyboardModifiers flags = DriverKeys::modifiers(line.words, 3);
        postMouse(1, 1, flags, at());
        postMouse(2, 1, flags, at());
        wait(0.15);
    } else if ((verb == u"dclick" || verb == u"tclick") && n >= 3) {
        // The platform counts the clicks: presses in quick succession at one place.
        const int clicks = verb == u"dclick" ? 2 : 3;
        for (int i = 1; i <= clicks; ++i) {
            postMouse(1, i, {}, at());
            postMouse(2, i, {}, at());
        }
        wait(0.15);
    } else if (verb == u"rclick" && n >= 3) {
        postMouse(3, 1, {}, at());
        postMouse(4, 1, {}, at());
        wait(0.15);
    } else if (verb == u"down" && n >= 3) {
        // Stays set until the matching up, so that moves in between are posted as moves with the
        // button held.
        m_pressed = true;
        postMouse(1, 1, {}, at());
    } else if (verb == u"move" && n >= 3) {
        // Keys named after the point are held during the move ("move 10 20 shift").
        postMouse(m_pressed ? 6 : 5, 1, DriverKeys::modifiers(line.words, 3), at());
        wait(0.016);
    } else if (verb == u"up" && n >= 3) {
        m_pressed = false;
        postMouse(2, 1, DriverKeys::modifiers(line.words, 3), at());
        wait(0.1);
    } else if (verb == u"drag" && n >= 5) {
        m_pressed = true;
        postMouse(1, 1, {}, at());
        // The unrolled lines go before whatever is already queued, so the drag ends with its
        // release before the script's next line.
        m_queue = dragLines(line) + m_queue;
    } else if (verb == u"scroll" && n >= 5) {
        QWidget* window = mainWindow();
        if (window && window->windowHandle()) {
            const QPointF where = point(line.word(3), line.word(4));
            const QPoint delta(wholeNumber(line.word(1)), wholeNumber(line.word(2)));
            const Qt::KeyboardModifiers flags = line.word(5) == u"cmd" ? Qt::ControlModifier : Qt::NoModifier;
            // postEvent takes ownership of the event, so it has to come from the heap. The same
            // delta serves as pixel and as angle distance.
            QCoreApplication::postEvent(window->windowHandle(),
                                        new QWheelEvent(where, window->mapToGlobal(where), delta, delta, Qt::NoButton,
                                                        flags, Qt::NoScrollPhase, false));
        }
        wait(0.05);
    } else if (verb == u"hitclick" && n >= 3) {
        QWidget* window = mainWindow();
        const QPointF where = at();
        if (QWidget* hit = widgetAt(window, where)) {
            const QPointF local = hit->mapFrom(window, where);
            const QPointF global = window->mapToGlobal(where);
            QPointer<QWidget> target = hit;
            QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(hit, &press);
            if (target) {
                QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton,
                                    Qt::NoModifier);
                QApplication::sendEvent(target, &release);
            }
            log(QStringLiteral("TestDriver hitclick ") + typeName(hit).value_or(QStringLiteral("nil")));
        }
        wait(0.3);
    } else if (verb == u"cursorat" && n >= 3) {
        const QPointF where = at();
        postMouse(5, 1, {}, where);
        // The report comes 120 ms after the move, well inside the pause asked for below. The point
        // and the label are copied because the line may be gone by then.
        QTimer::singleShot(120, this, [where, label = line.word(1) + u' ' + line.word(2)] { reportCursor(where, label); });
        wait(0.25);
    } else if (verb == u"scrollby" && n >= 2) {
        if (QWidget* window = mainWindow()) {
            // A point needs both its words: "scrollby 50 10" has only three, so it moves the first
            // area in tree order.
            const std::optional<QPointF> where =
                n >= 4 ? std::optional<QPointF>(point(line.word(2), line.word(3))) : std::nullopt;
            if (QAbstractScrollArea* area = findScrollArea(window, where)) {
                // A positive step always shows content further down.
                QScrollBar* bar = area->verticalScrollBar();
                bar->setValue(bar->value() + static_cast<int>(line.number(1)));
            }
        }
        wait(0.1);
    } else if (verb == u"scrollrun" && n >= 5) {
        QWidget* window = mainWindow();
        if (!window) return true;
        QAbstractScrollArea* area = nullptr;
        for (QWidget* w = widgetAt(window, point(line.word(3), line.word(4))); w && !area;
             w = w->isWindow() ? nullptr : w->parentWidget())
            if (auto* candidate = qobject_cast<QAbstractScrollArea*>(w);
                candidate && candidate->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                area = candidate;
        if (!area) {
            log(QStringLiteral("TestDriver: scrollrun found no scroll view"));
            return true;
        }
        const int steps = wholeNumber(line.word(1));
        const int dy = static_cast<int>(line.number(2));
        // The timer is a child of the area, which is also the connection's context, so the run
        // ends with the area and the lambda never touches a deleted one.
        auto* timer = new QTimer(area);
        timer->setTimerType(Qt::PreciseTimer);
        // Integer division makes this 8 ms. With 60 steps the ticks take about 480 ms, while the
        // wait below is 60 / 120 + 0.1 = 0.6 s, so the scrolling is normally over first.
        timer->setInterval(1000 / 120);
        // Shared, because a plain int captured by value could not change inside this non-mutable
        // lambda.
        auto counter = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, area, [timer, counter, steps, dy, area] {
            if (*counter >= steps) {
                timer->deleteLater();
                timer->stop();
                return;
            }
            ++*counter;
            QScrollBar* bar = area->verticalScrollBar();
            bar->setValue(bar->value() + dy);
        });
        timer->start();
        wait(steps / 120.0 + 0.1);
    } else if (verb == u"send" && n >= 2) {
        QByteArray name = line.word(1).toLatin1();
        if (name.endsWith(':')) name.chop(1);
        if (QWidget* window = mainWindow()) sendAction(window->focusWidget() ? window->focusWidget() : window, name);
        wait(0.1);
    } else if (verb == u"paste") {
        QWidget* focus = QApplication::focusWidget();
        // The main window gets the paste only when neither the focus widget nor a parent up to its
        // own window took it.
        if (!focus || !sendAction(focus, "paste"))
            if (QWidget* window = mainWindow()) sendAction(window, "paste");
        wait(0.15);
    } else {
        // A known verb with too few words, such as "click 10", ends up here too.
        return false;
    }
    return true;
}

} // namespace corbelia
