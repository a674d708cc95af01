#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QWidget;

namespace corbelia {

// Tells its owner when a widget's place in its window may have changed
// because an ancestor moved or was resized (a scrolled container moves its
// content, a panel slides), which the widget itself never hears of. The
// chain is followed again when the widget or an ancestor changes parent.
// Owned by the widget.
class AncestorWatch : public QObject {
public:
    AncestorWatch(QWidget* widget, std::function<void()> moved);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QPointer<QWidget> m_widget;
    std::function<void()> m_moved;
    std::vector<QPointer<QWidget>> m_chain;
};

} // namespace corbelia
