#include "app/CorbeliaApp.h"

#include "app/LibraryAlerts.h"
#include "app/RootView.h"
#include "automation/TestDriver.h"
#include "library/Importer.h"
#include "library/Library.h"
#include "pages/ExportMode.h"
#include "pages/PageServices.h"
#include "platform/RunFlags.h"
#include "search/WorkspaceIndex.h"

#include <QApplication>
#include <QTimer>

namespace corbelia {

std::optional<int> CorbeliaApp::runCommandLineMode(const QStringList& arguments)
{
    // The one-job modes (--mcp, --docx-*, --export, --prewrap-bench,
    // --doc-thumb) are dispatched here, in that order, as their code lands.
    if (std::optional<int> status = runExportMode(arguments)) return status;
    return std::nullopt;
}

namespace {
// Modes that only print need no display; they run before a window system is asked for.
bool needsNoWindowSystem(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--export") == 0) return true;
    return false;
}
} // namespace

int CorbeliaApp::run(int argc, char** argv)
{
    if (needsNoWindowSystem(argc, argv)) {
        QCoreApplication core(argc, argv);
        return runCommandLineMode(QCoreApplication::arguments()).value_or(1);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corbelia"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corbelia"));
    QApplication::setOrganizationName(QStringLiteral("Corbelia"));
    WorkspaceIndex::registerWithLibrary();
    PageServices::registerWithLibrary();

    if (std::optional<int> status = runCommandLineMode(QApplication::arguments())) return *status;
    // Before any window: an import runs to its end and the process exits.
    if (std::optional<Importer> importer = Importer::fromArguments(QApplication::arguments(), defaultLibraryRoot()))
        return importer->runAndReport();

    RootView window;
    window.show();
    if (!isBackgroundRun()) {
        window.raise();
        window.activateWindow();
    }
    TestDriver::startIfRequested();
    const int status = QApplication::exec();
    Library::shared().compactAtQuit();
    Library::relaunchForLibrary();
    return status;
}

} // namespace corbelia
