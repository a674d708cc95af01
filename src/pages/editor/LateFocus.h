#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

namespace corbelia {

// A focus given a moment after a control shows (a page's text is read on a
// worker and laid out a turn later), that stands back once the person has
// acted: a key or a button pressed anywhere in the application since it was
// asked for, or the control hidden again (its screen left), and the keyboard
// stays where the person put it. An Escape that let go of the text is not
// undone a moment later. Lives, while it waits, as a child of the control
// named "LateFocus"; it deletes itself once it has given the focus or stood
// back. Main thread only.
class LateFocus : public QObject {
    Q_OBJECT
public:
    // After `delay` ms, `give(to)` runs if `to` shows by then, else it tries
    // again every `delay` ms, `retries` times more.
    static void give(QWidget* to, int delay, int retries, std::function<void(QWidget*)> give);
    // Whether one still waits to give `to` the keyboard.
    static bool pending(const QWidget* to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LateFocus(QWidget* to, int delay, int retries, std::function<void(QWidget*)> give);
    void due();
    void end();

    QPointer<QWidget> m_to;
    std::function<void(QWidget*)> m_give;
    int m_retries;
    bool m_seen = false;
    QTimer m_timer;
};

} // namespace corbelia
