#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

class QSocketNotifier;

namespace corbelia {

// Tells when volumes are mounted and unmounted. The kernel's mount table,
// /proc/self/mountinfo, wakes a poll for an exceptional condition whenever it
// changes; the table is then read again and compared with the last one. One
// for the process, made on the main thread; signals arrive there.
class VolumeMounts : public QObject {
    Q_OBJECT
public:
    static VolumeMounts& shared();
    ~VolumeMounts() override;

    // The mount points a mount table lists, in its order.
    static QStringList mountPoints(const QByteArray& mountinfo);
    const QStringList& current() const { return m_points; }
    // Reads the table now and signals what changed since the last read.
    void reread();

Q_SIGNALS:
    void mounted(const QString& path);
    void unmounted(const QString& path);

private:
    VolumeMounts();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QStringList m_points;
};

} // namespace corbelia
