#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace corbelia {

// Where Tab goes on from after a click on a control that took no keyboard
// (the glass buttons take the keyboard from Tab alone, so that the canvas
// keeps its keys): from that control, in the order drawn, rather than from
// wherever the keyboard still is. The keyboard moving, or any other key,
// forgets the click. One per window; main thread.
class TabStart : public QObject {
public:
    explicit TabStart(QWidget* window);
    ~TabStart() override;

    // The control clicked since the keyboard last moved, taken (asked once
    // per Tab); none when there is none or it can no longer take Tab.
    QWidget* take();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_clicked;
};

} // namespace corbelia
