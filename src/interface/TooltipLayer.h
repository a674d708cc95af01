#pragma once

#include "interface/Animated.h"
#include "interface/TooltipCenter.h"

#include <QPointer>
#include <QTransform>
#include <QWidget>

namespace corbelia {

class AnimationPump;

// Where a tooltip bubble's centre goes beside its anchor: 11 above or below,
// 13.2 left or right; above and below are kept 10 inside the layer's left
// and right edges once the bubble's width is known. Never flipped.
QPointF tooltipBubbleCenter(const TooltipCenter::Tip& tip, double width, double height, double boundsWidth);
// The bubble's size for a tip: label, optional key chip, padding.
QSizeF tooltipBubbleSize(const TooltipCenter::Tip& tip);
// How text rolls like a drum, for t from 1 (below) through 0 (at rest) to
// -1 (above): turned about its horizontal axis by 50 degrees times t, seen
// in perspective, moved down by 10 times t; `box` is the text's row.
QTransform tooltipRoll(const QRectF& box, double t);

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
    // The text is rolling from one tip's to the next's.
    bool rolling() const { return m_rollIn.running() || m_rollOut.running(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changed();
    void popIn();

    QPointer<QWidget> m_window;
    std::optional<TooltipCenter::Tip> m_tip;
    std::optional<TooltipCenter::Tip> m_old;  // the tip whose text rolls out
    Animated m_popped{0}, m_closing{0}, m_x{0}, m_y{0}, m_width{0};
    Animated m_rollIn{0};   // t of the new text: 1 (below, tilted) to 0
    Animated m_rollOut{1};  // how far the old text has rolled out: 0 to 1
    int m_mount = -1;
    AnimationPump* m_pump;
};

} // namespace corbelia
