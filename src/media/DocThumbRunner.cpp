#include "media/DocThumbRunner.h"

#include "library/ReaderTrials.h"
#include "media/DocThumbnail.h"
#include "platform/ConverterProcess.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace corbelia {

namespace {

// How often a waiting drawer looks whether the application is going.
constexpr int sliceMs = 100;
// How long a child ended by us is given to be reaped.
constexpr int reapMs = 5'000;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

} // namespace

DocThumbRunner& DocThumbRunner::shared()
{
    // Lives for the process: drawers on worker threads may still ask at its end.
    static DocThumbRunner* runner = new DocThumbRunner;
    return *runner;
}

bool DocThumbRunner::takes(const QString& filePath)
{
    return DocThumbnail::documentThumbnailKinds().contains(QFileInfo(filePath).suffix().toLower());
}

QStringList DocThumbRunner::arguments(const QString& filePath, const QString& out)
{
    // Absolute, so that no file name is ever read as one of our options.
    return {QStringLiteral("--doc-thumb"), QFileInfo(filePath).absoluteFilePath(), QFileInfo(out).absoluteFilePath()};
}

DocThumbRunner::Result DocThumbRunner::draw(const QString& filePath)
{
    const QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty() || !takes(filePath)) return {};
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
    return run(program, filePath);
}

DocThumbRunner::Result DocThumbRunner::run(const QString& program, const QString& filePath)
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/corbelia-thumb-XXXXXX"));
    if (!folder.isValid()) return {};
    const QString out = folder.filePath(QStringLiteral("thumbnail.png"));
    QProcess process;
    ConverterProcess::prepare(process, folder.filePath(QStringLiteral("tmp")), sanitized ? 0 : memoryLimit);
    QProcessEnvironment environment = process.processEnvironment();
    // It draws with no display, whatever the window uses.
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
    process.setProgram(program);
    process.setArguments(arguments(filePath, out));

    const QDeadlineTimer deadline(budget);
    process.start();
    bool ended = false;
    if (!process.waitForStarted(int(std::chrono::milliseconds(budget).count()))) {
        // Our own program that cannot start says nothing about the file.
        ConverterProcess::end(process);
        process.waitForFinished(reapMs);
        log(QStringLiteral("thumbnails: could not start %1 to draw %2").arg(program, filePath));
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
    if (!ended && last == "wrote " + QFile::encodeName(out)) {
        QImage picture(out, "PNG");
        if (!picture.isNull()) return {Outcome::drawn, std::move(picture)};
        return {};
    }
    if (!ended && last == "no thumbnail") return {};
    if (ended)
        log(QStringLiteral("thumbnails: drawing %1 took past %2 s; it was ended")
                .arg(filePath)
                .arg(std::chrono::seconds(budget).count()));
    else if (process.exitStatus() == QProcess::CrashExit)
        log(QStringLiteral("thumbnails: drawing %1 ended its drawer (signal %2)").arg(filePath).arg(process.exitCode()));
    else
        log(QStringLiteral("thumbnails: drawing %1 ended its drawer (status %2)").arg(filePath).arg(process.exitCode()));
    ReaderTrials::suspect(filePath);
    return {Outcome::failed, {}};
}

void DocThumbRunner::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_turn.notify_all();
}

bool DocThumbRunner::stopped()
{
    const std::lock_guard lock(m_mutex);
    return m_stopped;
}

} // namespace corbelia
