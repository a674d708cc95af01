/*
 * Runs the tested program as a child process in a temporary folder holding its library, home, run
 * folder and command file. The constructor prepares folders and environment; changes to them must
 * come before start() hands them over. Commands go in through the command file, and standard error
 * comes back through readOutput(), which collects replies for the waiting calls to take in order.
 * stop(), also run by the destructor, ends the child and judges its ending unless kill() came
 * first.
 */
#include "support/AppProcess.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <algorithm>
#include <gtest/gtest.h>

namespace corbelia::test {

namespace {

// The program started: this tree's, or the one CORBELIA_TEST_PROGRAM names
// (an installed copy, which must run without the tree).
QString program()
{
    const QString given = qEnvironmentVariable("CORBELIA_TEST_PROGRAM");
    return given.isEmpty() ? buildDir() + QStringLiteral("/src/app/corbelia") : given;
}

} // namespace

AppProcess::AppProcess()
    : m_dir(QDir::tempPath() + QStringLiteral("/corbelia-app-XXXXXX"))
    , m_environment(QProcessEnvironment::systemEnvironment())
{
    QDir().mkpath(libraryRoot());
    QDir().mkpath(home());
    m_environment.insert(QStringLiteral("CORBELIA_DRIVER"), commandFile());
    m_environment.insert(QStringLiteral("CORBELIA_LIBRARY"), libraryRoot());
    m_environment.insert(QStringLiteral("CORBELIA_BACKGROUND"), QStringLiteral("1"));
    // Offscreen, on the test's own screen.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // An offscreen platform with options after its name is kept whole; another one, or none, gives
    // plain offscreen, so "xcb" becomes "offscreen".
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                         platform.startsWith(QStringLiteral("offscreen")) ? platform : QStringLiteral("offscreen"));
    m_environment.insert(QStringLiteral("HOME"), home());
    // The environment began as a copy of the test's own, where these three may be set and would
    // win over HOME.
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
    m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
    // A run folder of its own: where none is set, the sound library that
    // media and web views load makes a pulse-* folder in the temporary
    // folder and leaves it, and Qt makes one there too.
    QDir().mkpath(runtimeDir());
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    m_environment.remove(QStringLiteral("DISPLAY"));
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A new library brings up the first-run sheet shortly after launch, and
    // the sheet takes the keys: a test that pastes or types on the canvas
    // would race it. The library counts as one whose first run is done.
    QSettings defaults(home() + QStringLiteral("/.config/Corbelia/Corbelia.ini"), QSettings::IniFormat);
    // beFirstRun() must build the same key, cleaned path included, to take the entry out again.
    const QString onboarded = QStringLiteral("onboarded.") + QDir::cleanPath(libraryRoot());
    defaults.setValue(onboarded, true);
    defaults.setValue(QStringLiteral("ValueTypes/") + onboarded, QStringLiteral("bool"));
}

void AppProcess::beFirstRun()
{
    QSettings defaults(home() + QStringLiteral("/.config/Corbelia/Corbelia.ini"), QSettings::IniFormat);
    const QString onboarded = QStringLiteral("onboarded.") + QDir::cleanPath(libraryRoot());
    defaults.remove(onboarded);
    defaults.remove(QStringLiteral("ValueTypes/") + onboarded);
}

// m_dir is declared first and so destroyed last: the folder goes only after the process that uses
// it.
AppProcess::~AppProcess()
{
    stop();
}

QString AppProcess::libraryRoot() const
{
    return m_dir.path() + QStringLiteral("/library");
}

QString AppProcess::databasePath() const
{
    return libraryRoot() + QStringLiteral("/.corbelia/library.sqlite");
}

QString AppProcess::commandFile() const
{
    return m_dir.path() + QStringLiteral("/commands.txt");
}

QString AppProcess::home() const
{
    return m_dir.path() + QStringLiteral("/home");
}

QString AppProcess::runtimeDir() const
{
    return m_dir.path() + QStringLiteral("/runtime");
}

// Takes effect at the next start(), which copies the environment; startToolServer() builds its own
// and does not see it.
void AppProcess::setEnvironment(const QString& name, const QString& value)
{
    m_environment.insert(name, value);
}

bool AppProcess::start(const QStringList& firstLines)
{
    if (!firstLines.isEmpty()) {
        QFile file(commandFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
        file.write((firstLines.join(u'\n') + u'\n').toUtf8());
    }
    // Half a line left by an earlier child must not join the new one's first. Replies and m_next
    // carry on, so a wait after a restart can still match an earlier child's unread reply.
    m_pending.clear();
    m_judged = false;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(m_environment);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // waitForReadyRead() watches the current read channel, so waitForOutput() depends on this.
    m_process->setReadChannel(QProcess::StandardError);
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, [this] { readOutput(); });
    const QString started = program();
    // With launcher {"wrap", "-q"} and argument "x", the command is wrap -q, the program's path,
    // then x.
    if (m_launcher.isEmpty())
        m_process->start(started, m_arguments);
    else
        m_process->start(m_launcher.front(), m_launcher.mid(1) + QStringList{started} + m_arguments);
    return m_process->waitForStarted(10000);
}

void AppProcess::append(const QString& line)
{
    QFile file(commandFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    file.write((line + u'\n').toUtf8());
}

// Decodes only whole lines, so a UTF-8 character split between two reads stays intact. The signal
// and the waits both call it; with nothing new it changes nothing.
void AppProcess::readOutput()
{
    if (!m_process) return;
    m_pending += m_process->readAllStandardError();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        m_output += line + u'\n';
        // A reply starts at its marker, whatever stands before it: "x: TestDriver ok" is kept as
        // "TestDriver ok".
        qsizetype at = line.indexOf(QStringLiteral("TestDriver"));
        if (at < 0) at = line.indexOf(QStringLiteral("PageDriver: "));
        if (at >= 0)
            m_replies << line.mid(at);
        else if (line.startsWith(QStringLiteral("  #")) && !m_replies.isEmpty() &&
                 m_replies.last().startsWith(QStringLiteral("PageDriver: dump selection ")))
            // The page dump's paragraphs, one a line under its first.
            m_replies.last() += u'\n' + line;
    }
}

// Searches from m_next and moves it past the match. With A, B and C unread, waiting for B leaves C
// next, and A can no longer be matched. A wait that finds nothing leaves m_next alone, so another
// pattern may still match them.
std::optional<QString> AppProcess::waitForReply(const QRegularExpression& pattern, std::chrono::milliseconds deadline)
{
    std::optional<QString> found;
    const auto look = [&] {
        readOutput();
        for (qsizetype i = m_next; i < m_replies.size(); ++i) {
            if (pattern.match(m_replies[i]).hasMatch()) {
                found = m_replies[i];
                m_next = i + 1;
                return true;
            }
        }
        return !running();
    };
    waitUntil(look, deadline);
    return found;
}

// Does not move m_next, so a reply seen here can still be taken by waitForReply().
bool AppProcess::waitForOutput(const std::function<bool()>& seen, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    readOutput();
    while (!seen()) {
        const qint64 left = deadline.count() - timer.elapsed();
        if (left <= 0 || !running()) {
            readOutput();
            return seen();
        }
        // Waits at most a second at a time, so the deadline and the child's state are checked
        // again while nothing arrives.
        if (m_process->waitForReadyRead(int(std::min<qint64>(left, 1000)))) readOutput();
    }
    return true;
}

std::optional<QString> AppProcess::waitForReply(const QString& pattern, std::chrono::milliseconds deadline)
{
    return waitForReply(QRegularExpression(pattern), deadline);
}

// The prefix is matched literally at the reply's start, so it includes the marker: "TestDriver
// count " turns "TestDriver count 3" into "3". An unread earlier reply with that prefix is taken
// first.
QString AppProcess::ask(const QString& line, const QString& prefix)
{
    append(line);
    const auto reply = waitForReply(u'^' + QRegularExpression::escape(prefix));
    return reply ? reply->mid(prefix.size()) : QStringLiteral("(no reply to ") + line + u')';
}

bool AppProcess::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 AppProcess::processId() const
{
    return running() ? m_process->processId() : 0;
}

QStringList AppProcess::replies() const
{
    return m_replies;
}

QString AppProcess::output() const
{
    return m_output;
}

bool AppProcess::startToolServer(QProcess& server, const QProcessEnvironment& overrides,
                                 const QStringList& without) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORBELIA_LIBRARY"), libraryRoot());
    environment.insert(QStringLiteral("HOME"), home());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    environment.insert(overrides);
    // Removal comes after the overrides, so a name given in both ends up absent.
    for (const QString& name : without) environment.remove(name);
    server.setProcessEnvironment(environment);
    server.start(program(), {QStringLiteral("--mcp")});
    return server.waitForStarted();
}

void AppProcess::kill()
{
    if (!m_process || !running()) return;
    // Keeps a later stop() from reporting this ending. A child that had already ended by itself
    // returned above and is still judged.
    m_judged = true;
    m_process->kill();
    m_process->waitForFinished(5000);
    readOutput();
}

void AppProcess::stop()
{
    if (!m_process) return;
    bool hung = false;
    if (running()) {
        m_process->terminate();
        // The quit flushes saves and joins the library's work; a loaded
        // machine may take a while, a hang never ends.
        if (!m_process->waitForFinished(30000)) {
            hung = true;
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // Read before judging, so the failure text holds the child's last lines.
    readOutput();
    if (m_judged) return;
    m_judged = true;
    // The hang is tested first because SIGKILL also makes exitStatus() report a crash; the exit
    // code has meaning only after a normal exit.
    if (hung)
        ADD_FAILURE() << "the application did not quit within 30 s\n" << m_output.toStdString();
    else if (m_process->exitStatus() != QProcess::NormalExit)
        ADD_FAILURE() << "the application crashed\n" << m_output.toStdString();
    else if (m_process->exitCode() != 0)
        ADD_FAILURE() << "the application ended with status " << m_process->exitCode() << "\n"
                      << m_output.toStdString();
}

} // namespace corbelia::test
