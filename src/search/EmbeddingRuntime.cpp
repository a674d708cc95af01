/*
 * Starts, finds and stops a local embedding server that processes share through a file holding its
 * port and its watchdog's pid. embeddingServerPort() first tries a server that already runs, then
 * starts one under startLock and polls its health before writing the file. startLock guards
 * serverSlot and is held for a whole start; launchLock guards launching, stops and quitting for
 * moments at a time, so that a stop can reach a start under way; useLock guards lastUse. After a
 * start, idle checks repeat until the server is gone.
 */
#include "search/EmbeddingRuntime.h"

#include "search/SmartSearch.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace corbelia {

namespace {

constexpr int firstPort = 41000;
constexpr int portRange = 7000;
// Probes are 100 ms apart, so 300 of them last about 30 s when each is refused at once, and longer
// when the server is slow to answer.
constexpr int healthProbes = 300;
constexpr double idleLimit = 180;
constexpr double idleCheckEvery = 30;

std::mutex startLock;
std::optional<qint64> serverSlot; // the watchdog shell this process started
std::mutex launchLock;
std::optional<qint64> launching;
// Stops so far: a start gives up once one comes after it began. A stop is
// not for good, so that a later search may start the server again, unless
// the application is quitting.
quint64 stops = 0;
bool quitting = false;
std::mutex useLock;
std::optional<double> lastUse;

// Running, and not a zombie that nobody reaped yet.
bool alive(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    // The state letter follows the program name in brackets, and the name may itself hold a
    // bracket, so the last one counts: in "7312 (a) b) Z 1" the letter two places after it is Z, a
    // zombie.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || line[close + 2] != 'Z';
}

void terminate(qint64 pid)
{
    // kill() takes 0 and negative numbers as process groups, so these are kept out.
    if (pid > 0) ::kill(pid_t(pid), SIGTERM);
}

// Whether `pid` is a live process of this user whose command line runs our
// own server program: the watchdog shell or the server itself.
bool isOurServer(qint64 pid)
{
    if (!alive(pid)) return false;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    bool mine = false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Uid:")) {
            const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
            mine = !ids.isEmpty() && ids.first().toLongLong() == qint64(::getuid());
        }
    if (!mine) return false;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) return false;
    const QByteArray program = serverProgramPath().toUtf8();
    for (const QByteArray& argument : cmdline.readAll().split('\0'))
        if (argument == program) return true;
    return false;
}

// Whether a stop came since a start began, at `began` stops: that start
// gives up quietly, even one whose shell was launched just after the stop
// took the launch record.
bool stoppedSince(quint64 began)
{
    std::lock_guard held(launchLock);
    return stops != began;
}

void removePortFile()
{
    QFile::remove(serverPortFile());
}

double idleSeconds()
{
    std::lock_guard held(useLock);
    return lastUse ? Clock::shared().now() - *lastUse : 1e12;
}

void scheduleIdleCheck();

// Start lock held. True when the checks may end.
bool stopServerIfIdle(double idle)
{
    if (!serverSlot) return true;
    // A server whose shell has died is cleared away even if it was used a moment ago, so that the
    // port file doesn't outlive it.
    if (idle < idleLimit && alive(*serverSlot)) return false;
    terminate(*serverSlot);
    serverSlot.reset();
    removePortFile();
    log(QStringLiteral("smart search: server stopped after ") + QString::number(qint64(idle)) + QStringLiteral(" s unused"));
    return true;
}

void idleCheck()
{
    const double idle = idleSeconds();
    bool stopped;
    {
        std::lock_guard held(startLock);
        stopped = stopServerIfIdle(idle);
    }
    if (!stopped) scheduleIdleCheck();
}

void scheduleIdleCheck()
{
    Clock::shared().after(idleCheckEvery, [] { QThreadPool::globalInstance()->start(idleCheck); });
}

// Start lock held.
std::optional<int> startEmbeddingServer()
{
    // Looks again under the lock: a caller that waited while another thread started the server
    // gets that server's port.
    if (const std::optional<int> port = runningServerPort()) return port;
    // The server this process started can't be reached through the port file any more, so it goes
    // before a new one takes its slot.
    if (serverSlot) terminate(*serverSlot);
    serverSlot.reset();
    if (!smartSearchInstalled()) return std::nullopt;
    quint64 began;
    {
        std::lock_guard held(launchLock);
        if (quitting) return std::nullopt;
        // Read before the launch, so that a stop coming before the pid is recorded, which finds
        // nothing to terminate, still ends this start.
        began = stops;
    }
    // Gives 41000 to 47999, since bounded() leaves its upper limit out.
    const int port = firstPort + int(QRandomGenerator::global()->bounded(portRange));
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setWorkingDirectory(serverBuildFolder());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // After -c and the script, sh takes the next argument as $0 and the rest as $@, which the
    // script runs as the server's command line. Paths with spaces thus need no quoting of their
    // own.
    process.setArguments({QStringLiteral("-c"), watchdogScript(QCoreApplication::applicationPid()), serverProgramPath(),
                          QStringLiteral("-m"), modelFilePath(), QStringLiteral("--embedding"), QStringLiteral("--pooling"),
                          QStringLiteral("mean"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("--port"), QString::number(port), QStringLiteral("-np"), QStringLiteral("2"),
                          QStringLiteral("-c"), QStringLiteral("4096"), QStringLiteral("-ub"), QStringLiteral("2048"),
                          QStringLiteral("-b"), QStringLiteral("2048"), QStringLiteral("-lzm"), QStringLiteral("on"),
                          QStringLiteral("--cache-ram"), QStringLiteral("0"), QStringLiteral("--no-cache-idle-slots"),
                          QStringLiteral("--no-webui"), QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-lv"),
                          QStringLiteral("1")});
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        log(QStringLiteral("smart search: the server didn't start: ") + process.errorString());
        recordServerStart(false);
        return std::nullopt;
    }
    {
        std::lock_guard held(launchLock);
        launching = pid;
    }
    QElapsedTimer started;
    started.start();
    bool healthy = false;
    for (int probe = 0; probe < healthProbes; ++probe) {
        if (serverAnswers(port)) {
            healthy = true;
            break;
        }
        if (!alive(pid) || stoppedSince(began)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A server that came up just as a stop came is not kept either.
    if (!healthy || stoppedSince(began)) {
        terminate(pid);
        std::lock_guard held(launchLock);
        // Reads the counter directly, because stoppedSince() would lock launchLock a second time
        // and hang. A start ended by a stop isn't recorded as a failure.
        if (!healthy && stops == began) {
            log(QStringLiteral("smart search: the server didn't answer"));
            recordServerStart(false);
        }
        launching.reset();
        return std::nullopt;
    }
    // Written after the health check, so that other processes aren't pointed to a server still
    // loading. The pid is the watchdog shell's, not the server's.
    AtomicFile::write(serverPortFile(), (QString::number(port) + u' ' + QString::number(pid)).toUtf8());
    serverSlot = pid;
    recordServerStart(true);
    log(QStringLiteral("smart search: EmbeddingGemma 2 server on :") + QString::number(port) + QStringLiteral(" (pid ") +
        QString::number(pid) + QStringLiteral("), up in ") + QString::number(started.elapsed()) + QStringLiteral(" ms"));
    // Must come before the first idle check, which would otherwise measure from an old use, or
    // none, and could stop the new server.
    touchEmbeddingServer();
    scheduleIdleCheck();
    std::lock_guard held(launchLock);
    launching.reset();
    return port;
}

} // namespace

std::optional<HTTPAnswer> performRequest(const QNetworkRequest& request, const std::optional<QByteArray>& body,
                                         double timeoutSeconds)
{
    // A manager and a loop of the calling thread's own: callers are worker
    // threads that block for the answer.
    QNetworkAccessManager manager;
    QNetworkRequest timed = request;
    timed.setTransferTimeout(int(timeoutSeconds * 1000));
    QNetworkReply* reply = body ? manager.post(timed, *body) : manager.get(timed);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished won't signal again, and the loop would never end.
    if (!reply->isFinished()) loop.exec();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    std::optional<HTTPAnswer> out;
    if (status.isValid()) out = HTTPAnswer{status.toInt(), reply->readAll()};
    delete reply;
    return out;
}

QString serverPortFile()
{
    return modelsFolder() + QStringLiteral("/server.port");
}

QString watchdogScript(qint64 applicationPid)
{
    // The shell runs the server in the background, looks every 2 s whether application and server
    // both live, and kills the server once either is gone, so it ends within about 2 s of the
    // application crashing. On TERM the trap kills it, once the running sleep is over.
    return QStringLiteral("trap 'kill $s 2>/dev/null; exit 0' TERM INT; \"$0\" \"$@\" & s=$!; while kill -0 ") +
           QString::number(applicationPid) +
           QStringLiteral(" 2>/dev/null && kill -0 $s 2>/dev/null; do sleep 2; done; kill $s 2>/dev/null");
}

bool serverAnswers(int port)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port)));
    const std::optional<HTTPAnswer> answer = performRequest(request, std::nullopt, 1.0);
    return answer && answer->status == 200;
}

std::optional<int> runningServerPort()
{
    QFile file(serverPortFile());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QStringList pieces = QString::fromUtf8(file.readAll()).split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() < 2) return std::nullopt;
    bool ok = false;
    const int port = pieces[0].toInt(&ok);
    if (!ok || port <= 0 || port > 65535) return std::nullopt;
    // Another program may have written the file or taken the port: only a
    // server of ours, of this user, is sent the library's words.
    const qint64 pid = pieces[1].toLongLong(&ok);
    if (!ok || !isOurServer(pid)) return std::nullopt;
    if (!serverAnswers(port)) return std::nullopt;
    return port;
}

std::optional<int> embeddingServerPort()
{
    if (const std::optional<int> port = runningServerPort()) return port;
    std::lock_guard held(startLock);
    return startEmbeddingServer();
}

void touchEmbeddingServer()
{
    std::lock_guard held(useLock);
    lastUse = Clock::shared().now();
}

void stopEmbeddingServer()
{
    std::optional<qint64> launched;
    {
        std::lock_guard held(launchLock);
        ++stops;
        launched = launching;
    }
    if (launched) terminate(*launched);
    std::unique_lock held(startLock, std::try_to_lock);
    // A start holds this lock through its probes, and waiting for it could block for 30 s or more.
    // That start sees the new count and ends its own server.
    if (!held.owns_lock()) return;
    if (serverSlot) terminate(*serverSlot);
    serverSlot.reset();
    removePortFile();
}

void quitEmbeddingServer()
{
    {
        std::lock_guard held(launchLock);
        // Set before the stop is counted: a start that looks later sees this flag, and one that
        // looked earlier finds the count moved.
        quitting = true;
    }
    stopEmbeddingServer();
}

void warmUpEmbeddingServer()
{
    QThreadPool::globalInstance()->start([] {
        if (!embeddingServerAllowed()) return;
        // The touch matters for a server found already running, whose idle time begins again here.
        if (embeddingServerPort()) touchEmbeddingServer();
    });
}

} // namespace corbelia
