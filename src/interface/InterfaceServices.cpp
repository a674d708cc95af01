/*
 * Adapts the shared toast stack and the motion settings to two interfaces of the library. setAlert
 * and registerWithLibrary work on the same notices object, so they may be called in either order,
 * and a handler set later takes effect at the next alert.
 */
#include "interface/InterfaceServices.h"

#include "interface/Motion.h"
#include "interface/Toasts.h"
#include "library/LibraryNotices.h"

#include <algorithm>

namespace corbelia {

namespace {

class ToastNotices final : public LibraryNotices {
public:
    QString show(const QString& title, const std::optional<QString>& description, const std::optional<QString>& icon,
                 std::optional<Action> action, const std::optional<QString>& id) override
    {
        // The action is rebuilt in the toast's own type, its callback moved rather than copied; no
        // action stays no action.
        std::optional<Toasts::Action> toastAction;
        if (action) toastAction = Toasts::Action{action->label, std::move(action->run)};
        return Toasts::shared().show(title, description, icon, std::move(toastAction), id);
    }
    void dismiss(const QString& id) override { Toasts::shared().dismiss(id); }
    void alert(const QString& sentence) override
    {
        if (m_alert)
            m_alert(sentence);
        else
            Toasts::shared().show(sentence, std::nullopt, QStringLiteral("exclamationmark.triangle"));
    }

    std::function<void(const QString&)> m_alert;
    bool isShowing(const QString& id) const override
    {
        // Asks the stack itself and keeps no ids here, so the answer follows what the stack holds
        // now.
        const std::vector<Toasts::Toast>& items = Toasts::shared().items();
        return std::any_of(items.begin(), items.end(), [&](const Toasts::Toast& toast) { return toast.id == id; });
    }
};

class MotionSettings final : public LibraryMotion {
public:
    bool reduceMotion() const override { return corbelia::reduceMotion(); }
    double slowMotion() const override { return corbelia::slowMotion(); }
};

ToastNotices& toastNotices()
{
    static ToastNotices notices;
    return notices;
}

} // namespace

void InterfaceServices::setAlert(std::function<void(const QString& sentence)> alert)
{
    // Replaces any earlier handler; an empty function brings back the toast.
    toastNotices().m_alert = std::move(alert);
}

void InterfaceServices::registerWithLibrary()
{
    ToastNotices& notices = toastNotices();
    // Static because only its address is handed over: a local object would leave that pointer
    // dangling on return.
    static MotionSettings motion;
    Provided<LibraryNotices>::set(&notices);
    Provided<LibraryMotion>::set(&motion);
}

} // namespace corbelia
