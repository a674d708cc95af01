// Stands in for corbelia in the relaunch test. Started on a library given
// in CORBELIA_LIBRARY, it switches to PROBE_TARGET through the real quit
// path; the copy the switch relaunches (without the override) writes the
// library it opened, and whether it runs in the background, to PROBE_OUT.
#include "app/AppDelegate.h"
#include "library/Library.h"
#include "search/WorkspaceIndex.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

using namespace corbelia;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corbelia"));
    QApplication::setOrganizationName(QStringLiteral("Corbelia"));
    QApplication::setQuitOnLastWindowClosed(false);
    WorkspaceIndex::registerWithLibrary();
    AppDelegate& delegate = AppDelegate::shared();
    delegate.willFinishLaunching(QApplication::arguments());
    Library& library = Library::shared();
    library.open();
    if (qEnvironmentVariableIsEmpty("CORBELIA_LIBRARY")) {
        QFile out(qEnvironmentVariable("PROBE_OUT"));
        if (!out.open(QIODevice::WriteOnly)) return 1;
        out.write((library.root() + u'\n' + qEnvironmentVariable("CORBELIA_BACKGROUND") + u'\n').toUtf8());
        return library.db() ? 0 : 1;
    }
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.willTerminate(); });
    QTimer::singleShot(0, [] { Library::switchLibrary(qEnvironmentVariable("PROBE_TARGET")); });
    return QApplication::exec();
}
