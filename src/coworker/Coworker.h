#pragma once

#include "coworker/CoworkerThread.h"
#include "coworker/engine/CoworkerPrompt+Context.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

namespace corbelia {

class CanvasModel;
class CoworkerRunner;

// The turn whose answer is streaming in: its text so far and its status line.
class LiveTurn : public QObject {
    Q_OBJECT
public:
    explicit LiveTurn(const QString& id, QObject* parent = nullptr);
    const QString& id() const { return m_id; }
    const QString& answer() const { return m_answer; }
    const std::optional<QString>& status() const { return m_status; }
    void setAnswer(const QString& answer);
    // An equal status is stored without a notification.
    void setStatus(const std::optional<QString>& status);

Q_SIGNALS:
    void answerChanged();
    void statusChanged();

private:
    QString m_id;
    QString m_answer;
    std::optional<QString> m_status;
};

// The process-wide coworker: whether its panel is open, the conversation it
// shows and the earlier ones, the text in its field, whether a request is
// running, the page it is writing, and the canvas it acts on. Each request
// is one run of the agent through the runner; finished conversations are
// kept in the library database. Main thread only.
class Coworker : public QObject {
    Q_OBJECT
public:
    static Coworker& shared();
    // Tells the canvas whether the panel is up and hands it the screen
    // context's record of its selection; once, at start-up.
    static void registerWithCanvas();

    bool isOpen() const { return m_isOpen; }
    bool running() const { return m_running; }
    const std::optional<QString>& writingPage() const { return m_writingPage; }
    CanvasModel* model() const;
    void setModel(CanvasModel* model);

    void open();
    void close();
    void stop();

    const CoworkerThread& thread() const { return m_thread; }
    // Earlier conversations, newest first (this run's, until they are stored).
    const QList<CoworkerThread>& history() const { return m_history; }
    const QString& draft() const { return m_draft; }
    void setDraft(const QString& text);
    bool showHistory() const { return m_showHistory; }
    void setShowHistory(bool on);
    bool showEarlier() const { return m_showEarlier; }
    void setShowEarlier(bool on);

    // Opens the panel, puts the text into the field and sends it; while a
    // request runs it only fills the field.
    void ask(const QString& text);
    // Sends the field's text as a request: the context of what is on screen,
    // a new turn, and one run of the agent whose answer ends the turn.
    void send();
    const LiveTurn* streaming() const { return m_streaming.get(); }
    const std::optional<ScreenFocus>& screen() const { return m_screen; }
    const QStringList& context() const { return m_context; }
    const QSet<QString>& naming() const { return m_naming; }
    // The name a naming run gave, or none.
    void finishNaming(const QString& threadID, const std::optional<QString>& name);
    // A turn with the question, "Thinking", then the whole answer 0.9 s
    // later, without the agent. Nothing while a request runs.
    void fakeTurn(const QString& question, const QString& answer);
    // Switches to a conversation (not while a request runs).
    void choose(const CoworkerThread& thread);
    // Takes back what a turn changed, leaving items changed since. A turn
    // with no record of its changes has nothing to take back.
    void undo(const QString& turnID);
    // Subscribes once to what the coworker follows.
    void startObserving();
    bool observing() const { return m_observing; }

    void setRunning(bool on);
    void setWritingPage(const std::optional<QString>& id);

Q_SIGNALS:
    void isOpenChanged();
    void threadChanged();
    void historyChanged();
    void draftChanged();
    void showHistoryChanged();
    void showEarlierChanged();
    void runningChanged();
    void writingPageChanged();

private:
    Coworker();
    ~Coworker() override;
    void applyText(const QString& text, bool replace);
    void applyStatus(const QString& status);
    void applyTool(const QString& name, const QJsonObject& input);
    void applySource(const CoworkerTurn::WebSource& source);
    void finishTurn(const std::optional<QString>& result, const std::optional<QString>& failure);
    CoworkerTurn* liveTurn();
    void name(const CoworkerThread& thread);
    void loadHistory();
    // Keeps the current conversation at the front of the earlier ones.
    void save();
    void finishFakeTurn(const QString& threadID, const QString& turnID, const QString& answer);

    CoworkerThread m_thread = CoworkerThread::fresh();
    QList<CoworkerThread> m_history;
    QString m_draft;
    bool m_showHistory = false;
    bool m_showEarlier = false;
    std::optional<QString> m_liveTurn;
    // The conversation of the running request (the person may switch away).
    QString m_liveThread;
    std::unique_ptr<LiveTurn> m_streaming;
    std::unique_ptr<CoworkerRunner> m_runner;
    std::optional<ScreenFocus> m_screen;
    QStringList m_context;
    std::optional<QString> m_screenFile;
    // Hashes of what each conversation was given already, by session.
    QHash<QString, QSet<quint64>> m_givenWords;
    QSet<QString> m_naming;
    bool m_historyLoaded = false;
    bool m_isOpen = false;
    bool m_running = false;
    bool m_observing = false;
    std::optional<QString> m_writingPage;
    QPointer<CanvasModel> m_model;
};

// What the coworker knows of the screen: the page last shown per item
// (counted from 1), the canvas selection and the text selected in a page.
// The items of the panes are read from the panes when a request is made.
struct ScreenContext {
    enum class Surface { canvas, page, pane, file, website };
    std::optional<QString> itemID;
    Surface surface = Surface::canvas;
    QHash<QString, int> pageByItem;
    QStringList canvasSelection;
    std::optional<QString> selectedText;
    static ScreenContext& shared();
};

} // namespace corbelia
