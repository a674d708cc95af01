#include "coworker/Coworker.h"

#include "canvas/CanvasModel.h"
#include "canvas/CanvasSurfaces.h"

#include <QTimer>
#include <QUuid>

namespace corbelia {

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
    m_isOpen = true;
    Q_EMIT isOpenChanged();
}

void Coworker::close()
{
    if (!m_isOpen) return;
    m_isOpen = false;
    Q_EMIT isOpenChanged();
}

void Coworker::stop()
{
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
    m_observing = true;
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
