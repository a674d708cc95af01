#pragma once

#include <QWidget>

namespace corbelia {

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
    void setShown(bool shown);
    bool shown() const { return isVisible(); }
    OnboardingScreen* screen() const { return m_screen; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    Onboarding& m_setup;
    OnboardingScreen* m_screen = nullptr;
};

} // namespace corbelia
