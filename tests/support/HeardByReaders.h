#pragma once

// What assistive technologies hear of the application, through Qt's own
// accessibility layer: while one of these lives the platform's
// accessibility is switched on, as a screen reader's presence switches it
// on, and every event is kept with its element's role and name as they were
// when it was raised. The offscreen platform has no reader to switch it on,
// so this reaches the platform's accessibility itself (Qt's private API, as
// Qt's own tests do). Link the test with Qt6::GuiPrivate.

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <optional>
#include <vector>

namespace corbelia::test {

class HeardByReaders {
public:
    struct Event {
        QAccessible::Event type;
        QAccessible::Role role;
        QString name;
    };
    HeardByReaders()
    {
        self() = this;
        m_previous = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            QAccessibleInterface* element = event->accessibleInterface();
            if (self() && element)
                self()->m_events.push_back({event->type(), element->role(), element->text(QAccessible::Name)});
        });
        if (QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
            platform->setActive(true);
    }
    ~HeardByReaders()
    {
        if (QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
            platform->setActive(false);
        QAccessible::installUpdateHandler(m_previous);
        self() = nullptr;
    }
    HeardByReaders(const HeardByReaders&) = delete;
    HeardByReaders& operator=(const HeardByReaders&) = delete;

    // The events of a type, raised for elements of `role` when one is given.
    std::vector<Event> of(QAccessible::Event type, std::optional<QAccessible::Role> role = std::nullopt) const
    {
        std::vector<Event> out;
        for (const Event& e : m_events)
            if (e.type == type && (!role || e.role == *role)) out.push_back(e);
        return out;
    }
    void clear() { m_events.clear(); }
    // Whether an alert named `words` has been heard (a ReaderMarker's).
    bool heardAlert(const QString& words) const
    {
        for (const Event& e : m_events)
            if (e.type == QAccessible::Alert && e.name == words) return true;
        return false;
    }
    // What was heard before the first alert named `words`: what a count
    // "once" or "never" reads, with a ReaderMarker's words.
    std::vector<Event> before(const QString& words) const
    {
        std::vector<Event> out;
        for (const Event& e : m_events) {
            if (e.type == QAccessible::Alert && e.name == words) break;
            out.push_back(e);
        }
        return out;
    }

private:
    static HeardByReaders*& self()
    {
        static HeardByReaders* current = nullptr;
        return current;
    }
    QAccessible::UpdateHandler m_previous = nullptr;
    std::vector<Event> m_events;
};

} // namespace corbelia::test
