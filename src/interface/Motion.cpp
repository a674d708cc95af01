/*
 * Supplies the timings, easing curves and transitions of the interface, adjusted to two settings:
 * a slow-motion factor from the environment and the wish for reduced motion. The factor is fixed
 * at its first use, while reduced motion is looked up each time an animation is built, so a change
 * affects the next animation and not one already made. Under reduced motion the builders return no
 * animation or a plain fade.
 */
#include "interface/Motion.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QPointF>
#include <atomic>
#include <cmath>
#include <mutex>

namespace corbelia {

double slowMotion()
{
    // Unset, unparsable or non-finite text counts as 1, and so does a number with spaces around
    // it. Later changes to the variable have no effect.
    static const double factor = [] {
        const QByteArray raw = qgetenv("CORBELIA_SLOWMO");
        if (raw.isEmpty() || raw.trimmed() != raw) return 1.0;
        bool ok = false;
        const double v = QString::fromUtf8(raw).toDouble(&ok);
        if (!ok || !std::isfinite(v)) return 1.0;
        return v;
    }();
    return factor;
}

namespace {

std::atomic<int> g_override{-1};  // -1: the desktop decides

// The desktop's setting comes from the settings portal (GNOME's
// "enable-animations"): read once, then kept current by its change signal,
// so that each call reads the live value without a bus round trip.
class DesktopMotion : public QObject {
    Q_OBJECT
public:
    // Created on first use and never deleted, so the signal connection lasts as long as the
    // process.
    static DesktopMotion& shared()
    {
        static DesktopMotion* instance = new DesktopMotion;
        return *instance;
    }
    bool reduced() const { return m_reduced.load(); }

public Q_SLOTS:
    void settingChanged(const QString& space, const QString& key, const QDBusVariant& value)
    {
        // The signal reports other settings too, so both names must match before the value is
        // taken. The stored flag is the inverse of the desktop's.
        if (space == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations"))
            m_reduced = !value.variant().toBool();
    }

private:
    DesktopMotion()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a session bus the flag stays false and animations run.
        if (!bus.isConnected()) return;
        QDBusInterface portal(QStringLiteral("org.freedesktop.portal.Desktop"),
                              QStringLiteral("/org/freedesktop/portal/desktop"),
                              QStringLiteral("org.freedesktop.portal.Settings"), bus);
        // In milliseconds: the read blocks its caller, so a slow portal must not hold up the first
        // animation for long.
        portal.setTimeout(300);
        QDBusReply<QDBusVariant> reply = portal.call(QStringLiteral("Read"), QStringLiteral("org.gnome.desktop.interface"),
                                                     QStringLiteral("enable-animations"));
        if (reply.isValid()) {
            QVariant v = reply.value().variant();
            // The portal wraps the value in one more variant.
            if (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
            m_reduced = !v.toBool();
        }
        // The slot is matched by its text at run time, so renaming it or changing its parameter
        // types must be repeated here; the compiler does not catch a mismatch.
        bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                    QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
    std::atomic<bool> m_reduced{false};
};

} // namespace

bool reduceMotion()
{
    const int o = g_override.load();
    // While an override is set the desktop is not asked, and the portal is not contacted if it has
    // not been already.
    if (o >= 0) return o == 1;
    return DesktopMotion::shared().reduced();
}

void setReduceMotionOverride(std::optional<bool> on)
{
    g_override = on ? (*on ? 1 : 0) : -1;
}

QEasingCurve timingCurve(double x1, double y1, double x2, double y2)
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    // The curve starts at (0, 0) by default; ending at (1, 1) makes it a complete easing curve.
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

QEasingCurve curveA()
{
    return timingCurve(0.22, 1, 0.36, 1);
}

QEasingCurve curveB()
{
    return timingCurve(0.2, 0.9, 0.25, 1);
}

double Animation::progress(double elapsed) const
{
    // Tested before the start check, so something that does not animate is finished even at
    // elapsed 0.
    if (!animates() || elapsed >= seconds) return 1.0;
    if (elapsed <= 0) return 0.0;
    if (kind == Kind::curve) return curve.valueForProgress(elapsed / seconds);
    // Critically damped: x(t) = 1 - (1 + wt) e^(-wt), w = 2 pi / response;
    // the small rest at t = response is snapped away.
    const double w = 2 * M_PI / seconds;
    const double x = 1 - (1 + w * elapsed) * std::exp(-w * elapsed);
    const double end = 1 - (1 + 2 * M_PI) * std::exp(-2 * M_PI);
    // Dividing by the value reached at the end, about 0.986, lets the spring arrive at 1 without a
    // jump. Halfway through, x is about 0.821 and the result about 0.832.
    return std::min(1.0, x / end);
}

Animation motionCurve(double base, const QEasingCurve& curve)
{
    if (reduceMotion()) return Animation::none();
    return Animation::timed(base * slowMotion(), curve);
}

// Does not check reduced motion, since this fade is what popTransition falls back to.
Transition plainFade()
{
    Transition t;
    t.insertion.fade = Animation::timed(0.15 * slowMotion(), curveA());
    t.removal.fade = Animation::timed(0.11 * slowMotion(), curveA());
    return t;
}

Transition motionAware(const Transition& transition)
{
    if (!reduceMotion()) return transition;
    // Keeps just the two fades; everything else in the transition stays at its default.
    Transition t;
    t.insertion.fade = transition.insertion.fade;
    t.removal.fade = transition.removal.fade;
    return t;
}

Transition popTransition()
{
    if (reduceMotion()) return plainFade();
    const double f = slowMotion();
    Transition t;
    // Entering, the two animations last 0.15 and 0.19 seconds; leaving, both take 0.11. A
    // slow-motion factor of 2 doubles them all, to 0.3, 0.38 and 0.22.
    t.insertion = {0.96, 0, Animation::timed(0.15 * f, curveA()), Animation::timed(0.19 * f, curveB())};
    t.removal = {0.97, 0, Animation::timed(0.11 * f, curveA()), Animation::timed(0.11 * f, curveB())};
    return t;
}

Animation motionSpring()
{
    if (reduceMotion()) return Animation::none();
    return Animation::spring(0.25 * slowMotion());
}

Animation motionEase()
{
    if (reduceMotion()) return Animation::none();
    return Animation::timed(0.32 * slowMotion(), curveA());
}

} // namespace corbelia

#include "Motion.moc"
