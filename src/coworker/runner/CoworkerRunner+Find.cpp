/*
 * Finds the command-line tool the coworker runs and the PATH it needs. Known install places are
 * tried first, then the login shell is asked, and its answers are kept for later calls. Only
 * threads other than the main one start the shell, which can block for seconds; the main thread
 * makes do with what is already known.
 */
#include "coworker/runner/CoworkerRunner.h"

#include "platform/MainThread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace corbelia {

namespace {

// Each answer has its own lock: the search runs on any thread.
template <typename T>
struct Guarded {
    std::mutex lock;
    std::optional<T> value;
    // Returns a copy made under the lock, so the caller can use it after another thread has set a
    // new value.
    std::optional<T> get()
    {
        std::lock_guard guard(lock);
        return value;
    }
    void set(std::optional<T> v)
    {
        std::lock_guard guard(lock);
        value = std::move(v);
    }
};

// Unset means the shell has not answered yet, an empty string that it ran and found nothing,
// anything else is the path it gave.
Guarded<QString>& shellClaude()
{
    static Guarded<QString> g;
    return g;
}

Guarded<QString>& shellPath()
{
    static Guarded<QString> g;
    return g;
}

// When a shell run last failed to start or ran out of time, on a steady clock.
Guarded<qint64>& lastFailure()
{
    static Guarded<qint64> g;
    return g;
}

qint64 steadyMs()
{
    // Starts at the first call and ignores changes to the system time, so only differences between
    // two readings mean anything.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    // Links are followed, so a link to an executable file counts; a folder does not, though its
    // execute bit may be set.
    return info.isFile() && info.isExecutable();
}

// Version folders compare by their numbers ("v10.0.0" after "v9.0.0"), so
// the newest Node.js install is tried first; names that are not versions
// fall back to plain text order.
bool versionBefore(const QString& a, const QString& b)
{
    const auto numbers = [](const QString& name) {
        QList<int> out;
        const QString bare = name.startsWith(u'v') ? name.mid(1) : name;
        for (const QString& piece : bare.split(u'.')) {
            bool ok = false;
            const int n = piece.toInt(&ok);
            if (!ok) return std::optional<QList<int>>();
            out.append(n);
        }
        return std::optional<QList<int>>(out);
    };
    const std::optional<QList<int>> x = numbers(a), y = numbers(b);
    // Names with equal numbers, such as "v1.0" and "1.0", go on to the text comparison, so two
    // different names never tie.
    if (x && y && *x != *y) return *x < *y;
    return a < b;
}

// The names inside a folder, newest version first; a missing folder has none.
QStringList namesDescending(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return versionBefore(b, a); });
    return names;
}

} // namespace

// The order is the priority: findAgentBinary() takes the first entry that is an executable file.
QStringList CoworkerRunner::candidates(const QString& home)
{
    // The places installers put it on this desktop: the user's bin folder,
    // Linuxbrew's prefix, /usr/local, the tool's own local install, and the
    // folders of JavaScript package and version managers in the home folder.
    QStringList list = {
        home + QStringLiteral("/.local/bin/claude"),
        QStringLiteral("/home/linuxbrew/.linuxbrew/bin/claude"),
        QStringLiteral("/usr/local/bin/claude"),
        home + QStringLiteral("/.claude/local/claude"),
        home + QStringLiteral("/.bun/bin/claude"),
        home + QStringLiteral("/.volta/bin/claude"),
        home + QStringLiteral("/.npm-global/bin/claude"),
        home + QStringLiteral("/.local/share/pnpm/claude"),
        home + QStringLiteral("/.yarn/bin/claude"),
        home + QStringLiteral("/.asdf/shims/claude"),
        home + QStringLiteral("/.local/share/mise/shims/claude"),
    };
    const QString nvm = home + QStringLiteral("/.nvm/versions/node");
    for (const QString& name : namesDescending(nvm)) list.append(nvm + u'/' + name + QStringLiteral("/bin/claude"));
    for (const QString& root : {home + QStringLiteral("/.local/share/fnm/node-versions"),
                                home + QStringLiteral("/.fnm/node-versions")})
        for (const QString& name : namesDescending(root))
            list.append(root + u'/' + name + QStringLiteral("/installation/bin/claude"));
    return list;
}

std::optional<QString> CoworkerRunner::findAgentBinary()
{
    const bool main = isMainThread();
    for (const QString& candidate : candidates(QDir::homePath())) {
        if (!isExecutableFile(candidate)) continue;
        // A script needs the shell's PATH to find its interpreter.
        if (!main && !shellPath().get() && startsWithShebang(candidate)) (void)loginShellLookup();
        // Returned even when the shell lookup failed; only the PATH is then still unknown.
        return candidate;
    }
    // An empty string is a finished search without a result, so the shell is not asked again.
    if (const std::optional<QString> known = shellClaude().get())
        return known->isEmpty() ? std::nullopt : known;
    if (main) return std::nullopt;
    return loginShellLookup();
}

std::optional<QString> CoworkerRunner::loginShellLookup()
{
    // For failurePause seconds after a failed run no new one starts, so callers do not each wait
    // out the deadline.
    if (const std::optional<qint64> failed = lastFailure().get())
        if (steadyMs() - *failed < static_cast<qint64>(failurePause * 1000)) return std::nullopt;
    const auto [path, completed] = askLoginShell();
    if (!completed) {
        lastFailure().set(steadyMs());
        return std::nullopt;
    }
    // A completed run that found nothing is stored as an empty string, unlike a failed one, which
    // may be tried again.
    shellClaude().set(path.value_or(QString()));
    return path;
}

// The flag tells whether the shell ran to its end, even if it found no tool.
std::pair<std::optional<QString>, bool> CoworkerRunner::askLoginShell()
{
    const QString shell = loginShell();
    QProcess process;
    // A startup file that reads input gets end of file at once instead of waiting until the
    // deadline.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Interactive and login together, so that the startup files of both kinds can add to PATH. The
    // newline before PATH= gives it a line of its own whatever was printed before.
    process.start(shell, {QStringLiteral("-ilc"), QStringLiteral("command -v claude; printf '\\nPATH=%s\\n' \"$PATH\"")});
    if (!process.waitForStarted(static_cast<int>(shellDeadline * 1000))) return {std::nullopt, false};
    if (!process.waitForFinished(static_cast<int>(shellDeadline * 1000))) {
        process.kill();
        process.waitForFinished(1000);
        return {std::nullopt, false};
    }
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    QStringList lines;
    for (QString line : text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts)) {
        qsizetype start = 0, end = line.size();
        while (start < end && (line.at(start) == u' ' || line.at(start) == u'\t')) ++start;
        while (end > start && (line.at(end - 1) == u' ' || line.at(end - 1) == u'\t')) --end;
        if (end > start) lines.append(line.mid(start, end - start));
    }
    QString path;
    std::optional<QString> tool;
    // Startup files may print too, so the last match wins. "Welcome", "/opt/bin/claude",
    // "PATH=/opt/bin:/bin" give the tool from the second line and "/opt/bin:/bin" from the third.
    // An alias does not start with a slash and is passed over.
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("PATH="))) path = line.mid(5);
        if (line.startsWith(u'/')) tool = line;
    }
    // Kept before the tool is checked, since a tool found in a known place needs this PATH as
    // well.
    shellPath().set(path);
    if (tool && isExecutableFile(*tool)) return {tool, true};
    return {std::nullopt, true};
}

QString CoworkerRunner::loginShell()
{
    QString shell = qEnvironmentVariable("SHELL");
    if (!shell.isEmpty()) return shell;
    // Started from a desktop session without SHELL: the user's own shell.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_shell && *entry->pw_shell)
        return QString::fromLocal8Bit(entry->pw_shell);
    return QStringLiteral("/bin/sh");
}

bool CoworkerRunner::startsWithShebang(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A file that cannot be opened or is shorter than two bytes counts as no script.
    return file.read(2) == "#!";
}

std::optional<QString> CoworkerRunner::loginShellPath()
{
    return shellPath().get();
}

void CoworkerRunner::resetForTesting()
{
    shellClaude().set(std::nullopt);
    shellPath().set(std::nullopt);
    // Without this, a failed run in one test would hold back the shell in the next.
    lastFailure().set(std::nullopt);
}

} // namespace corbelia
