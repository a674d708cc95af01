#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace corbelia {

// The keyboard's way out of the menu bar. Alt or F10 gives the bar the
// keyboard; with no menu open, Escape or Alt again leaves it and hands the
// keyboard back to the control that had it before. A row chosen in one of
// the bar's menus runs while the bar still holds the keyboard, so that what
// the command opens takes it from the bar; Qt would first give it back to
// the control below, which a reader hears on the way.
class MenuBarKeys : public QObject {
    Q_OBJECT
public:
    explicit MenuBarKeys(QMenuBar* bar);
    // The control the bar took the keyboard from, the one to go back to.
    QWidget* before() const { return m_before; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool menuEvent(QMenu* menu, QEvent* event);
    void choose(QAction* row);
    void leave();

    QMenuBar* m_bar;
    QPointer<QWidget> m_before;
};

} // namespace corbelia
