// What a screen reader hears from the window: every accessibility event
// the application raises, taken by a handler in place of the platform's
// bridge and read as it is raised.

#pragma once

#include "support/HeardByReaders.h"
#include "support/ReaderMarker.h"

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace corbelia::test {

// One event as the reader heard it, read when it was raised (its element
// may be gone by the time the test looks).
struct Heard {
    QAccessible::Event type = QAccessible::InvalidEvent;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QStringList actions;
    bool focused = false;
    bool checked = false;
    // Where the element stood, on the screen, and what it stood for (to
    // tell which it was, never to reach).
    QRect rect;
    const QObject* object = nullptr;
    QString kind;
};

// Takes every accessibility event of the application while it lives.
class Listener {
public:
    Listener()
    {
        // As a screen reader does: it asks the platform for the tree.
        if (QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
            platform->setActive(true);
        QAccessible::setActive(true);
        heard().clear();
        m_before = QAccessible::installUpdateHandler(&Listener::take);
    }
    ~Listener() { QAccessible::installUpdateHandler(m_before); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    static QList<Heard>& heard()
    {
        static QList<Heard> all;
        return all;
    }
    static QList<Heard> of(QAccessible::Event type)
    {
        QList<Heard> found;
        for (const Heard& one : heard())
            if (one.type == type) found.append(one);
        return found;
    }
    // Whether the marker's last one has arrived, and the events of a type
    // heard before it: what a count "once" or "never" reads.
    static bool arrived(const ReaderMarker& marker)
    {
        for (const Heard& one : heard())
            if (one.object == marker.object() && one.name == marker.words()) return true;
        return false;
    }
    static QList<Heard> before(const ReaderMarker& marker, QAccessible::Event type)
    {
        QList<Heard> found;
        for (const Heard& one : heard()) {
            if (one.object == marker.object() && one.name == marker.words()) break;
            if (one.type == type) found.append(one);
        }
        return found;
    }

private:
    static void take(QAccessibleEvent* event)
    {
        QAccessibleInterface* element = event->accessibleInterface();
        if (!element || !element->isValid()) return;
        Heard one;
        one.type = event->type();
        one.role = element->role();
        one.name = element->text(QAccessible::Name);
        one.description = element->text(QAccessible::Description);
        if (QAccessibleActionInterface* actions = element->actionInterface()) one.actions = actions->actionNames();
        one.focused = element->state().focused;
        one.checked = element->state().checked;
        one.rect = element->rect();
        one.object = element->object();
        if (one.object) one.kind = QString::fromLatin1(one.object->metaObject()->className());
        heard().append(one);
    }

    QAccessible::UpdateHandler m_before = nullptr;
};

// The names of the alerts heard, in order.
inline QStringList alertsHeard(const test::HeardByReaders& heard)
{
    QStringList names;
    for (const test::HeardByReaders::Event& e : heard.of(QAccessible::Alert)) names << e.name;
    return names;
}

// The events of a type heard before the marker's last one.
inline std::vector<test::HeardByReaders::Event> heardBefore(const test::HeardByReaders& heard,
                                                            const ReaderMarker& marker, QAccessible::Event type)
{
    std::vector<test::HeardByReaders::Event> out;
    for (const test::HeardByReaders::Event& e : heard.before(marker.words()))
        if (e.type == type) out.push_back(e);
    return out;
}

} // namespace corbelia::test
