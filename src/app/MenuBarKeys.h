#pragma once

#include <QObject>
#include <QPointer>

class QMenuBar;
class QWidget;

namespace corbelia {

// The keyboard's way out of the menu bar. Alt or F10 gives the bar the
// keyboard; with no menu open, Escape or Alt again leaves it and hands the
// keyboard back to the control that had it before.
class MenuBarKeys : public QObject {
    Q_OBJECT
public:
    explicit MenuBarKeys(QMenuBar* bar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void leave();

    QMenuBar* m_bar;
    QPointer<QWidget> m_before;
};

} // namespace corbelia
