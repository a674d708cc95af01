/*
 * Plays a short check box animation in a temporary child widget laid over the box. play starts the
 * clock before the frame timer; each tick repaints from elapsed time, so late frames don't slow
 * the motion. The timer stops at full progress, and a separate single shot deletes the widget.
 */
#include "pages/CheckPop.h"

#include "interface/Motion.h"
#include "pages/BlockFragment.h"

#include <QPainter>
#include <QPointer>

namespace corbelia {

namespace {

// Margin on each side: play adds it to the geometry and paintEvent takes it off again.
constexpr double grow = 3;

Animation popAnimation(bool fades) {
    if (fades) return Animation::timed(0.3 * slowMotion(), timingCurve(0.2, 0, 0, 1));
    return Animation::spring(0.3 * slowMotion());
}

} // namespace

CheckPop::CheckPop(QWidget* parent, bool checked, const PageStyle::Palette& palette)
    : QWidget(parent)
    , m_checked(checked)
    , m_fades(reduceMotion())
    , m_palette(palette) {
    // Clicks pass through to what lies beneath while the animation runs.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        update();
        if (progress() >= 1) m_frames.stop();
    });
}

CheckPop* CheckPop::play(QWidget* parent, const QRectF& box, bool checked, const PageStyle::Palette& palette) {
    auto* pop = new CheckPop(parent, checked, palette);
    pop->setGeometry(box.adjusted(-grow, -grow, grow, grow).toAlignedRect());
    pop->m_clock.start();
    pop->m_frames.start();
    pop->show();
    pop->raise();
    // The parent may delete its child first; the guarded pointer is then null.
    QPointer<CheckPop> held(pop);
    QTimer::singleShot(int(lifetimeMs * slowMotion()), parent, [held] {
        if (held) held->deleteLater();
    });
    return pop;
}

double CheckPop::progress() const {
    const Animation animation = popAnimation(m_fades);
    // Keeps opacity and scale in range even if the curve overshoots.
    return std::clamp(animation.progress(m_clock.elapsed() / 1000.0), 0.0, 1.0);
}

void CheckPop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(grow, grow, -grow, -grow);
    const double t = progress();
    if (m_fades) {
        p.setOpacity(1 - t);
        BlockFragment::drawCheckBox(p, box, !m_checked, m_palette);
        p.setOpacity(t);
        BlockFragment::drawCheckBox(p, box, m_checked, m_palette);
        return;
    }
    // Grows around the centre: 0.82 at the start, 0.91 halfway, 1 at the end.
    const double scale = 0.82 + 0.18 * t;
    const QPointF c = box.center();
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-c);
    BlockFragment::drawCheckBox(p, box, m_checked, m_palette);
}

} // namespace corbelia
