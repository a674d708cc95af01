#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QScreen;
class QTimer;
class QWidget;

namespace corbelia {

// The frame-rate range a display link asks for on a screen (the primary
// screen when none is given).
struct FrameRateRange {
    double minimum = 60, maximum = 60, preferred = 60;
    bool operator==(const FrameRateRange&) const = default;
};
FrameRateRange frameRateRange(const QScreen* screen = nullptr);
FrameRateRange frameRateRangeForRate(double maximumFramesPerSecond);

// Per-frame work driven at the display's rate, with the step clamped so a
// stalled frame never makes a jump: 0 to 0.05 s, one frame's duration first.
class DisplayTicker : public QObject {
    Q_OBJECT
public:
    explicit DisplayTicker(std::function<void(double)> tick, QObject* parent = nullptr);
    // Idempotent: a running ticker keeps its link.
    void start(QWidget* view);
    void stop();
    bool running() const { return m_link != nullptr; }
    // One frame with its target time and its own time, in seconds.
    void frame(double targetTimestamp, double timestamp);

private:
    std::function<void(double)> m_tick;
    QTimer* m_link = nullptr;
    std::optional<double> m_last;
    double m_period = 1.0 / 60;
};

// Runs a view's redraws while its animations run: call `poke()` after
// starting one; it ticks until `running` says no more.
class AnimationPump : public QObject {
    Q_OBJECT
public:
    AnimationPump(QWidget* view, std::function<bool()> running);
    void poke();

private:
    QPointer<QWidget> m_view;
    std::function<bool()> m_running;
    DisplayTicker* m_ticker;
};

} // namespace corbelia
