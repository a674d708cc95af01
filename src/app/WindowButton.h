#pragma once

#include <QAbstractButton>

namespace corbelia {

// One round window button in the pill at the window's top left: close,
// minimise or zoom, with its glyph under the pointer.
class WindowButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Role { close, minimize, zoom };
    WindowButton(Role role, QWidget* parent);
    Role role() const { return m_role; }
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    Role m_role;
    bool m_hover = false;
};

} // namespace corbelia
