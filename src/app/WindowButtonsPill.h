#pragma once

#include <QObject>
#include <QWidget>

namespace corbelia {

// The glass capsule behind the window buttons, 84 by 44 at the window's
// top-left corner; hidden in full screen. Never takes the pointer.
class WindowButtonsPill : public QWidget {
    Q_OBJECT
public:
    // Whether the window is in full screen, written by the configurator.
    class State : public QObject {
    public:
        static State& shared();
        bool fullScreen() const { return m_fullScreen; }
        void setFullScreen(bool on);
        std::function<void()> onChange;

    private:
        bool m_fullScreen = false;
    };

    explicit WindowButtonsPill(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace corbelia
