#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corbelia::test {

// The real `corbelia` executable as a child process of a test, steered
// through its command file: a temporary library and home, a background run
// on the offscreen platform, and the driver's "TestDriver " replies read from
// the child's standard error. Every end-to-end test goes through it.
class AppProcess {
public:
    AppProcess();
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    // Starts the child; `firstLines` are appended to the command file before
    // it starts. A stopped child may be started again on the same library.
    // False when the child did not start.
    bool start(const QStringList& firstLines = {});
    // Appends one command with its line feed in one write.
    void append(const QString& line);
    // The next reply after the last one waited for that matches `pattern`
    // (a reply is the text of a line from "TestDriver " or "PageDriver: " on,
    // a page dump with its paragraph lines), or none when the
    // deadline passes or the child ends first.
    std::optional<QString> waitForReply(const QRegularExpression& pattern,
                                        std::chrono::milliseconds deadline = std::chrono::seconds(20));
    std::optional<QString> waitForReply(const QString& pattern,
                                        std::chrono::milliseconds deadline = std::chrono::seconds(20));
    // Blocks on the child's standard error, with no event loop and no
    // sleep between looks, until `seen` holds of what was read; false when
    // the deadline passes or the child ends first. A timing waits this way,
    // so that it ends when the child writes, not at a poll's next turn.
    bool waitForOutput(const std::function<bool()>& seen, std::chrono::milliseconds deadline);
    // Appends `line` and returns the next reply that begins with `prefix`,
    // less the prefix (a text naming the line when none comes).
    QString ask(const QString& line, const QString& prefix);
    // Ends the child (SIGTERM, then SIGKILL) and fails the running test
    // unless the child quit by itself with status 0: a crash, a leak report
    // or a hang at quit is a fault of the run that caused it. Safe to call
    // twice; the ending is judged once.
    void stop();
    // Ends the child at once, as a crash would (SIGKILL): nothing of its own
    // runs, and its ending is not judged.
    void kill();

    // Starts `corbelia --mcp` in `server` on this child's library and home,
    // as the coworker's tool starts it beside the window; false when it did
    // not start. `overrides` go into its environment over the child's, and
    // the variables `without` names are taken out of it (a bare start that
    // finds its library as a person's does, without CORBELIA_LIBRARY).
    bool startToolServer(QProcess& server, const QProcessEnvironment& overrides = {},
                         const QStringList& without = {}) const;

    bool running() const;
    qint64 processId() const;          // the running child's, or 0
    QStringList replies() const;       // every reply so far
    QString output() const;            // everything the child wrote to standard error
    QString libraryRoot() const;       // CORBELIA_LIBRARY
    QString databasePath() const;      // the library's database file
    QString commandFile() const;       // CORBELIA_DRIVER
    QString home() const;              // HOME
    QString runtimeDir() const;        // XDG_RUNTIME_DIR, the owner's alone
    // Extra variables for the child, set before start().
    void setEnvironment(const QString& name, const QString& value);
    // The library's first run as a new user meets it: its first-run sheet
    // shows by itself. Set before start().
    void beFirstRun();
    // The child's command-line arguments, set before start().
    void setArguments(const QStringList& arguments) { m_arguments = arguments; }
    // A program and its first arguments that start the child in their turn,
    // given its path and arguments after them; set before start().
    void setLauncher(const QStringList& launcher) { m_launcher = launcher; }

private:
    void readOutput();

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QProcessEnvironment m_environment;
    QStringList m_arguments;
    QStringList m_launcher;
    bool m_judged = false; // the current child's ending was judged, or it was killed
    QByteArray m_pending; // a partial last line
    QString m_output;
    QStringList m_replies;
    qsizetype m_next = 0; // the first reply not yet waited for
};

} // namespace corbelia::test
