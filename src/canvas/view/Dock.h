#pragma once

#include "interface/Glass.h"
#include "library/NodeKind.h"

#include <QPointF>
#include <QPointer>
#include <optional>

namespace corbelia {

class CanvasModel;

// A new item being dragged out of the dock onto the canvas.
struct DockPlacing {
    NodeKind kind = NodeKind::page;
    QPointF point; // in the chrome's (the canvas screen's) coordinates
    bool operator==(const DockPlacing&) const = default;
};

// The glass pill centred along the bottom: New folder, New page (a click
// makes the item at a free place; a drag places it where it is dropped)
// and Upload with its menu.
class Dock : public GlassPill {
    Q_OBJECT
public:
    Dock(CanvasModel& model, QWidget* parent = nullptr);
    void setCompact(bool compact);
    bool compact() const { return m_compact; }
    GlassButton* button(int index) const { return m_buttons.value(index); }
    const std::optional<DockPlacing>& placing() const { return m_placing; }
    void reportFrames();

Q_SIGNALS:
    void placingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GlassButton* makeButton(const QString& symbol, const QString& text, const QString& label,
                            std::function<bool()> active);
    void openUploadMenu();
    void relabel();

    CanvasModel& m_model;
    bool m_compact = false;
    QList<GlassButton*> m_buttons;
    QStringList m_texts;
    // A press on a "new" button that became a drag (no click after it).
    bool m_dragOut = false;
    bool m_cancelled = false; // Escape during the drag
    std::optional<QPointF> m_pressAt;
    std::optional<DockPlacing> m_placing;
};

} // namespace corbelia
