/*
 * Answers from an atomic flag that is filled from the command line at the first question, unless
 * setToolServer has decided it before.
 */
#include "library/ToolServer.h"

#include <QCoreApplication>
#include <QStringList>
#include <atomic>

namespace corbelia {

namespace {
// Below zero means not decided yet.
std::atomic<int> toolServerFlag{-1};
}

bool isToolServer()
{
    int v = toolServerFlag.load();
    if (v < 0) {
        const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
        v = args.contains(QStringLiteral("--mcp")) ? 1 : 0;
        toolServerFlag.store(v);
    }
    return v == 1;
}

void setToolServer(bool on)
{
    toolServerFlag.store(on ? 1 : 0);
}

} // namespace corbelia
