#pragma once

#include <QObject>
#include <functional>

namespace corbelia {

class Library;

// The first-run flow as the window drives it: whether a library is new,
// showing the flow once for a new library, restarting it, its step.
class Onboarding : public QObject {
    Q_OBJECT
public:
    enum class Step { profile, use, start, looking, review, adding, coworker, finishing };

    static Onboarding& shared();

    static bool libraryIsNew(const Library& library);
    // For a new library not yet onboarded, shows the flow 0.6 s later.
    void showIfNeeded(bool isNew, const Library& library);
    void start();
    void cancelWork();
    Step step() const { return m_step; }
    void setStep(Step step);
    int cancels() const { return m_cancels; }

    // How the flow raises its sheet; set by the window.
    static std::function<void()> showSheet;

Q_SIGNALS:
    void stepChanged();

private:
    Onboarding() = default;
    Step m_step = Step::profile;
    int m_cancels = 0;
};

} // namespace corbelia
