/*
 * Keeps what the shell registers in statics and answers the layers from them, with a fallback
 * wherever nothing is registered. Widgets are held by QPointer, so one that has been destroyed
 * reads as null and the null checks cover it. Each setter replaces its value whole, and setting an
 * empty function brings the fallback back.
 */
#include "interface/WindowServices.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace corbelia::WindowServices {

namespace {
QPointer<QWidget>& mainWindowRef()
{
    static QPointer<QWidget> w;
    return w;
}
std::function<bool(const QKeyEvent*)>& routing()
{
    static std::function<bool(const QKeyEvent*)> r;
    return r;
}
} // namespace

void setMainWindow(QWidget* content)
{
    mainWindowRef() = content;
}

QWidget* mainWindow()
{
    return mainWindowRef().data();
}

void setKeyRouting(std::function<bool(const QKeyEvent*)> isMainWindowKey)
{
    routing() = std::move(isMainWindowKey);
}

bool isMainWindowKey(const QKeyEvent* event)
{
    // A registered routing decides alone; none of the checks below run then.
    if (routing()) return routing()(event);
    if (QApplication::activeModalWidget()) return false;
    QWidget* main = mainWindow();
    if (!main) return true;
    QWidget* focus = QApplication::focusWidget();
    // Without a focused widget the active window stands in as the key's target.
    QWidget* target = focus ? focus->window() : QApplication::activeWindow();
    if (!target) return true;
    return target == main->window();
}

namespace {
bool g_keyWindowOverride = false;
QPointer<QWidget> g_windowButtons[3];
} // namespace

void centreOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    // The frame includes the window's decoration, and move() places a top-level window by that
    // same frame.
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void setStandardWindowButton(int kind, QWidget* button)
{
    if (kind >= 0 && kind < 3) g_windowButtons[kind] = button;
}

QWidget* standardWindowButton(int kind)
{
    return kind >= 0 && kind < 3 ? g_windowButtons[kind].data() : nullptr;
}

void setKeyWindowOverride(bool on)
{
    g_keyWindowOverride = on;
}

bool keyWindowOverride()
{
    return g_keyWindowOverride;
}

namespace {
std::function<void()>& restackRef()
{
    static std::function<void()> r;
    return r;
}
} // namespace

void setRestack(std::function<void()> restack)
{
    restackRef() = std::move(restack);
}

void raiseLayer(QWidget* layer)
{
    if (!layer) return;
    const QWidget* main = mainWindow();
    // The window's order covers only direct children of the main content; a layer with another
    // parent is raised among its own siblings.
    if (restackRef() && main && layer->parentWidget() == main) restackRef()();
    else layer->raise();
}

namespace {
std::function<bool(QWidget*)>& letGoRef()
{
    static std::function<bool(QWidget*)> l;
    return l;
}
} // namespace

void setLetGo(std::function<bool(QWidget* layer)> letGo)
{
    letGoRef() = std::move(letGo);
}

bool letGo(QWidget* layer)
{
    return layer && letGoRef() && letGoRef()(layer);
}

QRectF windowFrame(const QWidget* widget)
{
    if (!widget) return {};
    const QWidget* top = widget->window();
    // A top-level widget maps onto itself, so its frame starts at (0, 0).
    return QRectF(QPointF(widget->mapTo(top, QPoint(0, 0))), QSizeF(widget->size()));
}

QPointF pointerInWindow(const QWidget* fallback)
{
    const QWidget* w = mainWindow();
    if (!w) w = fallback ? fallback->window() : nullptr;
    // With no widget to map through, the point stays in global screen coordinates.
    if (!w) return QPointF(QCursor::pos());
    return QPointF(w->mapFromGlobal(QCursor::pos()));
}

} // namespace corbelia::WindowServices
