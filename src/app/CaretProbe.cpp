/*
 * Records a text caret and the presses that drive it as log lines, through two separate halves of
 * one object. The timer half picks a view with focusedTextView, has stateLine turn its caret into
 * text, and logs that text when it differs from the last. The filter half sits on the application
 * and logs presses, telling repeat deliveries by the event and receiver it saw last. Each half
 * ends on its own, and finishIfDone deletes the object once both have ended.
 */
#include "app/CaretProbe.h"

#include "automation/TestDriver.h"
#include "interface/CaretFit.h"
#include "platform/Log.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <cmath>

namespace corbelia {

namespace {

QTextCursor cursorOf(const QWidget* textView)
{
    if (const auto* rich = qobject_cast<const QTextEdit*>(textView)) return rich->textCursor();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(textView)) return plain->textCursor();
    return {};
}

bool editsText(const QWidget* widget)
{
    return qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

bool isAncestor(const QObject* maybe, const QObject* of)
{
    // The walk starts at the parent, so a widget is not its own ancestor. A QWindow or a null
    // pointer yields no widget and gives false.
    const auto* widget = qobject_cast<const QWidget*>(of);
    for (const QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget())
        if (up == maybe) return true;
    return false;
}

} // namespace

void CaretProbe::start(double seconds)
{
    // No pointer is kept: the application object becomes the parent, so it must exist by now, and
    // the probe later deletes itself.
    new CaretProbe(seconds);
}

// The length is held in whole milliseconds: 0.25 s becomes 250. A negative length becomes 0, so
// the first tick already ends the sampling.
CaretProbe::CaretProbe(double seconds)
    : QObject(QCoreApplication::instance())
    , m_lengthMs(qint64(std::max(0.0, seconds) * 1000))
    , m_timer(new QTimer(this))
{
    m_started.start();
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(4);
    connect(m_timer, &QTimer::timeout, this, &CaretProbe::tick);
    m_timer->start();
    QCoreApplication::instance()->installEventFilter(this);
}

QWidget* CaretProbe::focusedTextView()
{
    for (QWidget* window : TestDriver::windowsInOrder())
        if (QWidget* focus = window->isWindow() ? window->focusWidget() : nullptr; focus && editsText(focus))
            return focus;
    return nullptr;
}

namespace {

// What the probe reads of a caret.
struct CaretFacts {
    double vis = 0;
    QRectF frame; // x, y and height, in the viewport's coordinates
    // An x in the text view's own coordinates, unlike frame; it prints as nan when no drawing
    // place was worked out.
    double drawn = std::nan("");
    int mode = 0;
    QStringList animations;
};

// A text view without a fitted caret draws its own: its line while the view
// edits with no selection (the blinking is the text system's own, unseen).
std::optional<CaretFacts> ownCaret(const QWidget* textView)
{
    const auto* rich = qobject_cast<const QTextEdit*>(textView);
    const auto* plain = qobject_cast<const QPlainTextEdit*>(textView);
    const auto* area = static_cast<const QAbstractScrollArea*>(textView);
    const int width = rich ? rich->cursorWidth() : plain ? plain->cursorWidth() : 0;
    const bool readOnly = rich ? rich->isReadOnly() : plain ? plain->isReadOnly() : true;
    // Past this line one of the two pointers is set, because with neither the width is 0 and
    // readOnly is true. The use of plain below relies on that.
    if (width <= 0 || readOnly || cursorOf(textView).hasSelection()) return std::nullopt;
    const QRect line = rich ? rich->cursorRect() : plain->cursorRect();
    CaretFacts facts;
    facts.frame = QRectF(line.x(), line.y(), 0, line.height());
    const bool draws = textView->hasFocus() && line.height() > 0.1 && width > 0.1;
    facts.vis = draws ? 1 : 0;
    // The middle of the bar: a line at x 10 with a cursor 2 wide gives 11, then moved by the
    // viewport's offset inside the view.
    if (draws) facts.drawn = area->viewport()->mapTo(textView, QPointF(line.x() + width / 2.0, line.center().y())).x();
    return facts;
}

std::optional<CaretFacts> fittedCaret(const QWidget* textView)
{
    const CaretFit::Caret* caret = CaretFit::caret(textView);
    if (!caret) return std::nullopt;
    CaretFacts facts;
    facts.frame = caret->frame();
    // The bar draws only while lit, with its colour's own opacity.
    const bool draws = caret->lit() && CaretFit::Caret::barWidth > 0.1 && facts.frame.height() > 0.1;
    facts.vis = caret->isHidden() || !draws ? 0 : caret->color().alphaF();
    if (draws && caret->parentWidget())
        facts.drawn = caret->parentWidget()->mapTo(textView, QPointF(facts.frame.x(), facts.frame.center().y())).x();
    facts.mode = int(caret->displayMode());
    // A running blink of 500 ms reads "0:blink:QTimer dur 0.5 rep inf"; a stopped one adds
    // nothing, so starting or stopping it changes the state line.
    if (const QTimer* blink = caret->blink(); blink && blink->isActive())
        facts.animations << QStringLiteral("0:blink:QTimer dur ") + QString::number(blink->interval() / 1000.0) +
                                QStringLiteral(" rep inf");
    return facts;
}

} // namespace

std::optional<QString> CaretProbe::stateLine(const QWidget* textView)
{
    if (!textView || !editsText(textView)) return std::nullopt;
    std::optional<CaretFacts> caret = fittedCaret(textView);
    if (!caret) caret = ownCaret(textView);
    if (!caret) return std::nullopt;
    // Positions are rounded to a tenth, so a move from 10.01 to 10.04 leaves the line equal and
    // tick logs nothing.
    const QString line = QString::asprintf("vis %.2f x %.1f y %.1f h %.1f drawn %.1f mode %d sel %d ", caret->vis,
                                           caret->frame.x(), caret->frame.y(), caret->frame.height(), caret->drawn,
                                           caret->mode, cursorOf(textView).selectionStart());
    return line + caret->animations.join(QStringLiteral(" | "));
}

void CaretProbe::tick()
{
    if (pastDeadline()) {
        m_timer->stop();
        log(QStringLiteral("caretprobe end"));
        finishIfDone();
        return;
    }
    const std::optional<QString> line = stateLine(focusedTextView());
    // Compared as text, where two nan values are equal. Without a caret m_lastLine stays, so one
    // that comes back unchanged is not logged again.
    if (!line || *line == m_lastLine) return;
    m_lastLine = *line;
    log(QString::asprintf("caretprobe %.1f ms ", elapsedMs()) + *line);
}

bool CaretProbe::eventFilter(QObject* watched, QEvent* event)
{
    const bool key = event->type() == QEvent::KeyPress;
    const bool click = event->type() == QEvent::MouseButtonPress &&
                       static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    if (!m_monitoring || (!key && !click)) return false;
    // The same event object moving on to a parent of its last receiver is one press. The address
    // alone is not enough, since a later event may reuse it.
    const bool propagated = event == m_lastEvent && isAncestor(watched, m_lastReceiver);
    const auto* widget = qobject_cast<const QWidget*>(watched);
    const auto* window = qobject_cast<const QWindow*>(m_lastReceiver.data());
    // A forwarded press is a different object, so it is matched by the native window its widget
    // belongs to.
    const bool forwarded = m_awaitingForward && widget && window && widget->window()->windowHandle() == window;
    // Stored before the early returns, so that each step up the parent chain is compared with the
    // step just before it.
    m_lastEvent = event;
    m_lastReceiver = watched;
    if (propagated) return false;
    if (forwarded) {
        m_awaitingForward = false;
        return false;
    }
    if (qobject_cast<QWindow*>(watched)) {
        // The window hands the press on to a widget as a new event at once.
        m_awaitingForward = true;
        // Drops the mark once the event loop runs again, so that a press no widget received does
        // not swallow the next one.
        QTimer::singleShot(0, this, [this] { m_awaitingForward = false; });
    }
    QString what = QStringLiteral("click ");
    if (key) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        what = QStringLiteral("key ") + (text.isEmpty() ? QStringLiteral("?") : text);
    }
    log(QString::asprintf("caretprobe %.1f ms ", elapsedMs()) + what);
    // The first press past the deadline is still logged and then ends this half; until it comes,
    // the filter and the probe stay.
    if (pastDeadline()) {
        m_monitoring = false;
        QCoreApplication::instance()->removeEventFilter(this);
        finishIfDone();
    }
    return false;
}

void CaretProbe::finishIfDone()
{
    // Runs inside this object's own slot or filter, so the deletion is left to the event loop.
    if (!m_timer->isActive() && !m_monitoring) deleteLater();
}

} // namespace corbelia
