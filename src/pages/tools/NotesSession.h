#pragma once

#include "library/ItemNotes.h"
#include "platform/SaveWait.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class QKeyEvent;
class QWidget;

namespace corbelia {

class EventMonitor;
class Library;
class PageDocumentHandle;

// The editing session behind one shown notes editor: it loads the item's
// notes into a document handle for the page editor, writes the edited
// document back a moment after typing stops and whenever editing ends,
// records one persistent "Edit Notes" step per editing stretch, takes over
// notes changed elsewhere while the notes are not being typed in, and gives
// Escape its meaning inside the notes.
//
// A write that fails keeps the text unsaved: the session tries again, a
// little later each time, says so once in a toast, and takes the toast away
// when a write goes through. Main thread only; the handle's edit callback,
// the focus observer, the key monitor and the timer hold the session weakly.
// The item is one of the library given, which outlives the session.
class NotesSession : public QObject {
    Q_OBJECT
public:
    static constexpr int saveDelay = 600; // milliseconds after the last edit
    static constexpr int saveCap = 2000;  // milliseconds after the first unsaved edit
    // The wait in seconds before the next try after `failures` failed writes.
    static int retryDelay(int failures);
    // One empty paragraph: the notes of an item that has none.
    static QString emptyDocument();
    static QString failureMessage();

    NotesSession(Library& library, QString id, ItemNotes notes, QObject* parent = nullptr);
    ~NotesSession() override;
    NotesSession(const NotesSession&) = delete;
    NotesSession& operator=(const NotesSession&) = delete;

    const QString& id() const { return m_id; }
    const std::shared_ptr<PageDocumentHandle>& handle() const { return m_handle; }
    // The JSON last read from or written to storage; empty for no notes.
    const QString& saved() const { return m_saved; }
    // The document taken at the last edit and not yet written.
    const std::optional<QString>& typed() const { return m_typed; }
    // The pending save or retry (tests read its interval and fire it).
    QTimer& pendingSave() { return m_work; }

    // The handle's edit callback: takes the document and (re)starts the delay.
    void edited();
    // Writes the pending text when it differs from what is stored.
    void saveNow();
    // Writes at once, only when a save is pending.
    void flush();
    // Ends an editing stretch: flush, then record the undo step.
    void finish();
    // Takes over notes that were changed elsewhere.
    void reload();
    // The focus left `old`: the notes' own text view ends its editing.
    void didEndEditing(QWidget* old);
    // True when the key was Escape for the notes and is used up here.
    bool handleEscape(QKeyEvent* event);

    // The item's stored plain notes: a file's own, else a link's (also for
    // an id the library no longer holds); empty when there are none.
    static QString plainText(Library& library, const QString& id);

private:
    bool escapeIsOurs(QKeyEvent* event) const;
    void writeFailed(const QString& text);

    Library& m_library;
    QString m_id;
    ItemNotes m_notes;
    std::shared_ptr<PageDocumentHandle> m_handle;
    QString m_saved;
    std::optional<QString> m_typed;
    QTimer m_work;
    SaveWait m_saveWait{saveDelay, saveCap};
    bool m_reloading = false;
    QMetaObject::Connection m_letGo;
    QPointer<EventMonitor> m_escape;
    QString m_plainBefore;
    int m_failures = 0;
};

} // namespace corbelia
