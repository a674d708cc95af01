// Runs one coworker request through whatever `claude` the runner finds and
// prints how it ended: "done " + the result + " | " + the failure sentence.
// Started as its own tool server (--mcp) it ends at once, so the tool only
// sees a server that failed to start.
#include "coworker/runner/CoworkerRunner.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUuid>
#include <cstdio>
#include <cstring>

using namespace corbelia;

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--mcp") == 0) return 0;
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
