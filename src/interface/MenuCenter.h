#pragma once

#include "interface/MenuEntry.h"
#include "interface/Motion.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>

class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace corbelia {

enum class MenuPlacement { bottomStart, bottomEnd, topStart, topEnd, at };

// The controller of the one open menu of the application's own menus and
// its one open submenu: opening, closing with its short animation, focus
// given back, the highlight moved by pointer and keys, submenus, choosing,
// closing on clicks elsewhere, refreshing entries in place. The menu layer
// draws what it holds. All geometry is in the "window" space. Main thread.
class MenuCenter : public QObject {
    Q_OBJECT
public:
    struct Open {
        QString id;
        QRectF anchor;
        MenuPlacement placement = MenuPlacement::bottomStart;
        double width = 220;
        std::vector<MenuEntry> entries;
        std::optional<double> maxHeight;
        bool light = false;
        bool solid = false;
        std::optional<QRectF> trigger;
        // The control or view the menu belongs to, by which a reader names
        // it (a button of a pill anchored by the whole pill).
        QPointer<QWidget> owner;
        // A key opened it (the last input was a key, not the pointer): it
        // starts on its first enabled row.
        bool byKeys = false;

        bool takesAllKeys() const;
    };
    struct Sub {
        QString parent;
        QRectF anchor;
        std::vector<MenuEntry> entries;
    };

    static MenuCenter& shared();

    const std::optional<Open>& current() const { return m_current; }
    bool isOpen(const QString& id) const { return m_current && m_current->id == id; }
    void open(const QString& id, const QRectF& anchor, MenuPlacement placement, double width,
              std::vector<MenuEntry> entries, std::optional<double> maxHeight = std::nullopt, bool light = false,
              bool solid = false, std::optional<QRectF> trigger = std::nullopt,
              std::function<void()> onDismiss = nullptr, QWidget* owner = nullptr);
    void toggle(const QString& id, const QRectF& anchor, MenuPlacement placement, double width,
                std::vector<MenuEntry> entries, bool solid = false, QWidget* owner = nullptr);
    void close();
    void refresh(const QString& id, std::vector<MenuEntry> entries);

    const std::optional<QString>& highlighted() const { return m_highlighted; }
    void setHighlighted(const std::optional<QString>& id);
    bool highlightByKey() const { return m_highlightByKey; }
    // The keys opened the open menu: they start on its first enabled row,
    // lit as the arrows light one.
    void highlightFirst();

    // From the panel and rows.
    void hover(const QString& id, std::optional<QPointF> at);
    void openSub(const MenuItem& item, bool byKey);
    void closeSub(const QString& except);
    void activate(const MenuItem& item);
    void reportRowFrame(const QString& id, const QRectF& frame) { m_rowFrames[id] = frame; }

    // The monitors' handlers; true swallows the event.
    bool handleKey(const QKeyEvent* event);
    void handleMouse(const QMouseEvent* event);

    // Read by the layer and panels.
    const std::optional<Open>& shown() const { return m_shown; }
    const std::optional<Sub>& sub() const { return m_sub; }
    bool closing() const { return m_closing; }
    int mount() const { return m_mount; }
    int updateTurn() const { return m_updateTurn; }
    int closeTurn() const { return m_closeTurn; }
    QRectF panelFrame() const { return m_panelFrame; }
    QRectF subFrame() const { return m_subFrame; }
    void setPanelFrame(const QRectF& r) { m_panelFrame = r; }
    void setSubFrame(const QRectF& r) { m_subFrame = r; }
    const QHash<QString, QRectF>& rowFrames() const { return m_rowFrames; }
    std::optional<QPointF> pointer() const { return m_pointer; }
    bool monitorsInstalled() const { return m_monitor != nullptr; }
    QWidget* returnFocus() const;

Q_SIGNALS:
    void currentChanged();
    // `shown` or its entries changed; the layer rebuilds its panels.
    void shownChanged();
    void subChanged();
    void closingChanged(const corbelia::Animation& animation);
    void highlightedChanged();

private:
    MenuCenter();
    class Monitor;
    class InputWatch;
    void finishClose(int turn);
    void installMonitors();
    void watchInput();
    bool lastInputWasKey() const;
    void removeMonitors();
    const std::vector<MenuEntry>& activeList() const;
    bool navigate(int macCode);
    void setHighlight(const std::optional<QString>& id, bool byKey);

    std::optional<Open> m_current;
    std::optional<Sub> m_sub;
    bool m_subKeys = false;
    QRectF m_subFrame;
    QHash<QString, QRectF> m_rowFrames;
    std::optional<Open> m_shown;
    bool m_closing = false;
    int m_closeTurn = 0;
    int m_mount = 0;
    std::optional<QString> m_highlighted;
    bool m_highlightByKey = false;
    std::optional<QPointF> m_pointer;
    Monitor* m_monitor = nullptr;
    InputWatch* m_inputWatch = nullptr;
    QRectF m_panelFrame;
    std::function<void()> m_onDismiss;
    QPointer<QObject> m_returnFocus;
    int m_updateTurn = 0;
};

} // namespace corbelia
