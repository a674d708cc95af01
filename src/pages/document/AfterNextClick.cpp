#include "pages/document/AfterNextClick.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace corbelia {

namespace {

// Watches the application's mouse-downs while an action is pending.
class ClickWatch : public QObject {
public:
    ClickWatch() : QObject(QCoreApplication::instance())
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { runPending(); });
    }
    void arm(std::function<void()> action)
    {
        runPending();
        m_pending = std::move(action);
        QCoreApplication::instance()->installEventFilter(this);
        m_timer.start(4000);
    }
    void runPending()
    {
        m_timer.stop();
        QCoreApplication::instance()->removeEventFilter(this);
        // Taken out first: the action may ask for a new one.
        std::function<void()> action = std::move(m_pending);
        m_pending = nullptr;
        if (action)
            action();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && m_pending)
            runPending();
        return false;
    }

private:
    std::function<void()> m_pending;
    QTimer m_timer;
};

} // namespace

void afterNextClick(std::function<void()> action)
{
    static ClickWatch* watch = new ClickWatch; // a child of the application
    watch->arm(std::move(action));
}

} // namespace corbelia
