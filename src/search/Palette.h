#pragma once

#include "library/Node.h"

#include <QObject>
#include <functional>
#include <optional>

namespace corbelia {

// The process-wide command palette model: whether it is open, its query,
// and the three open actions the window gives it. Main thread only.
class Palette : public QObject {
    Q_OBJECT
public:
    static Palette& shared();

    bool isOpen() const { return m_isOpen; }
    const QString& query() const { return m_query; }
    void open();
    void close();
    // Installs the palette's key handling once.
    void installKeyMonitor();
    bool keyMonitorInstalled() const { return m_monitorInstalled; }

    std::function<void(const Node&)> onOpen;
    std::function<void(const Node&, int page, const QString& find)> onOpenAt;
    std::function<void(const Node&, std::optional<int> page)> onOpenBeside;

    // Where the palette sends its analytics events; set by the application.
    static std::function<void(const QString&)> track;

Q_SIGNALS:
    void isOpenChanged();

private:
    Palette() = default;
    bool m_isOpen = false;
    QString m_query;
    bool m_monitorInstalled = false;
};

} // namespace corbelia
