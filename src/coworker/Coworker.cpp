#include "coworker/Coworker.h"

#include "canvas/model/CanvasModel.h"
#include "chrome/CanvasSurfaces.h"
#include "coworker/CoworkerStore.h"
#include "coworker/RequestRouting.h"
#include "coworker/ScreenContext.h"
#include "coworker/engine/SearchText.h"
#include "coworker/engine/Within.h"
#include "coworker/memory/CoworkerMemory.h"
#include "coworker/memory/CoworkerMention.h"
#include "coworker/UndoLog.h"
#include "interface/MenuCenter.h"
#include "interface/Toasts.h"
#include "interface/TooltipCenter.h"
#include "coworker/engine/ScreenGrab.h"
#include "coworker/runner/CoworkerRunner.h"
#include "library/Library.h"
#include "platform/Clock.h"
#include "pages/document/OpenPages.h"
#include "pages/editor/PageTextView.h"
#include "viewers/pdf/PDFKitView.h"
#include "viewers/pdf/PDFPagesView.h"
#include "panes/Panes.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Notifications.h"
#include "search/EmbeddingRuntime.h"
#include "viewers/Viewer.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>
#include <QWidget>

namespace corbelia {

namespace {

// The window the panel opens over.
QWidget* frontWindow()
{
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->isWindow() && !widget->parentWidget()) return widget;
    return nullptr;
}

// The PDF view of the front window that shows the item's file, if any.
const PDFKitView* pdfViewShowing(const QString& itemID)
{
    const Library& library = Library::shared();
    const std::optional<Node> node = library.node(itemID);
    const std::optional<QString> path = node ? library.url(*node) : std::nullopt;
    QWidget* window = frontWindow();
    if (!path || !window) return nullptr;
    const QString wanted = QDir::cleanPath(*path);
    for (const PDFKitView* view : window->findChildren<PDFKitView*>())
        if (!view->url().isEmpty() && QDir::cleanPath(view->url()) == wanted && view->pagesView()) return view;
    return nullptr;
}

// The selected words of the text view or PDF that has the keyboard,
// exactly as selected; none for an empty selection or any other view.
std::optional<QString> selectedTextOnScreen()
{
    QWidget* focus = QApplication::focusWidget();
    QTextCursor cursor;
    if (const auto* text = qobject_cast<const QTextEdit*>(focus))
        cursor = text->textCursor();
    else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus))
        cursor = plain->textCursor();
    else
        // The pages of a PDF, or a part of them, hold the keyboard.
        for (const QWidget* w = focus; w; w = w->parentWidget())
            if (const auto* pages = qobject_cast<const PDFPagesView*>(w)) {
                const std::optional<PDFSelection>& picked = pages->currentSelection();
                return picked && !picked->text.isEmpty() ? std::optional<QString>(picked->text) : std::nullopt;
            }
    if (!cursor.hasSelection()) return std::nullopt;
    QString words = cursor.selectedText();
    words.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    return words;
}

} // namespace

Coworker::Coworker()
    : m_runner(std::make_unique<CoworkerRunner>())
{
    connect(&m_caret, &SummonedCaret::changed, this, &Coworker::caretChanged);
}

Coworker::~Coworker() = default;

Coworker& Coworker::shared()
{
    static Coworker* coworker = new Coworker;
    return *coworker;
}

CanvasModel* Coworker::model() const
{
    return m_model.data();
}

void Coworker::setModel(CanvasModel* model)
{
    m_model = model;
}

QStringList Coworker::canvasSelectionIDs() const
{
    CanvasModel* canvas = m_model.data();
    // Cards count only while the canvas itself is what the person sees.
    if (!canvas || canvas->openPage() || canvas->openLink() || canvas->showTrash() || Viewer::shared().isOpen() ||
        !Panes::shared().mainShown())
        return {};
    const Library& library = Library::shared();
    QList<Node> nodes;
    for (const QString& id : ScreenContext::shared().canvasSelection)
        if (const std::optional<Node> node = library.node(id);
            node && node->parentID == canvas->folderID() && !library.isTrashed(id))
            nodes.append(*node);
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.title < b.title; });
    QStringList ids;
    for (const Node& node : nodes) ids.append(node.id);
    return ids;
}

std::optional<ScreenFocus> Coworker::screenFocus() const
{
    const CanvasModel* canvas = m_model.data();
    if (!canvas) return std::nullopt;
    // The item where the keyboard is: a pane beside, else what covers the
    // main area; the bare canvas has none.
    const Panes& panes = Panes::shared();
    std::optional<QString> id;
    if (const Panes::Pane* pane = panes.focusID() != Panes::mainID ? panes.pane(panes.focusID()) : nullptr) {
        if (pane->kind == NodeKind::folder) return std::nullopt;
        id = pane->nodeID;
    } else if (panes.mainShown() && !canvas->showTrash()) {
        if (const std::optional<Node>& shown = Viewer::shared().node())
            id = shown->id;
        else if (canvas->openPage())
            id = canvas->openPage()->id;
        else if (canvas->openLink())
            id = canvas->openLink()->id;
    }
    const Library& library = Library::shared();
    const std::optional<Node> node = library.node(id);
    if (!node || node->kind == NodeKind::folder || library.isTrashed(node->id)) return std::nullopt;
    ScreenFocus focus;
    focus.itemID = node->id;
    const ScreenContext& screen = ScreenContext::shared();
    if (node->kind == NodeKind::file) {
        const PDFKitView* pdf = pdfViewShowing(focus.itemID);
        const PDFPagesView* pages = pdf ? pdf->pagesView() : nullptr;
        if (screen.pageByItem.contains(focus.itemID))
            focus.page = screen.pageByItem.value(focus.itemID);
        else if (const std::optional<int> current = pages ? pages->currentPage() : std::nullopt)
            focus.page = *current + 1;
        if (pages && pages->document()) {
            focus.pageCount = pages->pageCount();
            focus.document = pages->document();
        }
    }
    // The words selected where the keyboard is, else those the interface
    // noted, when they were selected in this item.
    std::optional<QString> text = selectedTextOnScreen();
    if (!text) {
        bool belongs = screen.itemID == focus.itemID;
        for (const Panes::Pane& pane : panes.panes()) belongs = belongs || pane.nodeID == focus.itemID;
        if (belongs) text = screen.selectedText;
    }
    if (text && !text->trimmed().isEmpty()) focus.selection = text;
    return focus;
}

void Coworker::open()
{
    if (m_isOpen) return;
    Q_EMIT usage(QStringLiteral("coworker_opened"), {});
    // The caret of an earlier summoning is forgotten; opening at a caret
    // sets it again.
    m_caret.opening();
    // A tooltip or menu left up would float over the panel.
    TooltipCenter::shared().dismiss();
    MenuCenter::shared().close();
    if (!m_historyLoaded) loadHistory();
    ScreenGrab::shared().grab(frontWindow());
    // What the person looks at and points at as the panel opens.
    const QStringList selected = canvasSelectionIDs();
    m_screen = screenFocus();
    const std::optional<QString> about = m_screen ? std::optional<QString>(m_screen->itemID) : std::nullopt;
    const QString previous = m_thread.id;
    const Date now = this->now();
    // A conversation picked by hand holds through a close and a reopen
    // within two minutes.
    const bool byHand = m_chosenByHand && now.seconds - m_chosenByHand->seconds < 120;
    if (!byHand) m_chosenByHand.reset();
    if (!m_running) {
        if (byHand && (m_thread.turns.isEmpty() || m_thread.aboutID == about)) {
            // kept as chosen
        } else if (!m_history.isEmpty() && TurnClosing::shouldResume(m_history.first(), now) &&
                   m_history.first().aboutID == about) {
            if (m_history.first().id != m_thread.id) m_thread = m_history.first();
            m_resumable.reset();
        } else {
            m_thread = CoworkerThread::fresh();
            m_resumable = m_history.isEmpty() ? std::nullopt : TurnClosing::recentThread(m_history.first(), now);
        }
        Q_EMIT resumableChanged();
        if (m_thread.id != previous) Q_EMIT threadChanged();
    }
    setShowHistory(false);
    setHistoryHighlight(-1);
    if (m_thread.id != previous) setShowEarlier(false);
    m_context = selected;
    if (m_screen && !m_context.contains(m_screen->itemID)) m_context.append(m_screen->itemID);
    m_grouped = selected.size() > 3 ? int(selected.size()) : 0;
    // Items mentioned in a field that still holds text go along, unless
    // they were deleted or trashed meanwhile.
    if (m_draft.isEmpty()) m_mentioned.clear();
    const Library& library = Library::shared();
    m_mentioned.removeIf([&](const QString& id) { return !library.node(id) || library.isTrashed(id); });
    for (const QString& id : std::as_const(m_mentioned))
        if (!m_context.contains(id)) m_context.append(id);
    Q_EMIT contextChanged();
    m_isOpen = true;
    Q_EMIT isOpenChanged();
    log(QStringLiteral("coworker: panel open"));
    // Its searches by meaning should not wait for the embedding server to load.
    warmUpEmbeddingServer();
}

void Coworker::close()
{
    if (!m_isOpen) return;
    CoworkerMention::shared().clear(false);
    setRenamingThread(std::nullopt);
    // A conversation picked by hand holds for two minutes from the close.
    if (m_chosenByHand) m_chosenByHand = now();
    m_isOpen = false;
    Q_EMIT isOpenChanged();
    log(QStringLiteral("coworker: panel closed"));
    m_caret.giveBack();
}

void Coworker::setDraft(const QString& text)
{
    if (m_draft == text) return;
    m_draft = text;
    Q_EMIT draftChanged();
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
    Q_EMIT usage(QStringLiteral("coworker_asked"), {{QStringLiteral("follow_up"), !m_thread.turns.isEmpty()},
                                                    {QStringLiteral("items"), static_cast<int>(m_context.size())},
                                                    {QStringLiteral("at_page_line"), caret().has_value()}});
    setDraft(QString());
    m_mentioned.clear();
    m_chosenByHand.reset();
    setShowHistory(false);
    if (m_resumable) {
        m_resumable.reset();
        Q_EMIT resumableChanged();
    }
    Library& library = Library::shared();
    // A first request that only names an item opens it, without the agent.
    if (const std::optional<Node> target = openTarget(question)) {
        reveal(*target, std::nullopt, std::nullopt);
        Toasts::shared().show(QStringLiteral("Opened “") + target->title + QStringLiteral("”"));
        return;
    }
    warmUpEmbeddingServer();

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
    std::vector<QString> open = OpenPages::shared().openPages();
    std::sort(open.begin(), open.end());
    m_openAtSend.clear();
    for (const QString& id : open) {
        OpenPages::shared().flushSaves(id);
        context.openPages.append(id);
        m_openAtSend.insert(id);
    }
    // Written from an empty line of a page open on screen: the coworker
    // writes there, and searches nothing first.
    const std::optional<Node> pageLine =
        caret() && m_openAtSend.contains(caret()->page) ? library.node(caret()->page) : std::nullopt;
    context.caret = pageLine;
    context.focus = focus;
    context.given = m_givenWords.value(givenKey);
    context.summary = summary;
    for (const Panes::Pane& pane : Panes::shared().panes())
        if (pane.nodeID) context.paneItems.append(*pane.nodeID);
    QStringList questions;
    for (const CoworkerTurn& earlier : std::as_const(m_thread.turns)) questions.append(earlier.question);
    questions.append(question);
    context.memory = CoworkerMemory::promptBlock(questions);
    const CoworkerPrompt::Built built = CoworkerPrompt::context(context);
    m_givenWords[givenKey].unite(built.given);

    CoworkerTurn turn;
    turn.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    turn.question = question;
    turn.status = QStringLiteral("Thinking");
    turn.undoLog = UndoLog::path(CoworkerRunner::coworkerFolder(), turn.id);
    if (m_thread.turns.isEmpty()) {
        m_thread.aboutID = m_screen ? std::optional<QString>(m_screen->itemID) : std::nullopt;
        if (m_thread.title.isEmpty()) m_thread.title = conversationTitle(question);
    }
    m_thread.turns.append(turn);
    m_thread.lastAt = now();
    m_liveTurn = turn.id;
    m_liveThread = m_thread.id;
    m_streaming = std::make_unique<LiveTurn>(turn.id);
    m_liveUndo = turn.undoLog;
    m_openedThisTurn = false;
    setWritingPage(std::nullopt);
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
    request.undoLog = turn.undoLog.value_or(QString());
    request.folder = context.folder;
    request.openPages = context.openPages;
    request.screen = m_screenFile;
    // A request to find things goes out with what the library has for it,
    // then the pictures the context asked for, both made at once.
    const CoworkerRunner::Preparation pictures = CoworkerRunner::picturesOf(built.shots);
    const bool search = !pageLine && wantsLibrarySearch(question, items);
    if (search || pictures)
        request.prepare = [search, pictures, query = RequestRouting::searchQuery(question)](
                              std::function<void(const QString&, const QList<QByteArray>&)> done) {
            struct Parts {
                int waiting = 2;
                QString found, lines;
                QList<QByteArray> jpegs;
                std::function<void(const QString&, const QList<QByteArray>&)> done;
                void settle()
                {
                    if (--waiting > 0) return;
                    done(found.isEmpty() ? lines : lines.isEmpty() ? found : found + QStringLiteral("\n\n") + lines, jpegs);
                }
            };
            auto parts = std::make_shared<Parts>();
            parts->done = std::move(done);
            if (search)
                within<std::optional<QString>>(
                    3.0,
                    [query](std::function<void(std::optional<QString>)> answer) {
                        librarySearchText(Library::shared(), query, std::nullopt, std::nullopt, answer);
                    },
                    [parts, query](const std::optional<std::optional<QString>>& found) {
                        if (found && *found) parts->found = RequestRouting::foundBlock(query, **found);
                        parts->settle();
                    });
            else
                parts->settle();
            if (pictures)
                pictures([parts](const QString& lines, const QList<QByteArray>& jpegs) {
                    parts->lines = lines;
                    parts->jpegs = jpegs;
                    parts->settle();
                });
            else
                parts->settle();
        };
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
    const double started = Date::now().seconds;
    request.events.onText = [live, started, route = request.route](const QString& text, bool replace) {
        Coworker* c = live();
        if (!c) return;
        if (c->m_streaming && c->m_streaming->answer().isEmpty() && !text.isEmpty() && !replace)
            log(QStringLiteral("coworker: first words after %.0f ms (%@, %@)"), (Date::now().seconds - started) * 1000,
                route.model, route.effort);
        c->applyText(text, replace);
    };
    request.events.onStatus = [live](const QString& status) {
        if (Coworker* c = live()) c->applyStatus(status);
    };
    const QString threadID = m_thread.id;
    request.events.onDraft = [self, turnID](const QString& page, const std::optional<QString>& mode,
                                            const QString& lines) {
        if (self) self->receiveDraft(turnID, page, mode, lines);
    };
    request.events.onTool = [self, turnID, threadID](const QString& name, const QJsonObject& input) {
        if (self) self->receiveTool(turnID, threadID, name, input);
    };
    // Sources, made items and edits land in their own turn even when late.
    request.events.onSource = [self, threadID, turnID](const CoworkerTurn::WebSource& source) {
        if (self) self->applySource(threadID, turnID, source);
    };
    request.events.onCreated = [self, threadID, turnID](const QString& id) {
        if (self) self->receiveCreated(threadID, turnID, id);
    };
    request.events.onEdited = [self, threadID, turnID](const QJsonObject& input) {
        if (self) self->receiveEdited(threadID, turnID, input);
    };
    request.events.onLinkSaved = [self, threadID, turnID](const QString& id, const QString& url) {
        if (self) self->receiveSavedLink(threadID, turnID, id, url);
    };
    // Open notes editors and cards read the notes again.
    request.events.onLinkNotes = [](const QString& id) {
        Notifications::shared().post(QStringLiteral("app.corbelia.link-notes-changed"), id);
        Notifications::shared().post(QStringLiteral("app.corbelia.file-notes-changed"), id);
    };
    request.events.onDone = [self, threadID, turnID](const std::optional<QString>& result,
                                                     const std::optional<QString>& failure) {
        if (self) self->finishTurn(threadID, turnID, result, failure);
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

void Coworker::fakeTurn(const QString& question, const QString& answer)
{
    if (m_running) return;
    open();
    CoworkerTurn turn;
    turn.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    turn.question = question;
    turn.status = QStringLiteral("Thinking");
    turn.simulated = true;
    if (m_thread.title.isEmpty()) m_thread.title = conversationTitle(question);
    m_thread.turns.append(turn);
    // Live as a request is, so that stopping it ends this very turn.
    m_liveTurn = turn.id;
    m_liveThread = m_thread.id;
    m_streaming = std::make_unique<LiveTurn>(turn.id);
    Q_EMIT threadChanged();
    setRunning(true);
    // Paced on the clock a test can move, so that a long answer's pieces do
    // not each wait out real time on a slow machine.
    QPointer<Coworker> self(this);
    Clock::shared().after(0.9, [self, id = turn.id, answer] {
        if (self) self->streamFakeTurn(id, answer, 0);
    });
}

void Coworker::streamFakeTurn(const QString& turnID, const QString& answer, qsizetype at)
{
    // Stopped, or another turn took its place.
    if (!m_streaming || m_streaming->id() != turnID) return;
    if (at < answer.size()) {
        // A piece as the model's stream gives one, never half a character.
        qsizetype n = QRandomGenerator::global()->bounded(4, 29);
        if (at + n < answer.size() && answer.at(at + n - 1).isHighSurrogate()) ++n;
        applyText(answer.mid(at, n), false);
        QPointer<Coworker> self(this);
        Clock::shared().after(QRandomGenerator::global()->bounded(30, 121) / 1000.0,
                              [self, turnID, answer, next = at + n] {
                                  if (self) self->streamFakeTurn(turnID, answer, next);
                              });
        return;
    }
    const QString threadID = m_liveThread;
    m_liveTurn.reset();
    m_streaming.reset();
    setRunning(false);
    if (CoworkerThread* thread = threadWithID(threadID)) thread->lastAt = now();
    // Nothing is live any more, so the change is stored.
    updateTurn(threadID, turnID, [&answer](CoworkerTurn& turn) {
        turn.answer = answer;
        turn.status.reset();
        turn.done = true;
    });
}

void Coworker::setClock(std::function<Date()> now)
{
    m_clock = std::move(now);
}

void Coworker::startObserving()
{
    if (m_observing) return;
    m_observing = true;
    ScreenGrab::shared().removeOldFiles();
    // The list is read a moment after start-up, unless the panel opens first,
    // on the clock background schedules keep.
    QPointer<Coworker> self(this);
    Clock::shared().after(1.5, [self] {
        if (self) self->loadHistory(false);
    });
    // Key presses and clicks anywhere in the application reach the chord.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) m_chord.activated();
    });
    Notifications::shared().observe(QStringLiteral("app.corbelia.test-driver-verb"), this, [this](const QVariant& object) {
        const QStringList words = object.toStringList();
        if (words.size() > 1 && words.first() == u"cw") runAutomationVerb(words.mid(1));
    });
    registerTurns();
    CoworkerMemory::shared().followCoworker();
}

void Coworker::mention(const QString& id)
{
    if (!m_context.contains(id)) {
        m_context.append(id);
        Q_EMIT contextChanged();
    }
    if (!m_mentioned.contains(id)) m_mentioned.append(id);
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
