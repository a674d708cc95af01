#include "app/VeilBlur.h"

#include "interface/Motion.h"

#include <QGraphicsBlurEffect>
#include <QTimer>
#include <QVariantAnimation>

namespace corbelia {

VeilBlur::VeilBlur(QWidget* backdrop, QWidget* parent)
    : QWidget(parent)
    , m_backdrop(backdrop)
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setRadius(v.toDouble()); });
    hide();
}

bool VeilBlur::animating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void VeilBlur::setShown(bool shown)
{
    m_shown = shown;
    setVisible(shown);
    if (!m_backdrop) return;
    if (shown && !m_effect) {
        m_effect = new QGraphicsBlurEffect(m_backdrop);
        m_effect->setBlurHints(QGraphicsBlurEffect::QualityHint);
        m_effect->setBlurRadius(m_radius);
        m_backdrop->setGraphicsEffect(m_effect);
    } else if (!shown && m_effect) {
        m_backdrop->setGraphicsEffect(nullptr);
    }
}

void VeilBlur::setRadius(double radius)
{
    m_radius = radius;
    if (m_effect) m_effect->setBlurRadius(radius);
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
            m_animation->stop();
            setRadius(0);
            setShown(false);
        });
    } else {
        setShown(true);
    }
    m_animation->stop();
    disconnect(m_animation, &QVariantAnimation::finished, this, nullptr);
    if (reduceMotion()) {
        setRadius(target);
        setShown(on);
        return;
    }
    m_animation->setStartValue(m_radius);
    m_animation->setEndValue(target);
    m_animation->setDuration(static_cast<int>((on ? inSeconds : outSeconds) * slowMotion() * 1000));
    m_animation->setEasingCurve(timingCurve(0.33, 0, 0.2, 1));
    connect(m_animation, &QVariantAnimation::finished, this, [this, turn] {
        if (!m_on && m_turn == turn) setShown(false);
    });
    m_animation->start();
}

} // namespace corbelia
