/*
 * Turns the top-level window of a content widget into the frameless main window and looks after
 * its frame, buttons and dragging. The constructor styles the window and makes the buttons; the
 * first Show event then leads to adopt(), which claims the main-window slot, restores or chooses
 * the frame and starts filtering the native window's events. Pointer events there update the drag
 * holds in DragState, which the whole process shares, and a left press in the top strip may end in
 * beginWindowDrag(). Hiding the content saves the frame.
 */
#include "app/WindowConfigurator.h"

#include "app/AppDelegate.h"
#include "app/CorbeliaApp.h"
#include "interface/EventMonitor.h"
#include "interface/WindowServices.h"
#include "app/WindowButtonsPill.h"
#include "platform/Defaults.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

struct DragState {
    // Clears itself when the widget is destroyed, so window() then gives null.
    QPointer<QWidget> main;
    // The reasons that now forbid dragging; a single one is enough.
    QSet<QString> holds;
    // Goes up with each hold change, so that a delayed release can tell it has been overtaken.
    int turn = 0;
    bool inStrip = false;
    QTimer* scrollRelease = nullptr;
    EventMonitor* scrollMonitor = nullptr;
    bool movable = true;
};

DragState& drag()
{
    static DragState s;
    return s;
}

void setMovable(bool on)
{
    drag().movable = on;
}

} // namespace

WindowConfigurator::WindowConfigurator(QWidget* content, std::function<void()> onMain)
    : QObject(content)
    , m_content(content)
    , m_onMain(std::move(onMain))
{
    // Changing window flags hides a window already on show, and adopt() waits for a Show event, so
    // construction belongs before the first show.
    style();
    for (int i = 0; i < 3; ++i) {
        // The index doubles as the Role value, here and in button(), so the array relies on the
        // enum's order: close, minimize, zoom.
        auto* light = new TrafficLight(static_cast<TrafficLight::Role>(i), content);
        m_buttons[i] = light;
        connect(light, &QAbstractButton::clicked, this, [this, i] {
            QWidget* top = m_content->window();
            switch (static_cast<TrafficLight::Role>(i)) {
            case TrafficLight::Role::close: AppDelegate::shared().requestTerminate(); break;
            case TrafficLight::Role::minimize: top->showMinimized(); break;
            case TrafficLight::Role::zoom: top->isMaximized() ? top->showNormal() : top->showMaximized(); break;
            }
        });
    }
    content->installEventFilter(this);
    WindowButtonsPill::State::shared().onChange = [this] { m_content->update(); };
    placeButtons();
}

WindowConfigurator::~WindowConfigurator()
{
    // A second window that was turned away must leave the real main window's slot alone.
    if (drag().main == m_content) drag().main = nullptr;
}

QWidget* WindowConfigurator::window()
{
    return drag().main.data();
}

bool WindowConfigurator::bringMainWindowForward()
{
    QWidget* main = window();
    if (!main) return false;
    QWidget* top = main->window();
    if (top->isMinimized()) top->showNormal();
    top->raise();
    top->activateWindow();
    return true;
}

WindowConfigurator::TrafficLight* WindowConfigurator::button(TrafficLight::Role role) const
{
    return m_buttons[static_cast<int>(role)];
}

void WindowConfigurator::style()
{
    QWidget* top = m_content->window();
    top->setWindowFlag(Qt::FramelessWindowHint, true);
    top->setMinimumSize(minimumWidth, minimumHeight);
    top->setWindowTitle(QStringLiteral("Corbelia"));
}

std::optional<QSize> WindowConfigurator::parseSize(const QString& value)
{
    QList<double> numbers;
    // "800x600" gives 800 by 600; "800x" leaves one number and is refused. Fractions are accepted
    // and rounded, so "800.4x600" also gives 800 by 600.
    for (const QString& part : value.split(u'x', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double n = part.toDouble(&ok);
        if (ok) numbers.append(n);
    }
    if (numbers.size() != 2) return std::nullopt;
    return QSize(static_cast<int>(std::lround(numbers[0])), static_cast<int>(std::lround(numbers[1])));
}

void WindowConfigurator::adopt()
{
    QWidget* top = m_content->window();
    DragState& s = drag();
    // A main window that is merely hidden does not count as present: the new content takes its
    // place.
    if (s.main && s.main != m_content && (s.main->isVisible() || s.main->isMinimized())) {
        QPointer<QWidget> other = s.main;
        // This runs inside the Show event, so the closing waits for the event loop. With `top` as
        // context the call is dropped if that window goes first, and the QPointer covers the other
        // one going.
        QTimer::singleShot(0, top, [top, other] {
            top->close();
            if (!other) return;
            if (other->window()->isMinimized()) other->window()->showNormal();
            other->window()->raise();
            other->window()->activateWindow();
        });
        return;
    }
    // Showing the same main content again does not repeat the callback.
    if (s.main != m_content) {
        s.main = m_content;
        if (m_onMain) m_onMain();
    }
    // Show arrives each time the window comes back; the frame and the filter are set up on the
    // first one only.
    if (m_adopted) return;
    m_adopted = true;
    // The native window exists only once the widget has been created for showing, which is why
    // this is not done in the constructor.
    if (QWindow* handle = top->windowHandle()) {
        handle->installEventFilter(this);
        // Moved to a screen of another size, the window may shrink to that
        // screen's area, and no further than the usual minimum on a larger one.
        connect(handle, &QWindow::screenChanged, this, [top](QScreen* screen) {
            if (screen)
                top->setMinimumSize(QSize(minimumWidth, minimumHeight).boundedTo(screen->availableGeometry().size()));
        });
    }
    const QVariant frame = Defaults::shared().value(QString::fromLatin1(frameKey));
    if (restoreFrame(top, frame)) {
        // Stays invalid when nothing could be restored, which saveFrame() reads as no frame chosen
        // yet.
        m_kept = frame;
    } else {
        // A window 1000 or more wide keeps its size; one of 760 is made 1440 by 900, centred, and
        // then cut down if the screen is smaller.
        if (top->width() < narrowThreshold) {
            top->resize(firstRunWidth, firstRunHeight);
            WindowServices::centreOnScreen(top);
        }
        fitToScreen(top);
    }
    // Recorded after fitting but before --size is applied, so that a size given at launch can be
    // told apart from the fitted frame.
    m_fitted = frameValue(top);
    applyLaunchSize(QCoreApplication::arguments());
    placeButtons();
}

void WindowConfigurator::applyLaunchSize(const QStringList& args)
{
    const std::optional<QString> value = CorbeliaApp::flagValue(args, QStringLiteral("--size"));
    if (!value) return;
    const std::optional<QSize> size = parseSize(*value);
    if (!size) return;
    QWidget* top = m_content->window();
    top->resize(*size);
    QTimer::singleShot(300, top, [top] { WindowServices::centreOnScreen(top); });
}

void WindowConfigurator::saveFrame()
{
    // A frame made to fit a smaller screen is not one the person chose: the
    // chosen one stays kept for a larger screen until the window is moved or
    // resized, and with none chosen yet nothing is kept, so that the next
    // run opens as a first run does.
    const QVariant now = frameValue(m_content->window());
    if (now == m_fitted && !m_kept.isValid()) return;
    // A kept frame 1800 wide that was fitted to 1440 is written back as 1800, as long as the
    // window still has its fitted frame.
    Defaults::shared().set(QString::fromLatin1(frameKey), now == m_fitted ? m_kept : now);
}

QVariant WindowConfigurator::frameValue(const QWidget* top)
{
    QVariantMap value;
    // A maximised or full-screen window's geometry() is the filled screen, so the frame it would
    // return to is kept instead.
    value.insert(QStringLiteral("frame"), top->isMaximized() || top->isFullScreen() ? top->normalGeometry()
                                                                                     : top->geometry());
    value.insert(QStringLiteral("zoomed"), top->isMaximized());
    return value;
}

bool WindowConfigurator::restoreFrame(QWidget* top, const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray) {
        // Qt puts the frame back as it was kept, on a screen that may since
        // have become smaller, and below a title bar this window has not.
        if (!top->restoreGeometry(value.toByteArray())) return false;
        fitToScreen(top);
        return true;
    }
    const QVariantMap map = value.toMap();
    QRect frame = map.value(QStringLiteral("frame")).toRect();
    // A missing entry turns into a null rectangle, which fails here along with empty ones.
    if (!frame.isValid()) return false;
    // With the usual minimum, a kept 600 by 400 comes back as 760 by 520.
    frame.setSize(frame.size().expandedTo(top->minimumSize()));
    top->resize(frame.size());
    // A frame kept on a screen that is gone comes back centred on this one.
    if (screenUnder(frame))
        top->move(frame.topLeft());
    else
        WindowServices::centreOnScreen(top);
    fitToScreen(top);
    // Maximised last, so that the frame set above is the one the window returns to.
    if (map.value(QStringLiteral("zoomed")).toBool()) top->setWindowState(top->windowState() | Qt::WindowMaximized);
    return true;
}

QScreen* WindowConfigurator::screenUnder(const QRect& frame)
{
    QScreen* most = nullptr;
    qint64 mostArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        // Without overlap the intersection is empty and its area 0, which never beats mostArea, so
        // a frame off every screen yields null. On a tie the earlier screen wins.
        const QRect common = screen->availableGeometry().intersected(frame);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > mostArea) {
            most = screen;
            mostArea = area;
        }
    }
    return most;
}

void WindowConfigurator::fitToScreen(QWidget* top)
{
    QRect frame = top->geometry();
    QScreen* screen = screenUnder(frame);
    if (!screen) screen = top->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // Controls beyond the screen's edge cannot be reached: on a screen
    // smaller than the minimum, the minimum gives way to the screen.
    top->setMinimumSize(top->minimumSize().boundedTo(area.size()));
    frame.setSize(frame.size().boundedTo(area.size()));
    // The size was bounded first, so the upper limit cannot fall below the lower one, as
    // std::clamp requires. On an area from 0 to 1920, a frame 800 wide at 1500 moves to 1120.
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.left() + area.width() - frame.width()));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.top() + area.height() - frame.height()));
    if (top->size() != frame.size()) top->resize(frame.size());
    if (top->pos() != frame.topLeft()) top->move(frame.topLeft());
}

void WindowConfigurator::fullScreenChanged()
{
    const bool full = m_content->window()->isFullScreen();
    WindowButtonsPill::State::shared().setFullScreen(full);
    for (TrafficLight* light : m_buttons) light->setVisible(!full);
}

void WindowConfigurator::placeButtons()
{
    // Keeps a call that arrives while the buttons are being placed from starting a second round.
    if (m_placing) return;
    m_placing = true;
    // Refreshes the shared flag first, since the next test reads it.
    fullScreenChanged();
    if (!WindowButtonsPill::State::shared().fullScreen()) {
        const double scale = m_content->devicePixelRatioF();
        for (int i = 0; i < 3; ++i) {
            TrafficLight* light = m_buttons[i];
            // The centres fall at x = 44, 64 and 84 with y = 44, so the middle button sits at the
            // centre of the pill, which spans 22 to 106.
            const QPointF centreAt(pillX + pillHeight / 2 + buttonPitch * i, pillY + pillHeight / 2);
            const QPointF origin = centreAt - QPointF(light->width() / 2.0, light->height() / 2.0);
            // Rounds to device pixels and then to the whole logical units that move() takes. An
            // origin of 37 at scale 1.5 is 55.5, rounded to 56, back to 37.33 and placed at 37.
            const QPoint onPixels(static_cast<int>(std::lround(std::round(origin.x() * scale) / scale)),
                                  static_cast<int>(std::lround(std::round(origin.y() * scale) / scale)));
            if (light->pos() != onPixels) light->move(onPixels);
            light->raise();
        }
    }
    m_placing = false;
}

// Turns the pointer's place into the "away" hold. Entering the strip lifts it at once, so that a
// press right away can drag; leaving sets it.
void WindowConfigurator::noteStrip(bool inStrip)
{
    DragState& s = drag();
    s.inStrip = inStrip;
    const bool away = s.holds.contains(QStringLiteral("away"));
    if (inStrip && away) setWindowDragHold(false, QStringLiteral("away"), true);
    if (!inStrip && !away) setWindowDragHold(true, QStringLiteral("away"), false);
}

bool WindowConfigurator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content) {
        switch (event->type()) {
        case QEvent::Show: adopt(); break;
        case QEvent::Resize:
        case QEvent::WindowStateChange: placeButtons(); break;
        case QEvent::Hide: saveFrame(); break;
        default: break;
        }
        // The content still has to handle these events itself, so none is swallowed.
        return false;
    }
    if (!watched->isWindowType()) return false;
    if (event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool in = mouse->position().y() < std::min(topStripHeight, double(m_content->height()));
        // The state starts with inStrip false and no hold, so a change test alone would miss a
        // first move below the strip; the second condition sets the hold then.
        if (in != drag().inStrip || (!in && !drag().holds.contains(QStringLiteral("away")))) noteStrip(in);
    } else if (event->type() == QEvent::Leave) {
        noteStrip(false);
    } else if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const QPointF at = mouse->position();
        QWidget* top = m_content->window();
        if (!top->isMaximized() && !top->isFullScreen()) {
            Qt::Edges edges;
            // Edges combine at corners: a press at (3, 3) gives left and top. This comes before
            // the strip test, so the topmost 5 pixels resize rather than move, and a resize the
            // system refuses falls through to the drag.
            if (at.x() < resizeMargin) edges |= Qt::LeftEdge;
            if (at.x() > top->width() - resizeMargin) edges |= Qt::RightEdge;
            if (at.y() < resizeMargin) edges |= Qt::TopEdge;
            if (at.y() > top->height() - resizeMargin) edges |= Qt::BottomEdge;
            if (edges && top->windowHandle() && top->windowHandle()->startSystemResize(edges)) return true;
        }
        if (at.y() >= topStripHeight) return false;
        // A press may come with no move before it; this lifts the "away" hold so that
        // beginWindowDrag() does not refuse because of it.
        noteStrip(true);
        // Controls in the strip take their own presses.
        QWidget* under = m_content->childAt(at.toPoint());
        // Bare content has no child here and may drag. A child may only if its windowDragArea
        // property is true; an unset property reads as false.
        if (under && !under->property("windowDragArea").toBool()) return false;
        return beginWindowDrag(at);
    }
    return false;
}

bool WindowConfigurator::beginWindowDrag(const QPointF& windowPoint)
{
    QWidget* main = window();
    // The strip is tested again because this is also a public entry point that can be called
    // without eventFilter().
    if (!main || windowPoint.y() >= topStripHeight || !windowMovable()) return false;
    QWindow* handle = main->window()->windowHandle();
    return handle && handle->startSystemMove();
}

void WindowConfigurator::setWindowDragHold(bool on, const QString& reason, bool immediate)
{
    DragState& s = drag();
    // Holds form a set, not a count: a reason set twice is gone after one release.
    if (on)
        s.holds.insert(reason);
    else
        s.holds.remove(reason);
    const int turn = ++s.turn;
    if (!s.holds.isEmpty()) {
        // Lifting one reason while another remains ends here too, even when `immediate` is true.
        setMovable(false);
        return;
    }
    if (immediate) {
        setMovable(true);
        return;
    }
    // Dragging returns 600 ms after the last hold goes, unless holds change meanwhile. If a
    // release makes turn 5, a new hold 6 and its release 7, the timer of 5 does nothing and that
    // of 7 decides.
    QTimer::singleShot(600, QCoreApplication::instance(), [turn] {
        if (drag().turn == turn && drag().holds.isEmpty()) setMovable(true);
    });
}

void WindowConfigurator::setWindowMovable(bool on)
{
    setMovable(on);
}

bool WindowConfigurator::windowMovable()
{
    return drag().movable;
}

void WindowConfigurator::noteScrollWheel()
{
    DragState& s = drag();
    if (!s.holds.contains(QStringLiteral("scroll"))) setWindowDragHold(true, QStringLiteral("scroll"), false);
    if (!s.scrollRelease) {
        s.scrollRelease = new QTimer(QCoreApplication::instance());
        s.scrollRelease->setSingleShot(true);
        s.scrollRelease->setInterval(150);
        QObject::connect(s.scrollRelease, &QTimer::timeout, [] {
            setWindowDragHold(false, QStringLiteral("scroll"), false);
        });
    }
    // Restarts the 150 ms wait with each wheel event, so one hold spans a whole scroll. With the
    // delayed release on top, dragging returns about 750 ms after the last event if nothing else
    // holds it.
    s.scrollRelease->start();
}

void WindowConfigurator::installScrollMonitor()
{
    DragState& s = drag();
    // One monitor serves the whole process; later calls do nothing.
    if (s.scrollMonitor) return;
    s.scrollMonitor = new EventMonitor({QEvent::Wheel}, [](QEvent*) {
        noteScrollWheel();
        return false;
    });
}

} // namespace corbelia
