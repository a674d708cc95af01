/*
 * Connects the updater, the feedback action and the coworker to the rest of the app. The two hosts
 * receive functions, not values, so each call reads the state of that moment. Every call would add
 * another usage connection and count events twice, hence the single call at startup.
 */
#include "app/UpdateWiring.h"

#include "app/AppModel.h"
#include "app/Sheets.h"
#include "canvas/model/CanvasModel.h"
#include "coworker/Coworker.h"
#include "updates/Analytics.h"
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
            // Without a canvas the remaining fields keep the defaults of Screen; the viewer's node
            // is filled in either way.
            if (const CanvasModel* canvas = AppModel::shared().canvas()) {
                screen.hasCanvas = true;
                screen.page = canvas->openPage().has_value();
                screen.website = canvas->openLink().has_value();
                screen.trash = canvas->showTrash();
                screen.folder = canvas->folderID().has_value();
            }
            return screen;
        },
        openURL,
    });
    QObject::connect(&Coworker::shared(), &Coworker::usage, &Analytics::shared(),
                     [](const QString& event, const QVariantMap& properties) {
                         Analytics::shared().track(event, properties);
                     });
}

} // namespace corbelia
