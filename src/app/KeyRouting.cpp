/*
 * Decides whether a key belongs to the main window by comparing top-level windows, and passes that
 * test to WindowServices.
 */
#include "app/KeyRouting.h"

#include "app/WindowConfigurator.h"
#include "interface/WindowServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace corbelia::KeyRouting {

bool isMainWindowEvent(const QKeyEvent* event, const QObject* receiver)
{
    (void)event;
    if (QApplication::activeModalWidget()) return false;
    QWidget* main = WindowConfigurator::window();
    if (!main) return true;
    // A receiver that is no widget falls back to the focus widget, then the active window; with
    // none of them the key counts as the main window's.
    const QWidget* target = qobject_cast<const QWidget*>(receiver);
    if (!target) target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    if (!target) return true;
    return target->window() == main->window();
}

void install()
{
    WindowServices::setKeyRouting([](const QKeyEvent* event) { return isMainWindowEvent(event); });
}

} // namespace corbelia::KeyRouting
