/*
 * Runs a short animation from a timer: start() notes the time, each timeout turns the elapsed time
 * into eased progress for the step callback, and the last call passes exactly 1. stop() drops the
 * timer without that last call, and start() stops a running animation before it begins again.
 */
#include "viewers/ZoomGlide.h"

#include "interface/DisplayTicker.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace corbelia {

ZoomGlide::ZoomGlide(double duration, Curve curve, std::function<void(double)> step, QObject* parent)
    : QObject(parent)
    , m_duration(duration)
    , m_curve(curve)
    , m_step(std::move(step))
{
}

ZoomGlide::~ZoomGlide() = default;

double ZoomGlide::mediaTime()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer made;
        made.start();
        return made;
    }();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

void ZoomGlide::start(QWidget* view)
{
    stop();
    const FrameRateRange range = frameRateRange(view && view->screen() ? view->screen() : nullptr);
    m_link = new QTimer(this);
    m_link->setTimerType(Qt::PreciseTimer);
    // The rate is at least 60 frames a second: 60 gives 17 ms and 120 gives 8 ms.
    m_link->setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / std::max(60.0, range.preferred)))));
    m_start = mediaTime();
    connect(m_link, &QTimer::timeout, this, [this] { tick(mediaTime() + m_link->interval() / 1000.0); });
    m_link->start();
}

void ZoomGlide::stop()
{
    if (!m_link) return;
    m_link->stop();
    // Not a child any more: the glide may go while its timer is signalling.
    m_link->setParent(nullptr);
    // Deleted later, since stop() can run inside this timer's own timeout.
    m_link->deleteLater();
    m_link = nullptr;
}

void ZoomGlide::tick(double timestamp)
{
    const double elapsed = timestamp - m_start;
    // A frame at or past the end is the last, whatever the rounding.
    const double length = m_duration < 0.001 ? 0.001 : m_duration;
    const double p = elapsed >= length ? 1 : elapsed / length;
    if (p >= 1) {
        // The step may release this glide: keep it alive until we are done.
        auto step = m_step;
        stop();
        step(1.0);
        return;
    }
    m_step(eased(p));
}

double ZoomGlide::eased(double p) const
{
    const auto bezier = [](double u, double a, double b) {
        return 3 * (1 - u) * (1 - u) * u * a + 3 * (1 - u) * u * u * b + u * u * u;
    };
    // Newton's method looks for the curve parameter whose x is p; the y at that parameter is the
    // eased value.
    double u = p;
    for (int i = 0; i < 8; ++i) {
        const double derivative = 3 * (1 - u) * (1 - u) * m_curve.x1 + 6 * (1 - u) * u * (m_curve.x2 - m_curve.x1)
                                  + 3 * u * u * (1 - m_curve.x2);
        // A nearly flat slope would throw the next guess far off, so the last one is kept.
        if (std::abs(derivative) <= 1e-6) break;
        u -= (bezier(u, m_curve.x1, m_curve.x2) - p) / derivative;
        u = std::clamp(u, 0.0, 1.0);
    }
    return bezier(u, m_curve.y1, m_curve.y2);
}

} // namespace corbelia
