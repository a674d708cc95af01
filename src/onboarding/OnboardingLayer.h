#pragma once

#include <QWidget>

class QVariantAnimation;

namespace corbelia {

class FadeCover;

class Onboarding;
class OnboardingScreen;

// The window-wide layer that holds the first-run screen while the window's
// sheets say the flow is up, and nothing (letting every click through)
// otherwise. The screen is made the first time it is shown and kept, as the
// flow it shows is.
class OnboardingLayer : public QWidget {
    Q_OBJECT
public:
    OnboardingLayer(Onboarding& setup, QWidget* parent);
    // Fades the screen in (0.32 s) or out (0.2 s), times the slow-motion
    // factor.
    void setShown(bool shown);
    bool shown() const { return m_shown; }
    bool fading() const;
    OnboardingScreen* screen() const { return m_screen; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    Onboarding& m_setup;
    OnboardingScreen* m_screen = nullptr;
    FadeCover* m_cover;
    QVariantAnimation* m_fade;
    bool m_shown = false;
};

} // namespace corbelia
