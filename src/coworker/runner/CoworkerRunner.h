#pragma once

#include "coworker/CoworkerThread.h"
#include "coworker/engine/CoworkerPrompt+Context.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace corbelia {

class StreamReader;

// Runs the Claude Code tool (`claude`) for the coworker: finds it (install
// places, version-manager folders, then the login shell, whose answer and
// PATH are remembered for the process), starts one child per request with
// a generated MCP configuration that names this executable as its tool
// server, writes the request to its standard input and hands its streamed
// output to a StreamReader. One instance, owned by the coworker; main thread.
class CoworkerRunner final {
public:
    // The model and effort that answer a request.
    struct Route {
        QString model;
        QString effort;
        bool operator==(const Route&) const = default;
    };

    // The callbacks of a run, all called on the main thread in the order the
    // reader emitted them; onDone exactly once per run.
    struct Events {
        std::function<void(const QString& session)> onSession;
        // With true the answer shown so far is dropped (its text is empty).
        std::function<void(const QString& text, bool replace)> onText;
        std::function<void(const QString& status)> onStatus;
        std::function<void(const QString& name, const QJsonObject& input)> onTool;
        std::function<void(const CoworkerTurn::WebSource& source)> onSource;
        std::function<void(const QString& id, const QString& url)> onLinkSaved;
        std::function<void(const QString& id)> onLinkNotes;
        // The result text (none when the run failed or gave none) and the
        // sentence for the person (none on success and when stopped).
        std::function<void(const std::optional<QString>& result, const std::optional<QString>& failure)> onDone;
        std::function<void(const QString& page, const std::optional<QString>& mode, const QString& lines)> onDraft;
        std::function<void(const QString& id)> onCreated;
        std::function<void(const QJsonObject& input)> onEdited;
    };

    // The request's search hits and pictures, made on the main thread while
    // the child starts; it calls `done` once with the extra text and JPEGs.
    using Preparation = std::function<void(std::function<void(const QString& text, const QList<QByteArray>& jpegs)> done)>;
    // The preparation that renders the request's shots, waiting at most 2.5
    // seconds for them: their captions, one a line, and their JPEGs.
    static Preparation picturesOf(const QList<CoworkerPrompt::Shot>& shots);

    // What one run is started with.
    struct Request {
        QString question;
        QString context;
        Route route;
        std::optional<QString> resume; // the conversation's session, when it has one
        QString session;               // that session, else a fresh lower-case UUID
        QString undoLog;               // this request's change-log file
        std::optional<QString> folder;
        QStringList openPages;
        std::optional<QString> screen; // the window picture for the tool server
        Preparation prepare;           // empty: the request is ready as it is
        Events events;
    };

    CoworkerRunner();
    ~CoworkerRunner();
    CoworkerRunner(const CoworkerRunner&) = delete;
    CoworkerRunner& operator=(const CoworkerRunner&) = delete;

    // Starts one run; every outcome reaches the caller through the events.
    void buildArgs(const Request& request, bool retry = false);
    // Ends the running child (SIGTERM, then SIGKILL if it lingers) and drops
    // a start that still waits for the tool to be found.
    void stop();
    bool running() const { return !m_process.isNull(); }

    // -- Finding the tool (any thread; the main thread never starts a process)
    static std::optional<QString> findAgentBinary();
    static std::optional<QString> loginShellLookup();
    static std::pair<std::optional<QString>, bool> askLoginShell();
    static bool startsWithShebang(const QString& path);
    // The places tried before the shell, in order, for a home folder.
    static QStringList candidates(const QString& home);
    // $SHELL, else the user's shell from the passwd entry, else /bin/sh.
    static QString loginShell();
    static std::optional<QString> loginShellPath();
    static void resetForTesting();

    // -- The run's command line, environment and files
    static QString coworkerFolder();
    static std::optional<QString> fallbackModel(const QString& model);
    static QStringList arguments(const Request& request, const QString& configPath);
    static QByteArray mcpConfig(const Request& request);
    static bool keepsVariable(const QString& name);
    static QProcessEnvironment agentEnvironment(const QString& tool);
    static QProcessEnvironment agentEnvironment(const QString& tool, const QProcessEnvironment& inherited,
                                                const std::optional<QString>& apiKey);
    // The stream-json user message, or with no picture list the text as it is.
    static QByteArray userMessage(const QString& text, const std::optional<QList<QByteArray>>& jpegs);
    // Writes the message off the main thread and closes the child's input.
    static void feed(const QString& text, const std::optional<QList<QByteArray>>& jpegs, QProcess* process);
    static QString systemPrompt();
    static QString downloadPage();

    // -- Routing (pure)
    static Route route(const QString& text, int items, bool focus);

    // -- Failures and progress
    static QString describeFailure(const QString& error);
    static QString describeFailure(const QString& error, bool keyStored);
    // Main thread: reads the library's items.
    static std::optional<QString> progressText(const QString& name, const QJsonObject& input);
    static QList<CoworkerTurn::WebSource> webLinks(const QString& text);

    // -- Naming a conversation: a one-shot run, the completion on the main
    // thread with the cleaned name or none.
    static void nameConversation(const QString& question, const QString& answer,
                                 std::function<void(const std::optional<QString>&)> done);
    static QByteArray namingPrompt(const QString& question, const QString& answer);
    static QStringList namingArguments();
    static std::optional<QString> cleanName(const QString& reply);

    // -- One-shot runs (naming, folding memory): the small model, plain text
    // out, no tools or settings, one turn, nothing kept.
    static QStringList oneShotArguments(const QString& systemPrompt);
    // Runs the tool once with the prompt on its input, ended after
    // `timeoutMs`. `unavailable` when no tool is found, also on a second
    // look off the main thread; else `done` with the whole output of a run
    // that exited with status 0, or none. Both on the main thread. A run
    // whose output passes oneShotLimit bytes is ended there, and gives none.
    static void runOneShot(const QStringList& arguments, const QString& prompt, int timeoutMs,
                           std::function<void()> unavailable, std::function<void(const std::optional<QString>&)> done);

    // The clock of the watchdog, in seconds; tests move it forward.
    static double now();
    static void setClockForTesting(std::function<double()> clock);

    // A name or a fold's few entries fit many times over.
    static constexpr qsizetype oneShotLimit = 1024 * 1024;
    static constexpr double shellDeadline = 5.0;
    static constexpr double failurePause = 60.0;
    // How long a child may ignore SIGTERM before it is killed.
    static constexpr int killGraceMs = 5000;

private:
    void launch(const Request& request, const QString& tool);

    QPointer<QProcess> m_process;
    std::weak_ptr<StreamReader> m_reader; // the running child's, which ends it
    std::optional<QUuid> m_pending;
};

// Does the request ask for a summary of what is on screen?
bool wantsSummary(const QString& text);
// Does it ask to find things in the library (and not on the web)?
bool wantsLibrarySearch(const QString& text, int items);

// SIGTERM now, SIGKILL when the child is still there after the grace period.
void terminateThenKill(QProcess* process);
// Runs `work` once after `ms`, on a timer the owner owns: it goes with the
// owner, also when the application quits before it fires.
void afterOn(QObject* owner, int ms, std::function<void()> work);

} // namespace corbelia
