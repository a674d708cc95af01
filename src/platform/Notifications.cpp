/*
 * Carries every named post over one Qt signal, which each observer connects to and filters by
 * name.
 */
#include "platform/Notifications.h"

namespace corbelia {

Notifications& Notifications::shared()
{
    static Notifications* instance = new Notifications; // lives for the process
    return *instance;
}

void Notifications::post(const QString& name, const QVariant& object)
{
    Q_EMIT posted(name, object);
}

QMetaObject::Connection Notifications::observe(const QString& name, QObject* context,
                                               std::function<void(const QVariant&)> handler)
{
    // Direct, so the handler has returned before post does, even when `context` lives in another
    // thread.
    return connect(this, &Notifications::posted, context,
                   [name, handler = std::move(handler)](const QString& n, const QVariant& object) {
                       // Runs for posts of other names too.
                       if (n == name) handler(object);
                   },
                   Qt::DirectConnection);
}

} // namespace corbelia
