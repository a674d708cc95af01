#include "library/ReaderChildren.h"

#include "library/ReaderTrials.h"
#include "platform/ConverterProcess.h"
#include "platform/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace corbelia {

namespace {

// How often a waiting reader looks whether the application is going.
constexpr int sliceMs = 100;
// How long a child ended by us is given to be reaped.
constexpr int reapMs = 5'000;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

std::mutex& programMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& program()
{
    static QString path;
    return path;
}

} // namespace

ReaderChildren& ReaderChildren::shared()
{
    // Lives for the process: readers on worker threads may still ask at its end.
    static ReaderChildren* children = new ReaderChildren;
    return *children;
}

QString ReaderChildren::ownProgram()
{
    const std::lock_guard lock(programMutex());
    return program();
}

void ReaderChildren::setOwnProgram(const QString& path)
{
    const std::lock_guard lock(programMutex());
    program() = path;
}

ReaderChildren::Result ReaderChildren::run(const Request& request)
{
    if (request.program.isEmpty()) return {};
    {
        std::unique_lock lock(m_mutex);
        m_turn.wait(lock, [this] { return m_stopped || m_running < width; });
        if (m_stopped) return {Outcome::stopped, {}};
        ++m_running;
    }
    const auto done = qScopeGuard([this] {
        {
            const std::lock_guard lock(m_mutex);
            --m_running;
        }
        m_turn.notify_one();
    });
    return runNow(request);
}

ReaderChildren::Result ReaderChildren::runNow(const Request& request)
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/corbelia-read-XXXXXX"));
    if (!folder.isValid()) return {};
    const QString out = folder.filePath(request.outName);
    QProcess process;
    ConverterProcess::prepare(process, folder.filePath(QStringLiteral("tmp")), sanitized ? 0 : memoryLimit);
    QProcessEnvironment environment = process.processEnvironment();
    // It works with no display, whatever the window uses.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Each allocator arena reserves its own share of the address space.
    environment.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("2"));
    if (sanitized)
        environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                                               QStringLiteral(":hard_rss_limit_mb=") +
                                                               QString::number(residentLimitMB));
    process.setProcessEnvironment(environment);
    // Its one line says whether it ended well: a crash says nothing.
    process.setStandardOutputFile(QString());
    process.setProgram(request.program);
    process.setArguments(request.arguments(out));

    const QString what = request.topic + QStringLiteral(": ") + request.verb + u' ' + request.file;
    const QDeadlineTimer deadline(request.limit);
    process.start();
    bool ended = false;
    if (!process.waitForStarted(int(request.limit.count()))) {
        // Our own program that cannot start says nothing about the file.
        ConverterProcess::end(process);
        process.waitForFinished(reapMs);
        log(request.topic + QStringLiteral(": could not start ") + request.program + u' ' + request.verb + u' ' +
            request.file);
        return {};
    }
    while (!process.waitForFinished(sliceMs) && process.state() != QProcess::NotRunning) {
        if (stopped() || deadline.hasExpired()) {
            ConverterProcess::end(process);
            process.waitForFinished(reapMs);
            ended = true;
            break;
        }
    }
    // Ended by the quit (here or by its last resort, which ends every group).
    if (stopped()) return {Outcome::stopped, {}};
    const QByteArray said = process.readAllStandardOutput().trimmed();
    const QByteArray last = said.mid(said.lastIndexOf('\n') + 1).trimmed();
    const bool wellEnded = !ended && process.exitStatus() == QProcess::NormalExit;
    if (!ended && last == "wrote " + QFile::encodeName(out)) {
        QFile answer(out);
        if (answer.open(QIODevice::ReadOnly)) return {Outcome::drawn, answer.readAll()};
        return {};
    }
    if (wellEnded && (process.exitCode() == 0 || (!request.refusal.isEmpty() && last == request.refusal))) return {};
    if (ended)
        log(QStringLiteral("%1 took past %2 s; it was ended").arg(what).arg(double(request.limit.count()) / 1000.0));
    else if (process.exitStatus() == QProcess::CrashExit)
        log(QStringLiteral("%1 ended its %2 (signal %3)").arg(what, request.worker).arg(process.exitCode()));
    else
        log(QStringLiteral("%1 ended its %2 (status %3)").arg(what, request.worker).arg(process.exitCode()));
    ReaderTrials::suspect(request.file);
    return {Outcome::failed, {}};
}

void ReaderChildren::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_turn.notify_all();
}

bool ReaderChildren::stopped()
{
    const std::lock_guard lock(m_mutex);
    return m_stopped;
}

} // namespace corbelia
