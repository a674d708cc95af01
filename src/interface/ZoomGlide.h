#pragma once

#include <QObject>
#include <array>
#include <functional>
#include <memory>

class QWidget;

namespace corbelia {

class DisplayTicker;

// Drives one eased glide by display frames: every frame it calls `step` with
// the eased progress in 0...1, and finally with exactly 1, after which it
// stops itself. The canvas camera and the viewer's zoom both glide with it.
// Main thread only.
class ZoomGlide : public QObject {
    Q_OBJECT
public:
    using Curve = std::array<double, 4>; // x1, y1, x2, y2 of a cubic timing curve
    ZoomGlide(double duration, Curve curve, std::function<void(double)> step);
    ~ZoomGlide() override;

    // Ticks with the frames of the view's screen from now on.
    void start(QWidget* view);
    // One frame whose picture shows at `targetTimestamp` (seconds on the
    // clock of Animated::now()).
    void tick(double targetTimestamp);
    void stop();
    bool running() const;

    double duration() const { return m_duration; }
    // y(u) where x(u) = progress on the timing curve, by at most 8 Newton steps.
    static double eased(double progress, const Curve& curve);

private:
    double m_duration;
    Curve m_curve;
    std::function<void(double)> m_step;
    std::unique_ptr<DisplayTicker> m_link;
    double m_start = 0;
};

} // namespace corbelia
