#include "platform/ConverterProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QProcessEnvironment>

#include <csignal>
#include <memory>
#include <set>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace corbelia::ConverterProcess {

namespace {

QMutex groupsLock;

// Set on a process once it has been ended.
constexpr const char* endedKey = "corbeliaConverterEnded";

std::set<qint64>& groups()
{
    static std::set<qint64> running;
    return running;
}

void endGroup(qint64 group)
{
    if (group > 0)
        ::kill(-pid_t(group), SIGKILL);
}

void watchQuit()
{
    static const bool once = [] {
        // Made before the exit handler is registered, so that it is still
        // there when the handler runs.
        groups();
        qAddPostRoutine(endAll);
        std::atexit(endAll);
        return true;
    }();
    (void)once;
}

} // namespace

void endAll()
{
    QMutexLocker lock(&groupsLock);
    for (qint64 group : groups())
        endGroup(group);
    groups().clear();
}

void prepare(QProcess& process, const QString& temporary)
{
    watchQuit();
    QDir().mkpath(temporary);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        environment.insert(QString::fromLatin1(name), temporary);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // Only calls that are safe between fork and exec. The death signal
        // is kept across exec, so the program started dies with the thread
        // that started it; one whose parent is already gone ends at once.
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        const rlimit limit{rlim_t(memoryLimit), rlim_t(memoryLimit)};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    // The process forgets its id once it has ended; the group is the id.
    auto group = std::make_shared<qint64>(0);
    QObject::connect(&process, &QProcess::started, &process, [&process, group] {
        *group = process.processId();
        // Ended before its start was told: whatever it started since goes too.
        if (process.property(endedKey).toBool()) {
            endGroup(*group);
            return;
        }
        QMutexLocker lock(&groupsLock);
        groups().insert(*group);
    });
    QObject::connect(&process, &QProcess::finished, &process, [group] {
        // The group may outlive its first process: helpers left behind go too.
        QMutexLocker lock(&groupsLock);
        const auto found = groups().find(*group);
        if (found == groups().end())
            return;
        endGroup(*group);
        groups().erase(found);
    });
}

void end(QProcess& process)
{
    const qint64 group = process.processId();
    if (group <= 0)
        return;
    process.setProperty(endedKey, true);
    QMutexLocker lock(&groupsLock);
    const auto found = groups().find(group);
    if (found == groups().end()) {
        // Started, but not yet told so: it may still be on its way to its
        // own group, so the process itself is ended as well as any group it
        // made. It is our unreaped child, so its id is still its own.
        endGroup(group);
        ::kill(pid_t(group), SIGKILL);
        return;
    }
    // Every member ends at once, so the group's id is free from here on.
    endGroup(group);
    groups().erase(found);
}

int running()
{
    QMutexLocker lock(&groupsLock);
    return int(groups().size());
}

} // namespace corbelia::ConverterProcess
