#include "app/VeilBlur.h"

#include "interface/DisplayTicker.h"
#include "interface/Motion.h"

#include <QGraphicsBlurEffect>
#include <QTimer>

namespace corbelia {

VeilBlur::VeilBlur(QWidget* backdrop, QWidget* parent)
    : QWidget(parent)
    , m_backdrop(backdrop)
    , m_ticker(new DisplayTicker([this](double) { tick(); }, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

bool VeilBlur::animating() const
{
    return m_ticker->running();
}

void VeilBlur::tick()
{
    // Whether it still runs is read before the value: read after, a value
    // taken just short of the end would be the one the blur stops on.
    const bool running = m_shownRadius.running();
    setRadius(m_shownRadius.value());
    if (running) return;
    m_ticker->stop();
    // The animation's end hides a veil that is still off in the same turn.
    if (!m_on && m_turn == m_animationTurn) setShown(false);
}

void VeilBlur::setShown(bool shown)
{
    m_shown = shown;
    setVisible(shown);
    applyEffect();
}

void VeilBlur::setRadius(double radius)
{
    if (radius == m_radius) return;
    m_radius = radius;
    applyEffect();
}

void VeilBlur::applyEffect()
{
    if (!m_backdrop) return;
    const bool blurs = m_shown && m_radius >= 1;
    if (blurs && !m_effect) {
        m_effect = new QGraphicsBlurEffect(m_backdrop);
        m_effect->setBlurHints(QGraphicsBlurEffect::QualityHint);
        m_backdrop->setGraphicsEffect(m_effect);
    } else if (!blurs && m_effect) {
        m_backdrop->setGraphicsEffect(nullptr);
    }
    if (m_effect) m_effect->setBlurRadius(m_radius);
}

void VeilBlur::setOn(bool on)
{
    if (on == m_on) return;
    m_on = on;
    const int turn = ++m_turn;
    const double target = on ? onRadius : 0;
    if (!on) {
        QTimer::singleShot(static_cast<int>(finalHideSeconds * slowMotion() * 1000), this, [this, turn] {
            if (m_on || m_turn != turn) return;
            m_ticker->stop();
            m_shownRadius.jump(0);
            setRadius(0);
            setShown(false);
        });
    } else {
        setShown(true);
    }
    m_ticker->stop();
    if (reduceMotion()) {
        m_shownRadius.jump(target);
        setRadius(target);
        setShown(on);
        return;
    }
    // From the radius shown now, so a reversal mid-way does not jump.
    m_shownRadius.jump(m_radius);
    m_shownRadius.set(target, Animation::timed((on ? inSeconds : outSeconds) * slowMotion(), timingCurve(0.33, 0, 0.2, 1)));
    m_animationTurn = turn;
    m_ticker->start(window());
}

} // namespace corbelia
