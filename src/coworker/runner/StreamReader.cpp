#include "coworker/runner/StreamReader.h"

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>

namespace corbelia {

namespace {

constexpr int outputPipeSize = 1 << 20; // the most the kernel gives without privileges

} // namespace

StreamReader::StreamReader(const CoworkerRunner::Events& events)
    : m_events(events)
    , m_heard(CoworkerRunner::now())
    , m_started(m_heard)
    , m_modelStarted(m_heard)
{
}

std::shared_ptr<StreamReader> StreamReader::make(const CoworkerRunner::Events& events)
{
    return std::shared_ptr<StreamReader>(new StreamReader(events));
}

SerialQueue& StreamReader::queue()
{
    // Left to the process, so that a child's last signals, which may come
    // as the application object takes its children down, still find it.
    // Its worker ends when the application object goes: what it would read
    // then reaches no one, and a worker still running would post to the
    // main thread while the application object is being taken down.
    static SerialQueue* queue = [] {
        auto* made = new SerialQueue(QStringLiteral("app.corbelia.coworker.stream"));
        qAddPostRoutine([] { StreamReader::queue().stop(); });
        return made;
    }();
    return *queue;
}

QString elapsed(double since)
{
    return QString::asprintf("%.2f s", CoworkerRunner::now() - since);
}

void StreamReader::attach(QProcess* process)
{
    CORBELIA_ASSERT_MAIN();
    m_process = process;
    // The output is read a pipeful at each turn of the main loop, and a turn
    // that also draws the window takes tens of milliseconds: with the
    // kernel's 64 KB pipe a long line (a whole file in a tool's answer) came
    // in at about 2 MB a second. A wider pipe gives each turn more of it.
    // fcntl is one of the calls safe between fork and exec; where the kernel
    // refuses the size, the pipe stays as it was.
    process->setChildProcessModifier([] { ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, outputPipeSize); });
    const std::shared_ptr<StreamReader> self = shared_from_this();
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [self, process] {
        const QByteArray chunk = process->readAllStandardOutput();
        if (!chunk.isEmpty()) queue().async([self, chunk] { self->take(chunk); });
    });
    QObject::connect(process, &QProcess::readyReadStandardError, process, [self, process] {
        const QByteArray chunk = process->readAllStandardError();
        if (!chunk.isEmpty()) queue().async([self, chunk] { self->takeErrors(chunk); });
    });
    QObject::connect(process, &QProcess::readChannelFinished, process, [self] {
        queue().async([self] { self->take(QByteArray()); });
    });
    QObject::connect(process, &QProcess::finished, process, [self, process](int, QProcess::ExitStatus status) {
        // What the pipes still hold comes before the end.
        const QByteArray out = process->readAllStandardOutput();
        const QByteArray err = process->readAllStandardError();
        const bool bySignal = status == QProcess::CrashExit;
        const bool asked = self->m_endAsked;
        queue().async([self, out, err, bySignal, asked] {
            if (!out.isEmpty()) self->take(out);
            if (!err.isEmpty()) self->takeErrors(err);
            self->processEnded(bySignal, asked);
        });
        // A grandchild that keeps standard output open must not hold the run.
        // The timer holds the reader weakly: one that never fires (the
        // application quits first) must not keep it.
        afterOn(process, 500, [weak = std::weak_ptr<StreamReader>(self), process] {
            if (const std::shared_ptr<StreamReader> reader = weak.lock())
                queue().async([reader] { reader->outputEnded(); });
            process->deleteLater();
        });
    });
}

void StreamReader::detach()
{
    CORBELIA_ASSERT_MAIN();
    if (m_process) QObject::disconnect(m_process, nullptr, nullptr, nullptr);
    m_process.clear();
}

void StreamReader::end()
{
    CORBELIA_ASSERT_MAIN();
    if (!m_process || m_process->state() == QProcess::NotRunning) return;
    m_endAsked = true;
    terminateThenKill(m_process);
}

void StreamReader::endChild(int afterMs)
{
    onMain([weak = weak_from_this(), afterMs] {
        const std::shared_ptr<StreamReader> reader = weak.lock();
        if (!reader || !reader->m_process) return;
        if (afterMs <= 0) {
            reader->end();
            return;
        }
        afterOn(reader->m_process, afterMs, [weak] {
            if (const std::shared_ptr<StreamReader> later = weak.lock()) later->end();
        });
    });
}

void StreamReader::startWatchdog()
{
    CORBELIA_ASSERT_MAIN();
    if (!m_process) return;
    auto* timer = new QTimer(m_process);
    timer->setInterval(1000);
    timer->setTimerType(Qt::PreciseTimer);
    const std::weak_ptr<StreamReader> weak = weak_from_this();
    QObject::connect(timer, &QTimer::timeout, timer, [weak] {
        queue().async([weak] {
            if (const std::shared_ptr<StreamReader> reader = weak.lock()) reader->watchdogTick();
        });
    });
    queue().async([self = shared_from_this(), timer = QPointer<QTimer>(timer)] {
        self->m_timer = timer;
        if (self->m_reported) {
            self->cancelWatchdog();
            return;
        }
        onMain([timer] {
            if (timer) timer->start();
        });
    });
}

void StreamReader::cancelWatchdog()
{
    if (!m_timer) return;
    onMain([timer = m_timer] {
        if (timer) timer->stop();
    });
    m_timer.clear();
}

void StreamReader::emit(std::function<void(const CoworkerRunner::Events&)> operation)
{
    onMain([events = m_events, operation = std::move(operation)] {
        CORBELIA_ASSERT_MAIN();
        operation(events);
    });
}

void StreamReader::mark(const QString& label) const
{
    log(QStringLiteral("coworker-time: +%.2f s %@"), CoworkerRunner::now() - m_started, label);
}

void StreamReader::take(const QByteArray& chunk)
{
    m_heard = CoworkerRunner::now();
    if (chunk.isEmpty()) {
        // A last line without its line feed is still a line.
        if (!m_buffer.isEmpty() && !m_overflowed) {
            const QByteArray line = m_buffer;
            m_buffer.clear();
            readStreamEvent(line);
        }
        m_ended = true;
        finishIfDone();
        return;
    }
    if (m_overflowed) return;
    // The bytes held from before end in no line feed: only the new ones are
    // searched, so a long line costs its length once, not once a chunk.
    const qsizetype from = m_buffer.size();
    m_buffer += chunk;
    qsizetype start = 0;
    for (qsizetype feed = m_buffer.indexOf('\n', from); feed >= 0; feed = m_buffer.indexOf('\n', start)) {
        if (feed - start > lineLimit) {
            overflow();
            return;
        }
        readStreamEvent(m_buffer.sliced(start, feed - start));
        start = feed + 1;
    }
    m_buffer.remove(0, start);
    if (m_buffer.size() > lineLimit) overflow();
}

void StreamReader::overflow()
{
    m_overflowed = true;
    m_buffer = QByteArray();
    mark(QStringLiteral("a line of output passed %1 MB; the run ends").arg(lineLimit / (1024 * 1024)));
    if (!m_reported && !m_gaveUp)
        m_gaveUp = QStringLiteral("The coworker’s answer was too large to read, so it stopped. Try a smaller step, or say it "
                                  "another way.");
    endChild();
}

void StreamReader::takeErrors(const QByteArray& chunk)
{
    m_errors += chunk;
    if (m_errors.size() > errorTail) m_errors = m_errors.right(errorTail);
}

void StreamReader::processEnded(bool bySignal, bool asked)
{
    m_exitBySignal = bySignal;
    m_signalAsked = bySignal && asked;
    finishIfDone();
}

void StreamReader::outputEnded()
{
    if (!m_ended) take(QByteArray());
}

void StreamReader::finishIfDone()
{
    if (!m_ended || !m_exitBySignal) return;
    cancelWatchdog();
    if (m_reported) return;
    m_reported = true;
    // Ended by our own signal (the person's stop), the run says nothing; a
    // child killed by anyone else (a crash, the system out of memory) before
    // it answered failed, and says so.
    std::optional<QString> failure;
    if (m_gaveUp)
        failure = m_gaveUp;
    else if (!m_signalAsked)
        failure = CoworkerRunner::describeFailure(QString::fromUtf8(m_errors));
    restoreHeld();
    emit([failure](const CoworkerRunner::Events& e) {
        if (e.onDone) e.onDone(std::nullopt, failure);
    });
}

void StreamReader::watchdogTick()
{
    if (m_reported) return;
    const double now = CoworkerRunner::now();
    if (m_gaveUp) return;
    std::optional<QString> message;
    if (now - m_started > runLimit)
        message = QStringLiteral("That was taking too long, so it stopped. Try a smaller step, or say it another way.");
    else if (now - m_heard > silenceLimit)
        message = QStringLiteral("The coworker stopped responding. Try again.");
    if (!message) return;
    m_gaveUp = message;
    endChild();
}

} // namespace corbelia
