#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QTimer;
class QWidget;

namespace corbelia {

// A fixed-length animation driven once per display frame: each frame hands
// the eased progress on a cubic timing curve to `step`, the last frame
// exactly 1.0. The PDF zoom, the picture viewer and the canvas use it.
// Main thread only.
class ZoomGlide : public QObject {
    Q_OBJECT
public:
    struct Curve {
        double x1, y1, x2, y2;
    };
    ZoomGlide(double duration, Curve curve, std::function<void(double)> step, QObject* parent = nullptr);
    ~ZoomGlide() override;

    void start(QWidget* view);
    void stop();
    bool running() const { return m_link != nullptr; }
    // One frame whose target time is `timestamp` seconds on the glide's clock.
    void tick(double timestamp);
    double eased(double progress) const;
    double startTime() const { return m_start; }
    // Seconds on a monotonic clock.
    static double mediaTime();

private:
    double m_duration;
    Curve m_curve;
    std::function<void(double)> m_step;
    QTimer* m_link = nullptr;
    double m_start = 0;
};

} // namespace corbelia
