#pragma once

#include "library/NodeKind.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QMouseEvent;

namespace corbelia {

class EventMonitor;
class Library;
struct Node;

// The process-wide strip of panes beside the main view: which items stand
// side by side at a given width, each pane's back stack, the active and the
// focused column, the columns' relative widths and the keyboard resizing of
// a divider. The main view takes part under the id "main" without being a
// pane. Observed fields notify only when their value changes; the layout
// bookkeeping (frames, layout width, ...) notifies nobody. Main thread only.
class Panes : public QObject {
    Q_OBJECT
public:
    struct Spot {
        std::optional<QString> nodeID;
        NodeKind kind = NodeKind::folder;
        bool operator==(const Spot&) const = default;
    };
    struct Pane {
        QString id;
        std::optional<QString> nodeID;
        NodeKind kind = NodeKind::folder;
        std::optional<int> page;
        std::vector<Spot> back;
        bool operator==(const Pane&) const = default;
    };
    struct Divider {
        QString before;
        QString after;
        bool operator==(const Divider&) const = default;
    };
    struct Layout {
        QStringList visible;
        QHash<QString, double> widths;
    };

    static constexpr double onePaneThreshold = 700;
    static constexpr double twoPaneThreshold = 1200;
    static constexpr double dividerGap = 8.8;
    static constexpr double minimumColumn = 308;
    static constexpr double folderWeight = 0.32;
    static constexpr double shareLow = 0.45;
    static constexpr double shareHigh = 0.55;
    static constexpr double shareStep = 0.05;
    static constexpr double resizeStep = 88;
    static inline const QString mainID = QStringLiteral("main");

    static Panes& shared();
    // Hands the canvas its way to the shared strip; once, at start-up.
    static void registerWithCanvas();
    // A model of its own, for tests.
    Panes() = default;
    // The library whose items the panes show: their titles come from it,
    // and panes whose items it lost close. Without one a pane has no title
    // of its own and nothing is pruned. The layout that shows the strip
    // hands over its library, which outlives the layout.
    void useLibrary(const Library& library);

    // Observed.
    const std::vector<Pane>& panes() const { return m_panes; }
    const QString& activeID() const { return m_activeID; }
    const std::optional<QString>& fullscreenID() const { return m_fullscreenID; }
    const QHash<QString, double>& weights() const { return m_weights; }
    bool resizing() const { return m_resizing; }
    void setResizing(bool on);
    const std::optional<Divider>& keyDivider() const { return m_keyDivider; }
    bool dividerKeyed() const { return m_dividerKeyed; }
    // The ids of the items the main view shows full-window.
    void setMainNodeIDs(std::function<QStringList()> ids);
    QStringList mainNodeIDs() const { return m_mainNodeIDs ? m_mainNodeIDs() : QStringList(); }

    // Layout bookkeeping, unobserved.
    const Layout& lastLayout() const { return m_lastLayout; }
    void setLastLayout(Layout layout) { m_lastLayout = std::move(layout); }
    double layoutWidth() const { return m_layoutWidth; }
    void setLayoutWidth(double width) { m_layoutWidth = width; }
    // Frames in the window's coordinates, origin top left.
    const QHash<QString, QRectF>& frames() const { return m_frames; }
    void setFrame(const QString& id, const QRectF& frame) { m_frames[id] = frame; }
    void removeFrame(const QString& id) { m_frames.remove(id); }
    const QString& focusID() const { return m_focusID; }
    void setFocusID(const QString& id);
    bool mainShown() const { return m_mainShown; }
    const Pane* pane(const QString& id) const;

    // Reading the strip.
    QStringList visible(double width) const;
    bool mainVisible() const { return visible(m_layoutWidth).contains(mainID); }
    QHash<QString, double> widths(const QStringList& visible, double total) const;
    double mainWidth(std::optional<double> width, double fallback);
    QString title(const Pane& pane) const;

    // Changing the strip.
    void open(const std::optional<QString>& nodeID, NodeKind kind, std::optional<int> page);
    void open(const Node& node, std::optional<int> page);
    void show(const QString& paneID, const Node& node);
    void replace(const QString& paneID, const std::optional<QString>& nodeID, NodeKind kind);
    void back(const QString& paneID);
    void activate(const QString& id);
    void toggleFullscreen(const QString& paneID);
    void returnToMain();
    void focusMain();
    void close(const QString& paneID);
    void requestClose(const QString& paneID, std::function<void()> then = nullptr);
    void closeAll();
    void pruneGone();
    void keepFocusVisible();

    // Widths.
    double setWeights(const QHash<QString, double>& widths, const QStringList& ids);
    void setShare(const QString& before, const QString& after, double share);
    void resize(const QString& id, const QString& action, const QStringList& ids, const QHash<QString, double>& widths);

    // Input monitors.
    void beginDividerKeys(const QString& before, const QString& after);
    bool isKeyResizing() const { return m_keyDivider.has_value(); }
    // Ends a keyboard resize of a divider; true when one was running, so a
    // screen's key that arrives during one only ends it.
    bool cancelDividerKeys();
    void installMonitors();
    void installPaneShortcut();
    bool monitorsInstalled() const;
    // The monitors' handlers; true swallows the event.
    bool handleDividerKey(const QKeyEvent* event);
    bool handlePaneShortcut(const QKeyEvent* event);
    // `point` is the click in window coordinates, origin top left.
    void activateAt(QPointF point, bool hasWindow);

Q_SIGNALS:
    void panesChanged();
    void activeIDChanged();
    void recentIDsChanged();
    void fullscreenIDChanged();
    void weightsChanged();
    void resizingChanged();
    void keyDividerChanged();
    void dividerKeyedChanged();
    void mainNodeIDsChanged();
    // Unobserved in the model's sense, but told for the window's own use.
    void focusChanged();
    void mainShownChanged();

private:
    void setPanes(std::vector<Pane> panes);
    void setActiveID(const QString& id);
    void setRecentIDs(const QStringList& ids);
    void setFullscreenID(const std::optional<QString>& id);
    void setWeight(const QString& id, double weight);
    void setKeyDivider(const std::optional<Divider>& divider);
    void setDividerKeyed(bool keyed);
    void noteRecent(const QString& id);
    Pane* find(const QString& id);
    bool overlayOpen() const;

    std::vector<Pane> m_panes;
    QString m_activeID = mainID;
    QStringList m_recentIDs;
    std::optional<QString> m_fullscreenID;
    QHash<QString, double> m_weights;
    bool m_resizing = false;
    std::optional<Divider> m_keyDivider;
    bool m_dividerKeyed = false;
    std::function<QStringList()> m_mainNodeIDs;
    QPointer<const Library> m_library;

    Layout m_lastLayout;
    double m_layoutWidth = 0;
    QPointer<EventMonitor> m_dividerKeys;
    QHash<QString, QRectF> m_frames;
    QPointer<EventMonitor> m_activation;
    QPointer<EventMonitor> m_paneShortcut;
    QString m_focusID = mainID;
    bool m_mainShown = true;
    std::optional<double> m_lastMainWidth;
};

} // namespace corbelia
