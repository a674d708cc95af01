#pragma once

#include "interface/Animated.h"

#include <QObject>

class QAbstractButton;
class QPainter;

namespace corbelia {

class AnimationPump;

// The press look of the application's own button faces (rows, chips and
// capsules their owner draws): while the button is held down and enabled
// its face shrinks to 0.96 about its centre, and grows back when let go,
// eased out over 0.15 s times the slow-motion factor both ways. With
// reduced motion on, or in a disabled button, it stays whole. The pointing
// hand shows while the button is enabled. Colour and opacity stay the
// owner's: a disabled face looks as its owner draws it. Belongs to the
// button it is made for, which paints its face after `apply`. Main thread.
class PressStyle : public QObject {
    Q_OBJECT
public:
    explicit PressStyle(QAbstractButton* button);

    static constexpr double pressedScale = 0.96;
    // How long a press or a release takes.
    static double seconds();
    static Animation animation();

    // The scale aimed at now, the one drawn now, and whether it is moving.
    double target() const;
    double scale() const { return m_scale.value(); }
    bool moving() const { return m_scale.running(); }
    // Scales the painter about the centre of the button's face.
    void apply(QPainter& painter) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressChanged();

    // Its parent, alive as long as the style is; also kept as the object
    // it is, to know its events while it is being destroyed.
    QAbstractButton* m_button;
    QObject* m_watched;
    Animated m_scale{1.0};
    AnimationPump* m_pump;
};

} // namespace corbelia
