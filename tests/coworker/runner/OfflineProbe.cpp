// Runs one coworker request through whatever `claude` the runner finds and
// prints how it ended: "done " + the result + " | " + the failure sentence.
// The MCP configuration the runner writes names this executable; started
// with --mcp it becomes the application's own tool server, so the tool
// starts and talks to the real `corbelia --mcp`.
#include "coworker/runner/CoworkerRunner.h"
#include "support/SourcePlaces.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QUuid>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace corbelia;

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--mcp") == 0) {
            const QByteArray program = QFile::encodeName(test::buildPath(u"src/app/corbelia"));
            ::execv(program.constData(), argv);
            std::perror(("exec " + program).constData());
            return 127;
        }
    QCoreApplication app(argc, argv);
    CoworkerRunner runner;
    CoworkerRunner::Request request;
    request.question = QStringLiteral("find my notes");
    request.context = QStringLiteral("<context>\nOn screen: the space's home canvas (the top level).\n</context>");
    request.route = CoworkerRunner::route(request.question, 0, false);
    request.session = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    request.undoLog = CoworkerRunner::coworkerFolder() + QStringLiteral("/undo-probe.jsonl");
    request.events.onDone = [](const std::optional<QString>& result, const std::optional<QString>& failure) {
        std::printf("done %s | %s\n", qPrintable(result.value_or(QStringLiteral("-"))),
                    qPrintable(failure.value_or(QStringLiteral("-"))));
        std::fflush(stdout);
        QCoreApplication::quit();
    };
    QTimer::singleShot(0, &app, [&] { runner.buildArgs(request); });
    return app.exec();
}
