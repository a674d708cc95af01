#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

class QDBusMessage;

namespace corbelia {

// Notifications between processes of the same user ("app.corbelia.library-
// changed" from the tool server to the application). Carried as a signal on
// the D-Bus session bus; with no bus it does nothing. A received signal is
// only ever a hint: observers re-read what they need and trust nothing in it
// beyond its name and the text it carries.
class DistributedNotifications : public QObject {
    Q_OBJECT
public:
    static DistributedNotifications& shared();

    // Posts `name` with an optional text object (a library root path).
    // Returns false when there is no session bus.
    bool post(const QString& name, const QString& object = {});
    // Waits until every notice posted so far has left this process and
    // reached the bus, which then delivers it even after this process is
    // gone; at most `timeoutMs`. False when one may be lost.
    bool flush(int timeoutMs = 2000);

    // Calls `handler(object)` on the main thread for every signal of `name`
    // sent by a process of this user, or by one that left the bus before its
    // user could be asked. Returns false when there is no bus.
    bool observe(const QString& name, QObject* context, std::function<void(const QString&)> handler);

    static constexpr const char* path = "/app/corbelia/Notifications";
    static constexpr const char* interface = "app.corbelia.Notifications";
    static constexpr const char* member = "Posted";

Q_SIGNALS:
    void received(const QString& name, const QString& object);

private Q_SLOTS:
    void onMessage(const QDBusMessage& message);

private:
    DistributedNotifications() = default;
    bool m_listening = false;
    std::atomic<bool> m_posted = false; // posts may come from any thread
};

} // namespace corbelia
