#include "interface/FocusHeardAs.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QPointer>

namespace corbelia {

namespace {

struct Pending {
    QPointer<QWidget> widget;
    std::function<void()> tell;
    QAccessible::UpdateHandler before = nullptr;
    bool installed = false;
};

Pending& pending()
{
    static Pending one;
    return one;
}

void take(QAccessibleEvent* event);

// Puts back the handler that was there before; one installed over this one
// meanwhile stays.
void uninstall()
{
    Pending& p = pending();
    if (!p.installed) return;
    p.installed = false;
    const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(p.before);
    if (current != &take) QAccessible::installUpdateHandler(current);
}

// Runs the telling at most once.
void tellNow()
{
    std::function<void()> tell = std::exchange(pending().tell, nullptr);
    pending().widget = nullptr;
    if (tell) tell();
}

void take(QAccessibleEvent* event)
{
    Pending& p = pending();
    if (event->type() == QAccessible::Focus && p.widget && event->object() == p.widget.data()) {
        uninstall();
        tellNow();
        return;
    }
    // Everything else goes on as it would have.
    if (p.before) return p.before(event);
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&take);
}

} // namespace

void FocusHeardAs::part(QWidget* widget, std::function<void()> tell)
{
    // Without a reader there is no event to stand in for.
    if (!QAccessible::isActive()) return tell();
    Pending& p = pending();
    if (p.installed) {
        uninstall();
        tellNow();
    }
    p.widget = widget;
    p.tell = std::move(tell);
    p.before = QAccessible::installUpdateHandler(&take);
    p.installed = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (!pending().installed) return;
            uninstall();
            tellNow();
        },
        Qt::QueuedConnection);
}

} // namespace corbelia
