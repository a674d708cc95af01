#pragma once

#include "interface/Animated.h"
#include "interface/TooltipCenter.h"

#include <QPointer>
#include <QWidget>

namespace corbelia {

class AnimationPump;

// Where a tooltip bubble's centre goes beside its anchor: 11 above or below,
// 13.2 left or right; above and below are kept 10 inside the layer's left
// and right edges once the bubble's width is known. Never flipped.
QPointF tooltipBubbleCenter(const TooltipCenter::Tip& tip, double width, double height, double boundsWidth);
// The bubble's size for a tip: label, optional key chip, padding.
QSizeF tooltipBubbleSize(const TooltipCenter::Tip& tip);

// The overlay that draws the shown tip as a dark translucent capsule with
// white text and an optional key chip. It pops in, slides and resizes when
// the tip switches, and shrinks toward its anchor while closing. Never takes
// clicks; hidden from assistive technologies.
class TooltipLayer : public QWidget {
    Q_OBJECT
public:
    explicit TooltipLayer(QWidget* window);
    // The bubble's frame now, in the layer (tests).
    QRectF bubbleFrame() const;
    double bubbleOpacity() const;
    double bubbleScale() const;
    bool animating() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changed();
    void popIn();

    QPointer<QWidget> m_window;
    std::optional<TooltipCenter::Tip> m_tip;
    QString m_oldText;
    Animated m_popped{0}, m_closing{0}, m_x{0}, m_y{0}, m_width{0}, m_roll{1};
    int m_mount = -1;
    AnimationPump* m_pump;
};

} // namespace corbelia
