#pragma once

#include "interface/Animated.h"

#include <QPointer>
#include <QWidget>

class QGraphicsBlurEffect;

namespace corbelia {

class DisplayTicker;

// Blurs the window's surface while a modal surface (palette, sheet, update
// panel, coworker panel) is up, animating the blur in and out. It draws
// nothing itself and never takes the pointer: the blur is an effect on the
// backdrop it is given, stepped at the frame rate of the window's screen,
// whose blurred picture Qt keeps while the backdrop does not change (the
// panel above animates freely over it). The effect is there only while its
// radius is a pixel or more: below that it draws its source straight onto
// the device, and a screen beneath that fades through an effect of its own
// (a viewer growing in as the palette leaves) would then open a second
// painter on it.
class VeilBlur : public QWidget {
    Q_OBJECT
public:
    VeilBlur(QWidget* backdrop, QWidget* parent);

    void setOn(bool on);
    bool on() const { return m_on; }
    int turn() const { return m_turn; }
    double radius() const { return m_radius; }
    bool shown() const { return m_shown; }
    bool animating() const;

    static constexpr double onRadius = 3.85;
    static constexpr double inSeconds = 0.26;
    static constexpr double outSeconds = 0.17;
    static constexpr double finalHideSeconds = 0.45;

private:
    void setRadius(double radius);
    void setShown(bool shown);
    void applyEffect();
    void tick();

    QPointer<QWidget> m_backdrop;
    QPointer<QGraphicsBlurEffect> m_effect;
    Animated m_shownRadius{0};
    DisplayTicker* m_ticker;
    int m_animationTurn = 0; // the turn the running animation belongs to
    bool m_on = false;
    int m_turn = 0;
    double m_radius = 0;
    bool m_shown = false;
};

} // namespace corbelia
