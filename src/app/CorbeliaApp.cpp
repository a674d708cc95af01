#include "app/CorbeliaApp.h"

#include "app/LibraryAlerts.h"
#include "app/RootView.h"
#include "library/Library.h"
#include "platform/RunFlags.h"
#include "search/WorkspaceIndex.h"

#include <QApplication>
#include <QTimer>

namespace corbelia {

std::optional<int> CorbeliaApp::runCommandLineMode(const QStringList& arguments)
{
    (void)arguments;
    // The one-job modes (--mcp, --docx-*, --export, --prewrap-bench,
    // --doc-thumb) are dispatched here, in that order, as their code lands.
    return std::nullopt;
}

int CorbeliaApp::run(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corbelia"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corbelia"));
    QApplication::setOrganizationName(QStringLiteral("Corbelia"));
    WorkspaceIndex::registerWithLibrary();

    if (std::optional<int> status = runCommandLineMode(QApplication::arguments())) return *status;

    RootView window;
    window.show();
    if (!isBackgroundRun()) {
        window.raise();
        window.activateWindow();
    }
    const int status = QApplication::exec();
    Library::relaunchForLibrary();
    return status;
}

} // namespace corbelia
