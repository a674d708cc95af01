#pragma once

#include "interface/Animated.h"

#include <QPointer>
#include <QWidget>

namespace corbelia {

class DisplayTicker;

// Blurs the window's surface while a modal surface (palette, sheet, update
// panel, coworker panel) is up, animating the blur in and out. It lies over
// the backdrop it is given and draws it blurred, stepped at the frame rate
// of the window's screen, and never takes the pointer. It draws the blur
// itself rather than setting an effect on the backdrop: Qt cannot draw a
// graphics effect inside another, and the fades of the screens beneath
// (a viewer growing in as the palette leaves) use effects of their own.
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setRadius(double radius);
    void setShown(bool shown);
    void tick();

    QPointer<QWidget> m_backdrop;
    Animated m_shownRadius{0};
    DisplayTicker* m_ticker;
    int m_animationTurn = 0; // the turn the running animation belongs to
    bool m_on = false;
    int m_turn = 0;
    double m_radius = 0;
    bool m_shown = false;
};

} // namespace corbelia
