#include "onboarding/OnboardingLayer.h"

#include "onboarding/OnboardingScreen.h"

namespace corbelia {

OnboardingLayer::OnboardingLayer(Onboarding& setup, QWidget* parent)
    : QWidget(parent)
    , m_setup(setup)
{
    setObjectName(QStringLiteral("OnboardingLayer"));
    hide();
}

void OnboardingLayer::setShown(bool shown)
{
    if (shown == isVisible()) return;
    if (shown && !m_screen) {
        m_screen = new OnboardingScreen(m_setup, this);
        m_screen->setGeometry(rect());
    }
    if (parentWidget()) setGeometry(parentWidget()->rect());
    setVisible(shown);
    if (shown) raise();
}

void OnboardingLayer::resizeEvent(QResizeEvent*)
{
    if (m_screen) m_screen->setGeometry(rect());
}

} // namespace corbelia
