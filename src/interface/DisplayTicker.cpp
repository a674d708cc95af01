/*
 * Turns a screen's refresh rate into a timer that hands each tick the time elapsed since the last.
 * `AnimationPump` puts this ticker to work repainting a view until its `running` callback returns
 * false.
 */
#include "interface/DisplayTicker.h"

#include "interface/Animated.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace corbelia {

FrameRateRange frameRateRangeForRate(double fps)
{
    // A 120 Hz screen gives 80 to 120, preferring 120; one reporting 59.94 falls through to the
    // default 60.
    if (fps >= 60) return {std::min(fps, 80.0), fps, fps};
    return {};
}

FrameRateRange frameRateRange(const QScreen* screen)
{
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    return frameRateRangeForRate(screen->refreshRate());
}

DisplayTicker::DisplayTicker(std::function<void(double)> tick, QObject* parent)
    : QObject(parent)
    , m_tick(std::move(tick))
{
}

void DisplayTicker::start(QWidget* view)
{
    if (m_link) return;
    const QScreen* screen = view ? view->screen() : nullptr;
    m_period = 1.0 / frameRateRange(screen).preferred;
    m_link = new QTimer(this);
    m_link->setTimerType(Qt::PreciseTimer);
    // Whole milliseconds, cut down: 16 at 60 Hz, 8 at 120 Hz. Steps come from the clock, so the
    // rounding does not build up.
    m_link->setInterval(std::max(1, int(m_period * 1000)));
    connect(m_link, &QTimer::timeout, this, [this] {
        const double t = Animated::now();
        frame(t + m_period, t);
    });
    m_last.reset();
    m_link->start();
}

void DisplayTicker::stop()
{
    delete m_link;
    m_link = nullptr;
    m_last.reset();
}

void DisplayTicker::frame(double target, double timestamp)
{
    double dt;
    if (!m_last) dt = target - timestamp;
    else dt = std::clamp(target - *m_last, 0.0, 0.05);
    // Stored before the callback, which may call `stop()`; storing it afterwards would undo that
    // reset.
    m_last = target;
    if (m_tick) m_tick(dt);
}

AnimationPump::AnimationPump(QWidget* view, std::function<bool()> running)
    : QObject(view)
    , m_view(view)
    , m_running(std::move(running))
{
    m_ticker = new DisplayTicker(
        [this](double) {
            if (m_view) m_view->update();
            // Checked after the repaint request, so the finished state still gets drawn.
            if (!m_running()) m_ticker->stop();
        },
        this);
}

void AnimationPump::poke()
{
    if (m_view) m_view->update();
    m_ticker->start(m_view);
}

} // namespace corbelia
