/*
 * An application-wide event filter notes each size change of a visible window on a Resizing
 * object, a direct child of that window, so the state goes when the window goes. Each change
 * restarts its single-shot timer, and the window counts as live while the timer runs or a hold is
 * on. When the timer runs out with no hold, ended() reaches the callbacks connected by whenEnded.
 */
#include "interface/LiveResize.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QWidget>

namespace corbelia::LiveResize {

namespace {

// One per window that changed size: the rest's timer and the holds.
class Resizing : public QObject {
    Q_OBJECT
public:
    explicit Resizing(QWidget* window)
        : QObject(window)
    {
        m_rest.setSingleShot(true);
        m_rest.setInterval(qRound(restSeconds * 1000));
        connect(&m_rest, &QTimer::timeout, this, &Resizing::settle);
    }
    bool active() const { return m_held || m_rest.isActive(); }
    // Starting a running timer again pushes the end back: steps at 0, 100 and 200 ms end at about
    // 350 ms.
    void resized() { m_rest.start(); }
    void hold(bool on)
    {
        m_held = on;
        if (!on) m_rest.start();
    }

Q_SIGNALS:
    void ended();

private:
    void settle()
    {
        // A timeout during a hold passes silently; letting go starts the timer again, so the end
        // still comes.
        if (!m_held) Q_EMIT ended();
    }

    QTimer m_rest;
    bool m_held = false;
};

Resizing* of(const QWidget* widget, bool make)
{
    QWidget* window = widget ? widget->window() : nullptr;
    if (!window) return nullptr;
    // A deeper search could find the Resizing of a dialog parented to this window.
    if (auto* found = window->findChild<Resizing*>(QString(), Qt::FindDirectChildrenOnly)) return found;
    return make ? new Resizing(window) : nullptr;
}

class Watch : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // A window's first size, as it is shown or laid out, is no resize.
        if (event->type() == QEvent::Resize && object->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(object);
            const auto* resize = static_cast<QResizeEvent*>(event);
            if (widget->isWindow() && widget->isVisible() && resize->oldSize().isValid() &&
                resize->oldSize() != resize->size())
                of(widget, true)->resized();
        }
        return false;
    }
};

} // namespace

void watch()
{
    static Watch* installed = nullptr;
    if (installed || !qApp) return;
    installed = new Watch;
    installed->setParent(qApp);
    qApp->installEventFilter(installed);
}

bool active(const QWidget* widget)
{
    watch();
    const Resizing* resizing = of(widget, false);
    return resizing && resizing->active();
}

void whenEnded(const QWidget* widget, QObject* context, std::function<void()> ended)
{
    watch();
    Resizing* resizing = of(widget, false);
    if (!resizing || !resizing->active()) return;
    // The lambda needs its own connection, which exists only once connect returns, so both share
    // this slot.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(resizing, &Resizing::ended, context, [once, ended = std::move(ended)] {
        QObject::disconnect(*once);
        ended();
    });
}

void hold(QWidget* window, bool on)
{
    watch();
    if (Resizing* resizing = of(window, on)) resizing->hold(on);
}

} // namespace corbelia::LiveResize

#include "LiveResize.moc"
