#include "automation/TestDriver.h"

#include "interface/Log.h"
#include "interface/Toasts.h"

namespace corbelia {

bool TestDriver::runFileVerb(const Line& line)
{
    const QString& verb = line.words[0];
    if (verb == u"edit-save") {
        // Saving needs the edit session's save of the text-file editors, which
        // do not exist yet; until they do, no line saves anything.
        wait(0.1);
    } else if (verb == u"toast-undo" && line.count() >= 2) {
        Toasts::shared().show(line.rest(1), std::nullopt, QStringLiteral("trash"),
                              Toasts::Action{QStringLiteral("Undo"), &TestDriver::toastUndone});
        wait(0.1);
    } else {
        return false;
    }
    return true;
}

void TestDriver::toastUndone()
{
    log(QStringLiteral("TestDriver: toast undo"));
}

} // namespace corbelia
