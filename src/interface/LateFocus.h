#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QList>
#include <functional>
#include <memory>

class QKeyEvent;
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
    // The keyboard for a field shown now or a moment from now (a panel
    // popping in on a shortcut): `give(field)` runs at once if the field
    // can take the keyboard, else as soon as it can, while `wanted` answers
    // true. Meanwhile the keys typed for the field's window are held, and
    // once the field has the keyboard (and kept it for a turn of the event
    // loop) they reach it in the order typed, so nothing typed after the
    // shortcut goes to what the field covers or is lost. A click anywhere,
    // the field hidden or gone, or two seconds without it taking the
    // keyboard end the holding, and what was held is dropped.
    static void take(QWidget* field, std::function<void(QWidget*)> give, std::function<bool()> wanted = {});
    // Whether keys are held for `field`.
    static bool holding(const QWidget* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class HeldKeys;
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
