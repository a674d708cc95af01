/*
 * Runs the memory view in the coworker's panel: showing and hiding it, editing and forgetting
 * notes, and its keys. Adding and forgetting write to the store first and then load the list from
 * it again, so the screen follows what was stored. Typing takes a slower path: scheduleEdit holds
 * the note in m_pendingEdit and commitEdit writes it after a pause. Key presses arrive through
 * event monitors at handleKey, which returns true for those it has dealt with.
 */
#include "coworker/Coworker.h"
#include "coworker/memory/CoworkerMemory.h"
#include "interface/EventMonitor.h"
#include "interface/MenuCenter.h"
#include "interface/Toasts.h"
#include "interface/WindowServices.h"
#include "library/SQLite.h"
#include "platform/Log.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QLineEdit>
#include <QTimer>

namespace corbelia {

namespace {

// A page or another text view with the keyboard, as against a one-line
// field (which keeps it when the panel shows). A multi-line field that
// stands for a one-line one says so with the "corbeliaField" property.
bool isTextView(const QWidget* widget)
{
    if (!widget || widget->property("corbeliaField").toBool()) return false;
    return qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

// Wider than isTextView: it takes one-line fields and those marked with "corbeliaField" too, since
// all of them need the editing keys.
bool isTextInput(const QWidget* widget)
{
    return widget && (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
                      qobject_cast<const QPlainTextEdit*>(widget));
}

} // namespace

// Calling this with the view already up loads the notes anew, closes the editor and clears the
// highlight; the signal is sent only when the view was hidden.
void CoworkerMemory::showView()
{
    // The panel, open, moves the keyboard straight onto the view as it
    // shows; a page let go first would be heard as it lets go.
    QWidget* focus = QApplication::focusWidget();
    // With the panel closed, or the view already up, a text view has to let go here, or handleKey
    // would pass the arrows and Return on to it.
    if (isTextView(focus) && (m_viewShown || !Coworker::shared().isOpen())) focus->clearFocus();
    setEntries(store().load());
    setEditing(std::nullopt);
    setHighlight(std::nullopt);
    installPanelKeys();
    if (m_viewShown) return;
    m_viewShown = true;
    Q_EMIT viewShownChanged();
}

void CoworkerMemory::hideView()
{
    setEditing(std::nullopt);
    if (!m_viewShown) return;
    m_viewShown = false;
    Q_EMIT viewShownChanged();
}

// The monitor of the last showing is removed first, so that repeated showings don't pile up
// handlers.
void CoworkerMemory::installPanelKeys()
{
    if (m_showKeys) m_showKeys->remove();
    m_showKeys = new EventMonitor({QEvent::KeyPress}, [this](QEvent* event) { return handleKeyEvent(event); });
}

bool CoworkerMemory::handleKeyEvent(QEvent* event)
{
    // The cast holds because the monitors that call this are set up for key presses only.
    return handleKey(*static_cast<QKeyEvent*>(event));
}

void CoworkerMemory::newNote()
{
    m_justAdded = true;
    // The flag lasts until control returns to the event loop, so whatever reacts to setEditing
    // within this call can tell that the note is new.
    QTimer::singleShot(0, this, [this] { m_justAdded = false; });
    // An untouched new note is opened again rather than adding a second, so pressing twice leaves
    // one blank note.
    for (const MemoryEntry& entry : std::as_const(m_entries)) {
        if (entry.title == QLatin1String("New note") && entry.summary.isEmpty() && entry.body.isEmpty()) {
            setEditing(entry.id);
            return;
        }
    }
    const std::optional<MemoryEntry> blank = store().insertBlank(MemoryKind::topic, QStringLiteral("New note"));
    if (!blank) return;
    // Loaded before editing starts, so the list already holds the note whose id is set next.
    setEntries(store().load());
    setEditing(blank->id);
}

// Each change restarts the half second, so a burst of typing is written once, with the last state
// of the note.
void CoworkerMemory::scheduleEdit(const MemoryEntry& entry)
{
    if (m_pendingEdit && m_pendingEdit->timer) m_pendingEdit->timer->deleteLater();
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] { commitEdit(); });
    m_pendingEdit = PendingEdit{entry, timer};
    timer->start(500);
}

// Called by the timer and when the application quits; with nothing pending it does nothing.
void CoworkerMemory::commitEdit()
{
    if (!m_pendingEdit) return;
    // Copied first, because dropEdit clears the pending edit it comes from.
    const MemoryEntry entry = m_pendingEdit->entry;
    dropEdit(entry.id);
    // An entry forgotten meanwhile, here or by the tool server, stays gone.
    if (!store().entry(entry.id)) return;
    store().update(entry);
}

// Acts only on a pending edit of this very note; one that belongs to another note stays and is
// still written.
void CoworkerMemory::dropEdit(const QString& id)
{
    if (!m_pendingEdit || m_pendingEdit->entry.id != id) return;
    if (m_pendingEdit->timer) {
        // Stopped at once, as deleteLater leaves the timer alive until the event loop gets to it.
        // It can't be deleted directly: commitEdit may be running from its signal.
        m_pendingEdit->timer->stop();
        m_pendingEdit->timer->deleteLater();
    }
    m_pendingEdit.reset();
}

void CoworkerMemory::forgetWithUndo(const MemoryEntry& entry)
{
    // The pending edit goes first, so its timer can't write over the note that a quick Undo puts
    // back.
    dropEdit(entry.id);
    try {
        store().forget(entry.id);
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("memory: forgetting failed: ") + QString::fromUtf8(failure.what()));
        setEntries(store().load());
        Toasts::shared().show(QStringLiteral("Couldn’t forget “") + entry.title + QStringLiteral("”"), std::nullopt,
                              QStringLiteral("exclamationmark.circle"));
        return;
    }
    if (m_editing == entry.id) setEditing(std::nullopt);
    // The highlight moves before the list is loaded again, while the forgotten note still has a
    // place among the ids. Of A, B and C, forgetting B lights C and forgetting C lights B; a lone
    // note leaves nothing lit.
    if (m_highlight == entry.id) {
        const QStringList ids = orderedIDs();
        const qsizetype at = std::max<qsizetype>(0, ids.indexOf(entry.id));
        if (at + 1 < ids.size())
            setHighlight(ids.at(at + 1));
        else if (at >= 1)
            setHighlight(ids.at(at - 1));
        else
            setHighlight(std::nullopt);
    }
    setEntries(store().load());
    Toasts::shared().show(QStringLiteral("Forgot “") + entry.title + QStringLiteral("”"), std::nullopt,
                          QStringLiteral("trash"), Toasts::Action{QStringLiteral("Undo"), [entry] {
                                                                      // Undo works from its own copy of the note, as the
                                                                      // store no longer has it.
                                                                      store().restore(entry);
                                                                      shared().setEntries(store().load());
                                                                  }});
}

// Without a highlight the index is -1, so Down lights the first note, and Up does too because the
// result is held at 0. At the ends it stays put: the last of three is 2, and 3 is cut back to 2.
void CoworkerMemory::moveHighlight(int step)
{
    const QStringList ids = orderedIDs();
    if (ids.isEmpty()) return;
    const qsizetype current = m_highlight ? ids.indexOf(*m_highlight) : -1;
    const qsizetype next = std::clamp<qsizetype>(current + step, 0, ids.size() - 1);
    setHighlight(ids.at(next));
    // Counted up even when the highlight can't move, so each press tells the view to scroll to it.
    ++m_keyScroll;
    Q_EMIT keyScrollChanged();
}

namespace {
const char* const kPressedByReturn = "corbeliaPressedByReturn";
} // namespace

// Marks a button that answers Return itself; handleKey then leaves that key alone while the button
// has the keyboard.
void CoworkerMemory::pressedByReturn(QWidget* button)
{
    button->setProperty(kPressedByReturn, true);
}

// The order of the checks matters: Esc comes before the text fields so that it works while typing,
// and the fields come before the list keys so that Backspace deletes a letter and not a note.
bool CoworkerMemory::handleKey(QKeyEvent& key)
{
    // The copy sent to a field further down can come back through the monitors; m_forwarding lets
    // it pass instead of sending it round again.
    if (m_forwarding || !m_viewShown || !Coworker::shared().isOpen() || MenuCenter::shared().current() ||
        !WindowServices::isMainWindowKey(&key))
        return false;
    const int code = key.key();
    if (code == Qt::Key_Escape) {
        if (driverRun())
            log(QStringLiteral("memory: Esc ") +
                (m_editing ? QStringLiteral("puts the edit away") : QStringLiteral("goes back to the bar")));
        if (m_editing) {
            // The panel hands the keyboard from the editor straight to the
            // lit row, else to Back as when it opened: one focus heard, on
            // what the keys act on next.
            setEditing(std::nullopt);
        } else {
            hideView();
        }
        return true;
    }
    static const QList<int> handled = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab,  Qt::Key_Backspace, Qt::Key_Delete,
                                       Qt::Key_Left,   Qt::Key_Right, Qt::Key_Down, Qt::Key_Up};
    if (!handled.contains(code)) return false;
    // A field of the editor has the keyboard: the key goes to it and to no
    // other handler of the application.
    QWidget* focus = QApplication::focusWidget();
    if (isTextInput(focus)) {
        QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
                       key.nativeModifiers(), key.text(), key.isAutoRepeat(), key.count());
        // sendEvent returns once the field has handled the key, so the flag covers just that one
        // delivery.
        m_forwarding = true;
        QCoreApplication::sendEvent(focus, &copy);
        m_forwarding = false;
        return true;
    }
    // The lit note as the list holds it now, or none when the highlight's id is no longer there.
    const auto highlighted = [this]() -> std::optional<MemoryEntry> {
        for (const MemoryEntry& entry : std::as_const(m_entries))
            if (m_highlight == entry.id) return entry;
        return std::nullopt;
    };
    if ((code == Qt::Key_Return || code == Qt::Key_Enter) && focus && focus->property(kPressedByReturn).toBool())
        return false;
    switch (code) {
    case Qt::Key_Down: moveHighlight(1); return true;
    case Qt::Key_Up: moveHighlight(-1); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const std::optional<MemoryEntry> entry = highlighted()) setEditing(entry->id);
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // With the editor open the key is taken but forgets nothing, even when the keyboard is
        // outside its fields.
        if (!m_editing)
            if (const std::optional<MemoryEntry> entry = highlighted()) forgetWithUndo(*entry);
        return true;
    // Left to the usual focus movement. Tab is in the list above only so that a text field gets it
    // directly.
    case Qt::Key_Tab: return false;
    // Taken without effect, so they don't reach anything behind the view.
    default: return true; // the side arrows
    }
}

} // namespace corbelia
