#include "coworker/Coworker.h"

#include "canvas/model/CanvasModel.h"
#include "chrome/CanvasSurfaces.h"
#include "coworker/CoworkerStore.h"
#include "coworker/engine/ScreenGrab.h"
#include "coworker/runner/CoworkerRunner.h"
#include "library/Library.h"
#include "pages/document/OpenPages.h"
#include "panes/Panes.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "search/EmbeddingRuntime.h"

#include <QApplication>
#include <QJsonArray>
#include <QTimer>
#include <QUuid>
#include <QWidget>

namespace corbelia {

namespace {

// The memory's line until the coworker keeps a memory of the person.
const QString emptyMemory =
    QStringLiteral("Your memory of them: nothing yet (memory_save keeps what's worth knowing next time).");

// The window the panel opens over.
QWidget* frontWindow()
{
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->isWindow() && !widget->parentWidget()) return widget;
    return nullptr;
}

} // namespace

LiveTurn::LiveTurn(const QString& id, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_status(QStringLiteral("Thinking"))
{
}

void LiveTurn::setAnswer(const QString& answer)
{
    if (m_answer == answer) return;
    m_answer = answer;
    Q_EMIT answerChanged();
}

void LiveTurn::setStatus(const std::optional<QString>& status)
{
    if (m_status == status) return;
    m_status = status;
    Q_EMIT statusChanged();
}

Coworker::Coworker()
    : m_runner(std::make_unique<CoworkerRunner>())
{
}

Coworker::~Coworker() = default;

Coworker& Coworker::shared()
{
    static Coworker* coworker = new Coworker;
    return *coworker;
}

ScreenContext& ScreenContext::shared()
{
    static ScreenContext context;
    return context;
}

CanvasModel* Coworker::model() const
{
    return m_model.data();
}

void Coworker::setModel(CanvasModel* model)
{
    m_model = model;
}

void Coworker::open()
{
    if (m_isOpen) return;
    ScreenGrab::shared().grab(frontWindow());
    // What the person looks at and points at as the panel opens.
    const ScreenContext& screen = ScreenContext::shared();
    m_context = screen.canvasSelection;
    m_screen.reset();
    if (screen.itemID) {
        if (!m_context.contains(*screen.itemID)) m_context.prepend(*screen.itemID);
        ScreenFocus focus;
        focus.itemID = *screen.itemID;
        if (screen.pageByItem.contains(*screen.itemID)) focus.page = screen.pageByItem.value(*screen.itemID);
        if (screen.selectedText && !screen.selectedText->trimmed().isEmpty()) focus.selection = screen.selectedText;
        m_screen = focus;
    }
    m_isOpen = true;
    Q_EMIT isOpenChanged();
    // Its searches by meaning should not wait for the embedding server to load.
    warmUpEmbeddingServer();
}

void Coworker::close()
{
    if (!m_isOpen) return;
    m_isOpen = false;
    Q_EMIT isOpenChanged();
}

void Coworker::stop()
{
    if (m_streaming) {
        // A running child's end (by a signal: no failure sentence) closes the
        // turn; a start still waiting for the tool never comes, so it closes here.
        const bool child = m_runner->running();
        m_runner->stop();
        if (m_screenFile) ScreenGrab::shared().removeFile(*m_screenFile);
        if (!child) finishTurn(std::nullopt, std::nullopt);
        return;
    }
    // A fake turn stopped midway keeps what it had: nothing was shown yet.
    if (m_liveTurn) {
        for (CoworkerTurn& turn : m_thread.turns)
            if (turn.id == *m_liveTurn) {
                turn.status.reset();
                turn.done = true;
            }
        m_liveTurn.reset();
        Q_EMIT threadChanged();
        save();
    }
    setRunning(false);
}

void Coworker::setDraft(const QString& text)
{
    if (m_draft == text) return;
    m_draft = text;
    Q_EMIT draftChanged();
}

void Coworker::setShowHistory(bool on)
{
    if (m_showHistory == on) return;
    m_showHistory = on;
    Q_EMIT showHistoryChanged();
}

void Coworker::setShowEarlier(bool on)
{
    if (m_showEarlier == on) return;
    m_showEarlier = on;
    Q_EMIT showEarlierChanged();
}

void Coworker::ask(const QString& text)
{
    open();
    setDraft(text);
    send();
}

void Coworker::send()
{
    CORBELIA_ASSERT_MAIN();
    const QString question = m_draft.trimmed();
    if (m_running || question.isEmpty()) return;
    setDraft(QString());
    warmUpEmbeddingServer();
    Library& library = Library::shared();

    // The stored focus stays; the request works on a copy of it.
    std::optional<ScreenFocus> focus = m_screen;
    if (focus) {
        if (!m_context.contains(focus->itemID)) focus->words = false;
        if (!focus->words && !focus->selection) focus.reset();
    }
    const int items = static_cast<int>(m_context.size()) - (m_screen && m_context.contains(m_screen->itemID) ? 1 : 0);
    const bool summary = wantsSummary(question);
    // What each conversation was given is kept by its session, and before it
    // has one by the conversation itself.
    const QString givenKey = m_thread.sessionID.value_or(m_thread.id);
    CoworkerPrompt::Request context;
    context.folder = m_model ? m_model->folderID() : std::nullopt;
    context.pointed = m_context;
    context.item = m_screen ? library.node(m_screen->itemID) : std::nullopt;
    // Pages open in an editor are read as they stand on screen: what waits
    // to be saved is saved first.
    for (const QString& id : OpenPages::shared().openPages()) {
        OpenPages::shared().flushSaves(id);
        context.openPages.append(id);
    }
    context.focus = focus;
    context.given = m_givenWords.value(givenKey);
    context.summary = summary;
    for (const Panes::Pane& pane : Panes::shared().panes())
        if (pane.nodeID) context.paneItems.append(*pane.nodeID);
    context.memory = emptyMemory;
    const CoworkerPrompt::Built built = CoworkerPrompt::context(context);
    m_givenWords[givenKey].unite(built.given);

    CoworkerTurn turn;
    turn.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    turn.question = question;
    turn.status = QStringLiteral("Thinking");
    turn.undoLog = CoworkerRunner::coworkerFolder() + QStringLiteral("/undo-") + turn.id + QStringLiteral(".jsonl");
    if (m_thread.turns.isEmpty()) {
        m_thread.aboutID = m_screen ? std::optional<QString>(m_screen->itemID) : std::nullopt;
        if (m_thread.title.isEmpty()) m_thread.title = conversationTitle(question);
    }
    m_thread.turns.append(turn);
    m_thread.lastAt = Date::now();
    m_liveTurn = turn.id;
    m_liveThread = m_thread.id;
    m_streaming = std::make_unique<LiveTurn>(turn.id);
    m_screenFile = ScreenGrab::shared().writeFile(turn.id);
    Q_EMIT threadChanged();
    setRunning(true);
    save();

    CoworkerRunner::Request request;
    request.question = question;
    request.context = built.text;
    request.route = CoworkerRunner::route(question, items, focus.has_value());
    request.resume = m_thread.sessionID;
    request.session = m_thread.sessionID.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower());
    request.undoLog = *turn.undoLog;
    request.folder = context.folder;
    request.openPages = context.openPages;
    request.screen = m_screenFile;
    request.prepare = CoworkerRunner::picturesOf(built.shots);
    QPointer<Coworker> self(this);
    const QString turnID = turn.id;
    // Callbacks of an earlier run that was stopped find another turn live.
    const auto live = [self, turnID]() -> Coworker* {
        return self && self->m_liveTurn == turnID ? self.data() : nullptr;
    };
    request.events.onSession = [live](const QString& session) {
        if (Coworker* c = live()) {
            CoworkerThread* thread = c->m_thread.id == c->m_liveThread ? &c->m_thread : nullptr;
            if (!thread || thread->sessionID == session) return;
            // What was given stays given under the session's new name.
            c->m_givenWords[session].unite(c->m_givenWords.take(thread->sessionID.value_or(thread->id)));
            thread->sessionID = session;
        }
    };
    request.events.onText = [live](const QString& text, bool replace) {
        if (Coworker* c = live()) c->applyText(text, replace);
    };
    request.events.onStatus = [live](const QString& status) {
        if (Coworker* c = live()) c->applyStatus(status);
    };
    request.events.onTool = [live](const QString& name, const QJsonObject& input) {
        if (Coworker* c = live()) c->applyTool(name, input);
    };
    request.events.onSource = [live](const CoworkerTurn::WebSource& source) {
        if (Coworker* c = live()) c->applySource(source);
    };
    request.events.onDone = [live](const std::optional<QString>& result, const std::optional<QString>& failure) {
        if (Coworker* c = live()) c->finishTurn(result, failure);
    };
    m_runner->buildArgs(request);
}

CoworkerTurn* Coworker::liveTurn()
{
    if (!m_liveTurn || m_thread.id != m_liveThread) return nullptr;
    for (CoworkerTurn& turn : m_thread.turns)
        if (turn.id == *m_liveTurn) return &turn;
    return nullptr;
}

void Coworker::applyText(const QString& text, bool replace)
{
    if (!m_streaming) return;
    m_streaming->setAnswer(replace ? QString() : m_streaming->answer() + text);
    if (CoworkerTurn* turn = liveTurn()) turn->answer = m_streaming->answer();
    Q_EMIT threadChanged();
}

void Coworker::applyStatus(const QString& status)
{
    if (!m_streaming) return;
    m_streaming->setStatus(status);
    if (CoworkerTurn* turn = liveTurn()) turn->status = status;
    Q_EMIT threadChanged();
}

void Coworker::applyTool(const QString& name, const QJsonObject& input)
{
    CoworkerTurn* turn = liveTurn();
    if (!turn) return;
    QString tool = name;
    tool.remove(QStringLiteral("mcp__corbelia__"));
    static const QSet<QString> reading = {QStringLiteral("read"), QStringLiteral("read_pages"), QStringLiteral("look")};
    static const QSet<QString> changing = {
        QStringLiteral("write_page"), QStringLiteral("rename"),  QStringLiteral("set_link_notes"),
        QStringLiteral("move"),       QStringLiteral("set_color"), QStringLiteral("arrange"),
        QStringLiteral("restore"),    QStringLiteral("make_fan"), QStringLiteral("create_folder")};
    QStringList ids;
    if (input.value(QStringLiteral("id")).isString()) ids.append(input.value(QStringLiteral("id")).toString());
    for (const QJsonValue& id : input.value(QStringLiteral("ids")).toArray())
        if (id.isString()) ids.append(id.toString());
    std::optional<QStringList>* into = reading.contains(tool) ? &turn->used : changing.contains(tool) ? &turn->changed : nullptr;
    if (!into) return;
    if (!*into) *into = QStringList();
    for (const QString& id : ids)
        if (!(*into)->contains(id)) (*into)->append(id);
}

void Coworker::applySource(const CoworkerTurn::WebSource& source)
{
    if (CoworkerTurn* turn = liveTurn()) turn->sources.append(source);
}

void Coworker::finishTurn(const std::optional<QString>& result, const std::optional<QString>& failure)
{
    if (m_screenFile) ScreenGrab::shared().removeFile(*m_screenFile);
    m_screenFile.reset();
    CoworkerTurn* turn = liveTurn();
    if (turn) {
        // The streamed answer is what the person watched; the result stands in
        // when nothing streamed.
        if (turn->answer.trimmed().isEmpty() && result) turn->answer = *result;
        turn->status.reset();
        turn->done = true;
        if (failure)
            turn->error = failure;
        else if (turn->answer.trimmed().isEmpty() && !result)
            turn->error = QStringLiteral("Stopped.");
    }
    m_liveTurn.reset();
    m_streaming.reset();
    m_thread.lastAt = Date::now();
    setRunning(false);
    Q_EMIT threadChanged();
    save();
    if (turn && !failure && m_thread.turns.size() == 1 && !m_naming.contains(m_thread.id)) name(m_thread);
}

void Coworker::name(const CoworkerThread& thread)
{
    const CoworkerTurn& first = thread.turns.first();
    m_naming.insert(thread.id);
    QPointer<Coworker> self(this);
    const QString id = thread.id;
    CoworkerRunner::nameConversation(first.question, first.answer, [self, id](const std::optional<QString>& name) {
        if (self) self->finishNaming(id, name);
    });
}

void Coworker::finishNaming(const QString& threadID, const std::optional<QString>& name)
{
    m_naming.remove(threadID);
    if (!name) return;
    bool changed = false;
    if (m_thread.id == threadID) {
        m_thread.title = *name;
        changed = true;
        Q_EMIT threadChanged();
    }
    for (CoworkerThread& thread : m_history)
        if (thread.id == threadID) {
            thread.title = *name;
            if (SQLite* db = Library::shared().db()) CoworkerStore::save(*db, thread);
            changed = true;
        }
    if (changed) Q_EMIT historyChanged();
}

void Coworker::fakeTurn(const QString& question, const QString& answer)
{
    if (m_running) return;
    CoworkerTurn turn;
    turn.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    turn.question = question;
    turn.status = QStringLiteral("Thinking");
    turn.simulated = true;
    if (m_thread.title.isEmpty()) m_thread.title = conversationTitle(question);
    m_thread.turns.append(turn);
    m_liveTurn = turn.id;
    Q_EMIT threadChanged();
    setRunning(true);
    QPointer<Coworker> self(this);
    const QString threadID = m_thread.id;
    QTimer::singleShot(900, this, [self, threadID, id = turn.id, answer] {
        if (self) self->finishFakeTurn(threadID, id, answer);
    });
}

void Coworker::finishFakeTurn(const QString& threadID, const QString& turnID, const QString& answer)
{
    // Stopped, or another turn took its place.
    if (m_liveTurn != turnID || m_thread.id != threadID) return;
    for (CoworkerTurn& turn : m_thread.turns)
        if (turn.id == turnID) {
            turn.answer = answer;
            turn.status.reset();
            turn.done = true;
        }
    m_thread.lastAt = Date::now();
    m_liveTurn.reset();
    setRunning(false);
    Q_EMIT threadChanged();
    save();
}

void Coworker::choose(const CoworkerThread& thread)
{
    if (m_running) return;
    if (thread.id != m_thread.id) {
        m_thread = thread;
        setShowEarlier(false);
        Q_EMIT threadChanged();
    }
    setShowHistory(false);
}

void Coworker::undo(const QString& turnID)
{
    const CoworkerTurn* turn = nullptr;
    const auto look = [&](const CoworkerThread& thread) {
        for (const CoworkerTurn& t : thread.turns)
            if (!turn && t.id == turnID) turn = &t;
    };
    look(m_thread);
    for (const CoworkerThread& thread : std::as_const(m_history)) look(thread);
    // Only the agent's runs write an undo log (through its tool server); a
    // turn without one changed nothing, so there is nothing to take back.
    if (!turn || !turn->undoLog) return;
}

void Coworker::save()
{
    if (m_thread.turns.isEmpty()) return;
    if (SQLite* db = Library::shared().db()) CoworkerStore::save(*db, m_thread);
    for (qsizetype i = 0; i < m_history.size(); ++i)
        if (m_history[i].id == m_thread.id) {
            m_history.removeAt(i);
            break;
        }
    m_history.prepend(m_thread);
    Q_EMIT historyChanged();
}

void Coworker::startObserving()
{
    if (m_observing) return;
    m_observing = true;
    ScreenGrab::shared().removeOldFiles();
    loadHistory();
}

void Coworker::loadHistory()
{
    if (m_historyLoaded) return;
    m_historyLoaded = true;
    SQLite* db = Library::shared().db();
    if (!db) return;
    m_history = CoworkerStore::load(*db, 50);
    if (!m_history.isEmpty()) Q_EMIT historyChanged();
}

void Coworker::setRunning(bool on)
{
    if (m_running == on) return;
    m_running = on;
    Q_EMIT runningChanged();
}

void Coworker::setWritingPage(const std::optional<QString>& id)
{
    if (m_writingPage == id) return;
    m_writingPage = id;
    Q_EMIT writingPageChanged();
}

namespace {

// The shared coworker as the canvas asks for it.
class CoworkerForCanvas final : public CanvasCoworker {
public:
    bool isOpen() override { return Coworker::shared().isOpen(); }
    void recordSelection(const QStringList& ids) override { ScreenContext::shared().canvasSelection = ids; }
};

} // namespace

void Coworker::registerWithCanvas()
{
    static CoworkerForCanvas coworker;
    Provided<CanvasCoworker>::set(&coworker);
}

} // namespace corbelia
