/*
 * Shows a check box's change of state as a small widget that animates over its parent and then
 * deletes itself. play creates it, starts the clock and a repaint timer, and schedules the
 * removal; every paint works out its progress from the elapsed time, so late or dropped frames
 * don't slow the motion.
 */
#include "pages/editor/CheckPop.h"

#include "interface/Motion.h"
#include "pages/document/CheckBoxMark.h"

#include <QPainter>
#include <QPointer>

namespace corbelia {

namespace {

// play adds this margin around the box and paintEvent takes it off again, so both must use the
// same value.
constexpr double grow = 3;

Animation popAnimation(bool fades) {
    if (fades) return Animation::timed(0.3 * slowMotion(), timingCurve(0.2, 0, 0, 1));
    return Animation::spring(0.3 * slowMotion());
}

} // namespace

const PageStyle::Palette& CheckPop::colours() {
    static const PageStyle::Palette fixed = [] {
        PageStyle::Palette p = PageStyle::standardPalette();
        p.fg4 = QColor(142, 142, 147);
        p.done = QColor(28, 28, 30);
        p.tick = QColor(Qt::white);
        return p;
    }();
    return fixed;
}

CheckPop::CheckPop(QWidget* parent, bool checked)
    : QWidget(parent)
    , m_checked(checked)
    , m_fades(reduceMotion()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_frames.setInterval(16);
    // The repaint is requested before the check, so the frame that reaches 1 is still drawn before
    // the timer stops.
    connect(&m_frames, &QTimer::timeout, this, [this] {
        update();
        if (progress() >= 1) m_frames.stop();
    });
}

CheckPop* CheckPop::play(QWidget* parent, const QRectF& box, bool checked) {
    auto* pop = new CheckPop(parent, checked);
    pop->setGeometry(box.adjusted(-grow, -grow, grow, grow).toAlignedRect());
    pop->m_clock.start();
    pop->m_frames.start();
    pop->show();
    pop->raise();
    // The parent may delete the widget first, so the guarded pointer is tested before use. With
    // the parent as context, the callback is dropped if the parent itself is gone.
    QPointer<CheckPop> held(pop);
    QTimer::singleShot(int(lifetimeMs * slowMotion()), parent, [held] {
        if (held) held->deleteLater();
    });
    return pop;
}

double CheckPop::progress() const {
    const Animation animation = popAnimation(m_fades);
    // The clamp keeps opacities in range and the box from growing past full size if the spring
    // overshoots.
    return std::clamp(animation.progress(m_clock.elapsed() / 1000.0), 0.0, 1.0);
}

void CheckPop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(grow, grow, -grow, -grow);
    const double t = progress();
    if (m_fades) {
        // The old state is simply the opposite of the new one and fades out as the new fades in.
        p.setOpacity(1 - t);
        CheckBoxMark::draw(p, box, !m_checked, colours());
        p.setOpacity(t);
        CheckBoxMark::draw(p, box, m_checked, colours());
        return;
    }
    const double scale = 0.82 + 0.18 * t;
    const QPointF c = box.center();
    // Moving the centre to the origin and back makes the box scale about its middle; halfway the
    // factor is 0.91.
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-c);
    CheckBoxMark::draw(p, box, m_checked, colours());
}

} // namespace corbelia
