#include "onboarding/OnboardingLayer.h"

#include "interface/FadeCover.h"
#include "interface/Motion.h"
#include "interface/WindowServices.h"
#include "onboarding/OnboardingScreen.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace corbelia {

OnboardingLayer::OnboardingLayer(Onboarding& setup, QWidget* parent)
    : QWidget(parent)
    , m_setup(setup)
    , m_cover(new FadeCover(this))
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("OnboardingLayer"));
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_cover->opacity = v.toDouble();
        m_cover->update();
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        m_cover->hide();
        m_cover->under = QPixmap();
        m_cover->still = QPixmap();
        if (m_shown) return;
        hide();
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // Shown again with the layer next time.
        if (m_screen) m_screen->show();
    });
    hide();
}

bool OnboardingLayer::fading() const
{
    return m_fade->state() == QAbstractAnimation::Running;
}

void OnboardingLayer::setShown(bool shown)
{
    if (shown == m_shown) return;
    m_shown = shown;
    if (parentWidget()) setGeometry(parentWidget()->rect());
    m_cover->setGeometry(rect());
    if (shown) {
        // What the screen fades in over, taken before the layer is in it.
        if (!isVisible() && parentWidget()) m_cover->under = parentWidget()->grab(geometry());
        if (!m_screen) {
            m_screen = new OnboardingScreen(m_setup, this);
            m_screen->setGeometry(rect());
        }
        m_screen->show();
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        show();
        WindowServices::raiseLayer(this);
        m_cover->still = m_screen->grab();
    } else {
        // It fades out as a picture, the window taking clicks again at once.
        m_cover->under = QPixmap();
        m_cover->still = m_screen ? m_screen->grab() : QPixmap();
        if (m_screen) m_screen->hide();
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    m_cover->show();
    m_cover->raise();
    m_fade->stop();
    m_fade->setStartValue(m_cover->opacity);
    m_fade->setEndValue(shown ? 1.0 : 0.0);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    m_fade->setDuration(static_cast<int>(std::lround((shown ? 320 : 200) * slowMotion())));
    m_fade->start();
}

void OnboardingLayer::resizeEvent(QResizeEvent*)
{
    if (m_screen) m_screen->setGeometry(rect());
    m_cover->setGeometry(rect());
}

} // namespace corbelia
