#include "library/ReaderChildren.h"

#include "library/ReaderTrials.h"
#include "platform/ConverterProcess.h"
#include "platform/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>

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

bool ReaderChildren::takeTurn()
{
    std::unique_lock lock(m_mutex);
    m_turn.wait(lock, [this] { return m_stopped || m_running < width; });
    if (m_stopped) return false;
    ++m_running;
    return true;
}

void ReaderChildren::endTurn()
{
    {
        const std::lock_guard lock(m_mutex);
        --m_running;
    }
    m_turn.notify_one();
}

ReaderChildren::Result ReaderChildren::run(const Request& request)
{
    if (request.program.isEmpty()) return {};
    if (!takeTurn()) return {Outcome::stopped, {}};
    const auto done = qScopeGuard([this] { endTurn(); });
    return runNow(request);
}

ReaderChildren::BatchResult ReaderChildren::runBatch(const Batch& batch)
{
    if (batch.program.isEmpty() || batch.files.isEmpty()) return {};
    if (!takeTurn()) return {Outcome::stopped, {}};
    const auto done = qScopeGuard([this] { endTurn(); });
    return runBatchNow(batch);
}

namespace {

// Bounds the child, gives it a display of its own and the folder's "tmp"
// for its temporary files.
void prepare(QProcess& process, const QTemporaryDir& folder)
{
    // A sanitizer build's child holds about twelve times what ours does:
    // it fills more than half of the converters' resident bound as it
    // starts, so that on a busy machine, whose looks come late, the watch
    // would end it as it started and take its file for one that ends readers.
    ConverterProcess::prepare(process, folder.filePath(QStringLiteral("tmp")),
                              sanitized ? 0 : ReaderChildren::memoryLimit,
                              sanitized ? qint64(ReaderChildren::residentLimitMB) << 20 : ConverterProcess::residentLimit);
    QProcessEnvironment environment = process.processEnvironment();
    // It works with no display, whatever the window uses.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Each allocator arena reserves its own share of the address space.
    environment.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("2"));
    if (sanitized)
        environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                                               QStringLiteral(":hard_rss_limit_mb=") +
                                                               QString::number(ReaderChildren::residentLimitMB));
    process.setProcessEnvironment(environment);
    // Its one line says whether it ended well: a crash says nothing.
    process.setStandardOutputFile(QString());
}

// Starts the child; false, the child reaped and the failure logged, when our
// own program would not start, which says nothing about the file.
bool start(QProcess& process, std::chrono::milliseconds limit, const QString& topic, const QString& what)
{
    process.start();
    if (process.waitForStarted(int(limit.count()))) return true;
    ConverterProcess::end(process);
    process.waitForFinished(reapMs);
    log(topic + QStringLiteral(": could not start ") + process.program() + u' ' + what);
    return false;
}

// Waits for the child to end; ends it at the quit, or once `limit` passes
// with no step forward (`stepped` says whether it made one since the last
// look; a line the child said on standard output is one too). True when it
// ended on its own.
bool await(QProcess& process, ReaderChildren& children, std::chrono::milliseconds limit,
           const std::function<bool()>& stepped)
{
    QDeadlineTimer deadline(limit);
    qint64 said = 0; // what it said so far, kept unread until its end
    while (!process.waitForFinished(sliceMs) && process.state() != QProcess::NotRunning) {
        const bool answered = stepped();
        const qint64 saying = process.bytesAvailable();
        if (answered || saying > said) deadline.setRemainingTime(limit);
        said = saying;
        if (children.stopped() || deadline.hasExpired()) {
            ConverterProcess::end(process);
            process.waitForFinished(reapMs);
            return false;
        }
    }
    return true;
}

const QLatin1StringView folderPrefix("corbelia-read-");

// A child's folder: named by its maker, so that what a killed maker left is
// told from what a running one holds.
QString folderTemplate()
{
    return QDir::tempPath() + u'/' + folderPrefix + QString::fromLatin1(ReaderTrials::processName()) +
           QStringLiteral("-XXXXXX");
}

void logFailure(const QString& what, bool ended, const QProcess& process, std::chrono::milliseconds limit,
                const QString& worker)
{
    if (ended)
        log(QStringLiteral("%1 took past %2 s; it was ended").arg(what).arg(double(limit.count()) / 1000.0));
    else if (process.exitStatus() == QProcess::CrashExit)
        log(QStringLiteral("%1 ended its %2 (signal %3)").arg(what, worker).arg(process.exitCode()));
    else
        log(QStringLiteral("%1 ended its %2 (status %3)").arg(what, worker).arg(process.exitCode()));
}

} // namespace

void ReaderChildren::removeLeftovers()
{
    const QString temporary = QDir::tempPath();
    const QStringList folders = QDir(temporary).entryList({folderPrefix + u'*'}, QDir::Dirs | QDir::NoSymLinks |
                                                                                  QDir::Hidden | QDir::NoDotAndDotDot);
    int count = 0;
    for (const QString& name : folders) {
        // The maker's id, its start time and QTemporaryDir's own letters. A
        // folder named otherwise is not known to be ours, nor its maker gone.
        const QList<QStringView> parts = QStringView(name).sliced(folderPrefix.size()).split(u'-');
        bool pid = false, start = false;
        if (parts.size() != 3 || parts.at(0).toLongLong(&pid) <= 0 || parts.at(1).toLongLong(&start) < 0 || !pid ||
            !start || ReaderTrials::isRunning(parts.at(0), parts.at(1)))
            continue;
        if (QDir(temporary + u'/' + name).removeRecursively()) ++count;
    }
    if (count > 0)
        log(QStringLiteral("reading: %1 folders of readers whose maker was ended removed").arg(count));
}

ReaderChildren::Result ReaderChildren::runNow(const Request& request)
{
    QTemporaryDir folder(folderTemplate());
    if (!folder.isValid()) return {};
    const QString out = folder.filePath(request.outName);
    QProcess process;
    prepare(process, folder);
    process.setProgram(request.program);
    process.setArguments(request.arguments(out));

    if (!start(process, request.limit, request.topic, request.verb + u' ' + request.file)) return {};
    const bool ended = !await(process, *this, request.limit, [] { return false; });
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
    logFailure(request.topic + QStringLiteral(": ") + request.verb + u' ' + request.file, ended, process,
               request.limit, request.worker);
    // A child ended for its time says the read was long, not that the file
    // ends readers: its caller stores that it has nothing of it until it changes.
    if (!ended) ReaderTrials::suspect(request.file);
    return {Outcome::failed, {}};
}

ReaderChildren::BatchResult ReaderChildren::runBatchNow(const Batch& batch)
{
    QTemporaryDir folder(folderTemplate());
    if (!folder.isValid()) return {};
    const QString jobs = folder.filePath(QStringLiteral("jobs"));
    const QString out = folder.filePath(QStringLiteral("answers"));
    QFile list(jobs);
    if (!list.open(QIODevice::WriteOnly) || list.write(batch.jobs) != batch.jobs.size() || !list.flush()) return {};
    list.close();
    QProcess process;
    prepare(process, folder);
    process.setProgram(batch.program);
    process.setArguments(batch.arguments(jobs, out));

    const QString what = batch.verb + QStringLiteral(" %1 files from ").arg(batch.files.size()) + batch.files.front();
    if (!start(process, batch.limit, batch.topic, what)) return {};
    // The answers the child has appended so far; the last line counts once
    // its newline is written.
    BatchResult result;
    QByteArray partial;
    qint64 taken = 0;
    const auto readAnswers = [&] {
        QFile answers(out);
        if (QFileInfo(out).size() <= taken || !answers.open(QIODevice::ReadOnly) || !answers.seek(taken)) return false;
        const QByteArray more = answers.readAll();
        taken += more.size();
        partial += more;
        const qsizetype before = result.answers.size();
        for (qsizetype end; (end = partial.indexOf('\n')) >= 0; partial.remove(0, end + 1))
            result.answers.append(partial.left(end));
        return result.answers.size() > before;
    };
    const bool ended = !await(process, *this, batch.limit, readAnswers);
    if (stopped()) return {Outcome::stopped, std::move(result.answers)};
    readAnswers();
    // Lines past the jobs answer none of them.
    while (result.answers.size() > batch.files.size()) result.answers.removeLast();
    const QByteArray said = process.readAllStandardOutput().trimmed();
    const bool wellEnded = !ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                           said.mid(said.lastIndexOf('\n') + 1).trimmed() == "wrote " + QFile::encodeName(out);
    if (result.answers.size() == batch.files.size() || (wellEnded && !result.answers.isEmpty())) {
        result.outcome = Outcome::drawn;
        return result;
    }
    const QString& suspect = batch.files[result.answers.size()];
    logFailure(batch.topic + QStringLiteral(": ") + batch.verb + u' ' + suspect, ended, process, batch.limit,
               batch.worker);
    if (!ended) ReaderTrials::suspect(suspect);
    result.outcome = Outcome::failed;
    return result;
}

namespace {

std::atomic<bool>& inChild()
{
    static std::atomic<bool> flag{false};
    return flag;
}

} // namespace

void ReaderChildren::beChild()
{
    inChild() = true;
}

void ReaderChildren::stepTaken()
{
    if (!inChild()) return;
    std::fputs("step\n", stdout);
    std::fflush(stdout);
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
