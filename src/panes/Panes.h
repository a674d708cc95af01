#pragma once

#include "library/NodeKind.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace corbelia {

// The process-wide strip of panes beside the main view: the panes open,
// which one has the keyboard, and whether the main view is shown. Main
// thread only.
class Panes : public QObject {
    Q_OBJECT
public:
    struct Pane {
        QString id;
        std::optional<QString> nodeID;
        NodeKind kind = NodeKind::folder;
        std::optional<int> page;
        bool operator==(const Pane&) const = default;
    };

    static Panes& shared();

    const std::vector<Pane>& panes() const { return m_panes; }
    const QString& focusID() const { return m_focusID; }
    bool mainShown() const { return m_mainShown; }
    bool mainVisible() const { return m_mainShown; }
    const Pane* pane(const QString& id) const;

    // Opens an item (or an empty pane) beside the main view.
    void open(const std::optional<QString>& nodeID, NodeKind kind, std::optional<int> page);
    // Closes one pane; the focus goes back to the main view when it had it.
    void close(const QString& id);
    void returnToMain();
    void focusMain();
    void setFocus(const QString& id);
    void setMainShown(bool shown);
    void installKeyMonitor();
    bool keyMonitorInstalled() const { return m_monitorInstalled; }
    bool cancelDividerKeys() { return false; }

    std::function<QStringList()> mainNodeIDs;

Q_SIGNALS:
    void panesChanged();
    void focusChanged();
    void mainShownChanged();

private:
    Panes() = default;
    std::vector<Pane> m_panes;
    QString m_focusID = QStringLiteral("main");
    bool m_mainShown = true;
    bool m_monitorInstalled = false;
    int m_made = 0;
};

} // namespace corbelia
