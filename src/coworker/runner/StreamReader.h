#pragma once

#include "coworker/runner/CoworkerRunner.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QProcess;
class QTimer;

namespace corbelia {

class SerialQueue;

// Reads one run of the Claude Code tool: its standard output cut into lines
// of streamed JSON, the tail of its standard error, and its end, which it
// reports exactly once through onDone. Its state lives on the shared stream
// queue; every callback goes to the main thread in the order it was emitted.
// A watchdog ends a run that goes silent or takes too long, and no run leaves
// its child behind: one that lingers after its end is ended too.
class StreamReader final : public std::enable_shared_from_this<StreamReader> {
public:
    static std::shared_ptr<StreamReader> make(const CoworkerRunner::Events& events);
    // The queue every reader's state is touched on, one for the process and
    // never deleted, so that any thread may hand it work at any time. As the
    // application object goes it stops: what waits is dropped, the item
    // running is waited for, and its worker is joined on the main thread;
    // work handed to it after that is dropped, so no reader runs and no
    // callback is posted once the application object is gone.
    static SerialQueue& queue();

    // Main thread: hands the child's output, errors and end to the queue.
    void attach(QProcess* process);
    // Main thread: forgets a child that never started.
    void detach();
    // Main thread: ticks once a second until the run is reported.
    void startWatchdog();
    // Main thread: ends the child (SIGTERM, then SIGKILL after the grace).
    // A child ended this way ended by our own signal, as when the person
    // stops the run; one killed by any other signal failed.
    void end();

    // -- On the queue
    void take(const QByteArray& chunk);
    void takeErrors(const QByteArray& chunk);
    void processEnded(bool bySignal, bool asked);
    void outputEnded();
    void finishIfDone();
    void watchdogTick();
    void readStreamEvent(const QByteArray& line);
    void speak(const QString& text);
    void restoreHeld();
    void showDraft(int index);
    bool reported() const { return m_reported; }

    static constexpr qsizetype errorTail = 8192;
    static constexpr double silenceLimit = 90;
    static constexpr double runLimit = 240;
    // The longest line of output read. Real events stay far below it (a
    // whole page written at the page store's limit is a few megabytes); a
    // child that passes it is ended rather than held in memory.
    static constexpr qsizetype lineLimit = qsizetype(64) * 1024 * 1024;

private:
    explicit StreamReader(const CoworkerRunner::Events& events);
    void emit(std::function<void(const CoworkerRunner::Events&)> operation);
    void mark(const QString& label) const;
    void cancelWatchdog();
    // Queue: has end() run on the main thread, at once or after a while.
    void endChild(int afterMs = 0);
    void overflow();
    void readSystem(const QJsonObject& line);
    void readStream(const QJsonObject& event);
    void readAssistant(const QJsonObject& line);
    void readToolResults(const QJsonObject& line);
    void readResult(const QJsonObject& line);
    void blockStarts(const QJsonObject& event);

    CoworkerRunner::Events m_events;
    QPointer<QProcess> m_process; // dereferenced on the main thread only
    bool m_endAsked = false;      // main thread: end() sent the child its signal
    QPointer<QTimer> m_timer; // lives on the main thread
    QByteArray m_buffer;
    QByteArray m_errors;
    bool m_streamed = false;
    bool m_reported = false;
    bool m_ended = false;
    std::optional<bool> m_exitBySignal;
    bool m_signalAsked = false; // that signal was ours
    bool m_overflowed = false;  // a line passed lineLimit: the rest is not read
    std::optional<QString> m_gaveUp;
    double m_heard;
    double m_started;

    struct Draft {
        QString input;
        double told = -1e18;
        qsizetype shown = 0;
        bool due = false; // a later look is set for lines held back
    };
    QSet<QString> m_webSearches;
    QHash<QString, QString> m_savingLinks;
    QHash<QString, QString> m_writingNotes;
    QHash<QString, QJsonObject> m_editingPages;
    int m_modelCalls = 0;
    double m_modelStarted;
    QHash<QString, double> m_stepBegan;
    QHash<QString, QString> m_stepNames;
    bool m_firstWords = false;
    QHash<int, Draft> m_drafts;
    QString m_spoken;
    QString m_held;
    bool m_paragraph = false;
    bool m_stepAnswered = false;
};

// The value of a complete string field, without escapes inside it.
std::optional<QString> jsonString(const QString& key, const QString& text);
// The unescaped value of a string field, up to its closing quote or the end.
std::optional<QString> partialJSONString(const QString& key, const QString& text);
// The text of a tool-result block.
QString resultText(const QJsonObject& block);
// The item id a tool result announces as "(id: X)".
std::optional<QString> createdID(const QString& text);
// The seconds since a clock reading, as "3.41 s".
QString elapsed(double since);

} // namespace corbelia
