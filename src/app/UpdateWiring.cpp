#include "app/UpdateWiring.h"

#include "app/AppModel.h"
#include "app/Sheets.h"
#include "canvas/model/CanvasModel.h"
#include "updates/Feedback.h"
#include "updates/Updates.h"
#include "viewers/Viewer.h"

#include <QDesktopServices>

namespace corbelia {

void registerUpdateServices()
{
    const auto openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    Updates::setHost({
        [] { return Sheets::shared().anyShown(); },
        [] { return Sheets::shared().onboarding(); },
        openURL,
    });
    Feedback::setHost({
        [] {
            Feedback::Screen screen;
            screen.viewerNode = Viewer::shared().node();
            if (const CanvasModel* canvas = AppModel::shared().canvas()) {
                screen.hasCanvas = true;
                screen.page = canvas->openPage().has_value();
                screen.website = canvas->openLink().has_value();
                screen.trash = canvas->showTrash();
                screen.folder = canvas->folderID().has_value();
            }
            return screen;
        },
        // The smart search's own state is not kept yet: it reads as off.
        [] { return QStringLiteral("off"); },
        openURL,
    });
}

} // namespace corbelia
