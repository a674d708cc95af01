#pragma once

#include "interface/Animated.h"
#include "interface/TextOverlay.h"

#include <QUuid>
#include <QWidget>
#include <functional>

namespace corbelia {

class AnimationPump;
class BlockDrag;

// One of the two small square controls the block gutter shows at the left
// of the hovered block: the plus handle adds a block (Alt-click: above), the
// grip opens the block menu on a click or a right-click and moves the block
// when dragged. It shows its tip above itself and sinks a little while
// pressed. Main thread only.
class GutterHandle : public QWidget, public TextOverlay {
    Q_OBJECT
public:
    enum class Kind { plus, grip };
    explicit GutterHandle(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    std::function<void()> action;
    BlockDrag* drag = nullptr; // the grip's
    bool open() const { return m_open; }
    void setOpen(bool open);
    bool hovered() const { return m_hovered; }
    bool pressed() const { return m_pressed; }
    bool dragging() const { return m_dragging; }
    // Alt was held at the last press.
    bool option() const { return m_option; }
    // The press as the accessibility action does it: never with Alt.
    void accessiblePress();
    Qt::CursorShape cursorShape() const;

    QString label() const;
    QString help() const;
    QString tipLabel() const;
    QString tipShortcut() const;

    static constexpr double side = 26.4;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void setPressed(bool pressed);
    Kind m_kind;
    bool m_open = false;
    bool m_hovered = false;
    bool m_dragging = false;
    bool m_pressed = false;
    bool m_option = false;
    QUuid m_tipOwner = QUuid::createUuid();
    Animated m_scale{1};
    AnimationPump* m_pump;
};

} // namespace corbelia
