#include "pages/tools/NotesSession.h"

#include "interface/EventMonitor.h"
#include "interface/MenuCenter.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "library/UndoJournal.h"
#include "pages/editor/PageChips.h"
#include "pages/editor/PageDocumentHandle.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageKeyCommands.h"
#include "platform/Log.h"

#include <QApplication>
#include <QKeyEvent>

namespace corbelia {

namespace {

QString toastID(const QString& id)
{
    return QStringLiteral("notes-save:") + id;
}

} // namespace

int NotesSession::retryDelay(int failures)
{
    return std::min(1 << std::min(failures, 4), 30);
}

QString NotesSession::emptyDocument()
{
    return QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph"}]})");
}

QString NotesSession::failureMessage()
{
    return QStringLiteral("Couldn’t save these notes. It’ll keep trying while they’re open.");
}

NotesSession::NotesSession(Library& library, QString id, ItemNotes notes, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_id(std::move(id))
    , m_notes(std::move(notes))
{
    m_plainBefore = plainText(m_library, m_id);
    const std::optional<QString> stored = m_notes.read ? m_notes.read() : std::nullopt;
    m_saved = stored.value_or(QString());
    m_handle = std::make_shared<PageDocumentHandle>(stored ? *stored : emptyDocument());
    m_handle->notes = true;
    m_handle->mentionOwner = m_id;
    m_handle->takesPictures = false;
    const QPointer<NotesSession> self(this);
    m_handle->onEdit = [self] {
        if (self) self->edited();
    };

    m_work.setSingleShot(true);
    connect(&m_work, &QTimer::timeout, this, &NotesSession::saveNow);
    // Editing ends when the notes' text view gives up the keyboard.
    m_letGo = connect(qApp, &QApplication::focusChanged, this, [self](QWidget* old, QWidget*) {
        if (self) self->didEndEditing(old);
    });
    m_escape = new EventMonitor(
        {QEvent::KeyPress},
        [self](QEvent* event) { return self && self->handleEscape(static_cast<QKeyEvent*>(event)); }, this);
}

NotesSession::~NotesSession()
{
    disconnect(m_letGo);
    if (m_escape) m_escape->remove();
    // Text a failed write left unsaved gets one last try: it is lost otherwise.
    if (m_failures > 0 && m_typed && *m_typed != m_saved && m_notes.write) {
        if (!m_notes.write(*m_typed)) log(QStringLiteral("Notes of %@ were not saved"), m_id);
        else Toasts::shared().dismiss(toastID(m_id));
    }
}

void NotesSession::edited()
{
    if (m_reloading) return;
    if (PageTextView* view = m_handle->textView)
        PageChips::refreshMentionChips(*view, view->items());
    m_typed = m_handle->currentJSON();
    m_work.start(m_saveWait.afterChange());
}

void NotesSession::saveNow()
{
    m_work.stop();
    m_saveWait.saved();
    if (!m_typed) return;
    const QString text = *m_typed;
    m_typed.reset();
    if (text == m_saved) return;
    // Saved before the write: the write posts the notes' notification, and
    // the reload it causes must find the session's own text.
    const QString before = m_saved;
    m_saved = text;
    if (!m_notes.write || !m_notes.write(text)) {
        m_saved = before;
        writeFailed(text);
        return;
    }
    if (m_failures > 0) {
        m_failures = 0;
        Toasts::shared().dismiss(toastID(m_id));
    }
}

void NotesSession::writeFailed(const QString& text)
{
    // The text stays the session's own until a write takes it.
    m_typed = text;
    ++m_failures;
    if (m_failures == 1) Toasts::shared().show(failureMessage(), std::nullopt, QStringLiteral("exclamationmark.triangle"),
                                               std::nullopt, toastID(m_id));
    m_work.start(retryDelay(m_failures) * 1000);
}

void NotesSession::flush()
{
    if (m_work.isActive()) saveNow();
}

void NotesSession::finish()
{
    flush();
    const QString now = plainText(m_library, m_id);
    UndoJournal::shared().recordNotesEdit(m_id, m_plainBefore, now);
    m_plainBefore = now;
}

void NotesSession::reload()
{
    PageTextView* view = m_handle->textView;
    if (view && view->hasFocus()) return; // the user is typing: the session keeps its own text
    const QString stored = (m_notes.read ? m_notes.read() : std::nullopt).value_or(QString());
    // The usual case after the session's own write, which posts the same
    // notification: nothing changed, and the stretch's edit still counts.
    if (stored == m_saved) return;
    m_work.stop();
    m_typed.reset();
    m_saved = stored;
    m_reloading = true;
    m_handle->replaceAll(stored.isEmpty() ? emptyDocument() : stored);
    m_reloading = false;
    // What changed elsewhere is not the user's edit.
    m_plainBefore = plainText(m_library, m_id);
}

void NotesSession::didEndEditing(QWidget* old)
{
    PageTextView* view = m_handle->textView;
    if (view && old == view) finish();
}

bool NotesSession::escapeIsOurs(QKeyEvent* event) const
{
    if (event->key() != Qt::Key_Escape) return false;
    PageTextView* view = m_handle->textView;
    if (!view || QApplication::focusWidget() != view) return false;
    // An input-method composition and an open menu handle Escape themselves.
    if (view->composing() || MenuCenter::shared().current()) return false;
    return true;
}

bool NotesSession::handleEscape(QKeyEvent* event)
{
    if (!escapeIsOurs(event)) return false;
    // Ends a mention being typed; else the notes let go of the keyboard,
    // which ends the editing stretch.
    m_handle->textView->keys().escape();
    return true;
}

QString NotesSession::plainText(Library& library, const QString& id)
{
    const Node* node = library.nodePtr(id);
    const std::optional<QString> text =
        node && node->kind == NodeKind::file ? library.fileNotes(id) : library.linkNotes(id);
    return text.value_or(QString());
}

} // namespace corbelia
