#pragma once

#include "coworker/CoworkerThread.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <optional>

namespace corbelia {

class CanvasModel;

// The process-wide coworker: whether its panel is open, the conversation it
// shows and the earlier ones, the text in its field, whether a request is
// running, the page it is writing, and the canvas it acts on. Requests go
// out with the agent runner; until that is wired, a text asked for waits in
// the field. Main thread only.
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

    // Opens the panel and puts the text into the field; while a request
    // runs it only fills the field.
    void ask(const QString& text);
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
    Coworker() = default;
    // Keeps the current conversation at the front of the earlier ones.
    void save();
    void finishFakeTurn(const QString& threadID, const QString& turnID, const QString& answer);

    CoworkerThread m_thread = CoworkerThread::fresh();
    QList<CoworkerThread> m_history;
    QString m_draft;
    bool m_showHistory = false;
    bool m_showEarlier = false;
    std::optional<QString> m_liveTurn;
    bool m_isOpen = false;
    bool m_running = false;
    bool m_observing = false;
    std::optional<QString> m_writingPage;
    QPointer<CanvasModel> m_model;
};

// What the coworker knows of the screen: the page last shown per item
// (counted from 1), the canvas selection, the items of the panes in strip
// order and the text selected in a page.
struct ScreenContext {
    QHash<QString, int> pageByItem;
    QStringList canvasSelection;
    QStringList paneItemIDs;
    std::optional<QString> selectedText;
    static ScreenContext& shared();
};

} // namespace corbelia
