// Opens a library in a process of its own, prints what the lock said, and
// keeps the library open until its standard input ends.

#include "library/Library.h"
#include "search/WorkspaceIndex.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    corbelia::WorkspaceIndex::registerWithLibrary();
    corbelia::Library library(QString::fromUtf8(argv[1]));
    library.open();
    std::printf("held %s\n", library.heldBy() ? std::to_string(*library.heldBy()).c_str() : "none");
    std::printf("db %s\n", library.db() ? "open" : "closed");
    std::printf("error %s\n", library.loadError().value_or(QStringLiteral("none")).toUtf8().constData());
    std::fflush(stdout);
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
    }
    return 0;
}
