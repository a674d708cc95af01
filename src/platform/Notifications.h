#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace corbelia {

// The process-wide notification hub: parts tell each other of changes by
// name ("app.corbelia.pages-changed-elsewhere", ...), with an optional object.
// Posting delivers synchronously to every observer on the posting thread.
class Notifications : public QObject {
    Q_OBJECT
public:
    static Notifications& shared();

    void post(const QString& name, const QVariant& object = {});

    // Calls `handler` for every post of `name`, until `context` is destroyed.
    QMetaObject::Connection observe(const QString& name, QObject* context,
                                    std::function<void(const QVariant&)> handler);

Q_SIGNALS:
    void posted(const QString& name, const QVariant& object);

private:
    Notifications() = default;
};

} // namespace corbelia
