#pragma once

#include "coworker/CoworkerThread.h"
#include "coworker/LiveTurn.h"
#include "coworker/PageDrafts.h"
#include "coworker/SummonKeys.h"
#include "coworker/SummonedCaret.h"
#include "coworker/TurnClosing.h"
#include "coworker/engine/CoworkerPrompt+Context.h"
#include "library/PageSaving.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace corbelia {

class CanvasModel;
class PageTextView;
class CoworkerRunner;
struct Node;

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
    // A surface in front that takes the summoning chord while the panel is
    // closed (the first run acknowledges it on its own page); true keeps
    // the panel closed.
    std::function<bool()> chordTaken;
    // Closes whatever sheet is up, so that the panel opens over the window
    // itself; the window sets it.
    std::function<void()> closeSheets;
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
    // Shows or hides the list of earlier conversations (not while a request
    // runs), its first row highlighted when asked.
    void setShowHistory(bool show, bool highlightFirst = false);
    // The list's rows: the earlier conversations that have turns.
    QList<CoworkerThread> listed() const;
    // -1 none, 0 the new-conversation row, n the nth of `listed`.
    int historyHighlight() const { return m_historyHighlight; }
    void setHistoryHighlight(int row);
    void moveHighlight(int delta);
    void openHighlighted();
    bool moreHistory() const { return m_moreHistory; }
    void loadMoreHistory();
    // Deletes a conversation (not the one a request streams into), with an
    // Undo toast that stores it again.
    void deleteConversation(const QString& id);
    const std::optional<QString>& renamingThread() const { return m_renamingThread; }
    void setRenamingThread(const std::optional<QString>& id);
    // The typed title, trimmed and cut to 80 characters; blank keeps the old.
    void commitRename(const QString& id, const QString& text);
    // Delete in an empty field: the quoted selection, then the last chip,
    // then the group chip. False when nothing was left to remove.
    bool removeLastChip();
    // The chips' "Leave out": an item (also as mentioned), the words selected
    // on screen, or the grouped items at the front of the context.
    void leaveOut(const QString& id);
    void leaveOutSelection();
    void leaveOutGroup();
    // The caret of the page line the coworker was summoned from, if any.
    const std::optional<SummonedCaret::Place>& caret() const { return m_caret.place(); }
    void openAtCaret(PageTextView& view, int location);
    // The keys the open panel answers itself; true when the key was taken.
    bool handleKeyDown(const QKeyEvent& key);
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
    // An item the person mentioned goes with the next request, also when
    // the context narrows to the screen.
    void mention(const QString& id);
    const QSet<QString>& naming() const { return m_naming; }
    // The name a naming run gave, or none.
    void finishNaming(const QString& threadID, const std::optional<QString>& name);
    // A turn with the question, "Thinking", then, without the agent, the
    // answer streamed in pieces of 4 to 28 characters from 0.9 s on, opening
    // the panel first. Nothing while a request runs.
    void fakeTurn(const QString& question, const QString& answer);
    // Switches to a conversation (not while a request runs).
    void choose(const CoworkerThread& thread);
    // Takes back what a turn changed, from its last change to its first,
    // leaving alone what was changed since and saying so in one toast. The
    // whole undo is one step: the library registers none of its edits.
    void undo(const QString& turnID);
    // Whether the turn is done, not undone, and its undo log holds records.
    bool canUndo(const QString& turnID);
    bool turnCanUndo(const CoworkerTurn& turn);
    // The conversation offered to take up again, when there is one.
    const std::optional<CoworkerThread>& resumable() const { return m_resumable; }
    // How many of the first context items show as one group chip.
    int grouped() const { return m_grouped; }
    // Starts an empty conversation (not while a request runs).
    void newConversation();
    // Opens the item in place (closing the panel) or in a pane beside.
    void reveal(const Node& node, std::optional<int> page, const std::optional<QString>& phrase);
    void revealBeside(const Node& node, std::optional<int> page, const std::optional<QString>& phrase);
    // Opens the panel, then the conversation with that id.
    void show(const QString& threadID);
    // Asks a turn's question again as a new turn (not while one runs).
    void retry(const CoworkerTurn& turn);
    // The time the conversation rules go by: the two minutes a conversation
    // picked by hand holds and the windows in which the newest one is taken
    // up again. The system's clock unless a test moves it on by hand.
    void setClock(std::function<Date()> now);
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
    void resumableChanged();
    // The panel was summoned at a page's caret, or no longer is.
    void caretChanged();
    void contextChanged();
    void historyHighlightChanged();
    void renamingThreadChanged();
    // What the person did, for the usage analytics the application sends:
    // "coworker_opened" as the panel opens, "coworker_asked" with each
    // request.
    void usage(const QString& event, const QVariantMap& properties);

protected:
    // The summoning chord: both Ctrl keys, told apart by their scan codes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Coworker();
    ~Coworker() override;
    void applyText(const QString& text, bool replace);
    void applyStatus(const QString& status);
    void applySource(const QString& threadID, const QString& turnID, const CoworkerTurn::WebSource& source);
    void finishTurn(const QString& threadID, const QString& turnID, const std::optional<QString>& result,
                    const std::optional<QString>& failure);
    CoworkerTurn* liveTurn();
    void nameIfNeeded(const QString& threadID);
    // The newest conversations; without `sync`, as at start-up, their turns
    // are decoded off the main thread.
    void loadHistory(bool sync = true);
    // Loaded conversations join the list; those already there stay as they are.
    void mergeHistory(const QList<CoworkerThread>& loaded);
    // Stores the current conversation.
    void save();
    // Stores the conversation and keeps `history` newest first.
    void save(const CoworkerThread& thread);
    // The current or an earlier conversation with the id, or none.
    CoworkerThread* threadWithID(const QString& id);
    // Gives a conversation its title, stored unless a request streams into it.
    void setTitle(CoworkerThread& thread, const QString& title);
    // Changes one turn of a conversation by id; the conversation is stored
    // unless a request streams into it.
    void updateTurn(const QString& threadID, const QString& turnID, const std::function<void(CoworkerTurn&)>& change);
    void restoreQuestion(const QString& question, const QString& threadID);
    // The item a first request names to be opened, or none.
    std::optional<Node> openTarget(const QString& text) const;
    // What the person looks at as the panel opens: the item where the
    // keyboard is, its page and the words selected in it.
    std::optional<ScreenFocus> screenFocus() const;
    // The selected cards of the canvas on screen, in title order.
    QStringList canvasSelectionIDs() const;
    void chooseConversation(const CoworkerThread& at);
    // Puts the markdown on the caret's line (in place of an empty one, else
    // after it) as one step to undo, recorded in the turn's undo log.
    void insertAtCaret(PageTextView& view, int location, const QString& markdown, const QString& undoLog);
    // Gives the library the undo of turns, for the Edit menu's journal.
    void registerTurns();
    // Space over the canvas: its press, repeats and release kept from the
    // rest of the window while the canvas pans with it; true to swallow.
    bool routeSpace(const QKeyEvent& key, const QObject* window);
    // The driver's "cw" lines: ask, select, fake, memory, drawn, dump.
    void runAutomationVerb(const QStringList& words);
    // "cw drawn id [first [last]]": logs what the drawing tally sees on
    // each page of a PDF item, and which pages go as pictures.
    void logDrawnPages(const QStringList& words) const;
    // "cw dump": the coworker's view of the screen, as text and picture,
    // into the shot folder or the coworker's own.
    void dumpScreen() const;

    // -- Following the tool calls of the live turn (Coworker+Tools)
    void receiveTool(const QString& turnID, const QString& threadID, const QString& name, const QJsonObject& input);
    void noteToolItems(const QString& tool, const QJsonObject& input, const QString& threadID, const QString& turnID);
    void followTool(const QString& tool, const QJsonObject& input);
    void receiveCreated(const QString& threadID, const QString& turnID, const QString& id);
    void receiveEdited(const QString& threadID, const QString& turnID, const QJsonObject& input);
    // A website the tool server saved: noted as changed, and captured once
    // the library has its item (looked for over about five seconds).
    void receiveSavedLink(const QString& threadID, const QString& turnID, const QString& id, const QString& url);
    void captureSavedLink(const QString& id, const QString& url, int attempt);
    bool editOpenPage(const QString& pageID, const QJsonObject& edits);
    // `before`: the page as it was before its live draft, when it had one.
    void writeOpenPage(const QString& pageID, const QString& markdown, bool replace, bool prepend,
                       const std::optional<QString>& before);
    // -- Live drafts of pages being written (the runner's draft events)
    void receiveDraft(const QString& turnID, const QString& pageID, const std::optional<QString>& mode,
                      const QString& markdown);
    void drawDraft(const QString& pageID, const std::optional<QString>& mode, const QString& markdown);
    // The page's document before its draft, or none when it had none.
    std::optional<QString> endDraft(const QString& pageID);
    // Every draft left at the end of a request: its page shows again what
    // it showed before.
    void discardDrafts();
    // The page's document now: its open editor's, else the stored one.
    QString currentDocument(const QString& pageID) const;
    // Writes what the coworker made of a page: the open editor merges
    // `json`, keeping what the person typed, and saves; with none open,
    // `change` is made of the stored document in one transaction with its
    // read, so that what another process wrote since the coworker read the
    // page stays. `shown`: the panel's veil lifts for it. The document
    // before (none where the editor took it) and after; none when nothing
    // was written.
    std::optional<PageSaving::Change> putPage(const QString& pageID, const QString& json,
                                              const PageSaving::Rewrite& change, bool shown = true);
    void showChangedMeanwhile(const QString& pageID);
    // Changes the view's text from `current`, the document it shows, to
    // `next`, only the blocks that differ, as one step of the page's undo,
    // and saves the page at once; false, with the text untouched, for a
    // file's page or a text that no longer shows `current`, when the caller
    // loads the whole document another way.
    bool replaceInOpenEditor(PageTextView& view, const QJsonObject& next, const QJsonObject& current);
    void appendUndoRecord(const QJsonObject& record, const QString& log);
    bool undoLogHasRecords(const std::optional<QString>& log);
    // -- Taking a turn back (Coworker+Undo)
    void undoRecord(const QJsonObject& record, int& undone, QStringList& changedSince);
    // The next piece of a simulated answer, or its end.
    void streamFakeTurn(const QString& turnID, const QString& answer, qsizetype at);
    Date now() const { return m_clock ? m_clock() : Date::now(); }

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
    std::optional<CoworkerThread> m_resumable;
    std::optional<Date> m_chosenByHand;
    std::function<Date()> m_clock;
    int m_grouped = 0;
    // Pages with an editor open when the request went out: the application
    // writes those, the tool server every other one.
    QSet<QString> m_openAtSend;
    std::optional<QString> m_liveUndo;
    PageDrafts m_drafts;
    bool m_openedThisTurn = false;
    // Undo logs known to hold records (or not), until the next append.
    QHash<QString, bool> m_undoLogChecks;
    SummonChord m_chord;
    // Where the keyboard was when the panel opened, to give it back on close.
    SummonedCaret m_caret;
    int m_historyHighlight = -1;
    bool m_moreHistory = false;
    std::optional<QString> m_renamingThread;
    // Items mentioned in the field; they go with the next request.
    QStringList m_mentioned;
    bool m_isOpen = false;
    bool m_running = false;
    bool m_observing = false;
    std::optional<QString> m_writingPage;
    QPointer<CanvasModel> m_model;
};

} // namespace corbelia
