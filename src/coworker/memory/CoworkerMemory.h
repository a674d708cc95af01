#pragma once

#include "coworker/memory/MemoryEntry.h"
#include "coworker/memory/MemoryStore.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class QEvent;
class QKeyEvent;
class QTimer;
class QWidget;

namespace corbelia {

class EventMonitor;

// The coworker's memory as the window shows it: the entries of the memory
// panel, the entry edited and the one highlighted, the panel's commands and
// keys, the background folding of finished conversations into memory, and
// the driver's "mem" verbs. The entries are read only while the panel shows
// and when the tool server says it changed them. Main thread; one for the
// process, made on first use.
class CoworkerMemory : public QObject {
    Q_OBJECT
public:
    static CoworkerMemory& shared();
    // The store of the library that is open.
    static MemoryStore store();
    // The digest of memory a request carries for these questions.
    static QString promptBlock(const QStringList& questions);

    // Observed state; each setter notifies only on a change.
    const MemoryEntries& entries() const { return m_entries; }
    void setEntries(const MemoryEntries& entries);
    bool viewShown() const { return m_viewShown; }
    const std::optional<QString>& editing() const { return m_editing; }
    void setEditing(const std::optional<QString>& id);
    const std::optional<QString>& highlight() const { return m_highlight; }
    void setHighlight(const std::optional<QString>& id);
    bool folding() const { return m_folding; }
    // True from a new note until the next turn of the event loop.
    bool justAdded() const { return m_justAdded; }

    // -- The panel's commands and keys (CoworkerMemory+Panel)
    // Takes the keyboard from a page, loads the entries and shows the panel
    // with nothing edited or highlighted.
    void showView();
    void hideView();
    // Opens the blank "New note" in the editor, making one when none waits.
    void newNote();
    // Writes the editor's entry 0.5 s after the last change.
    void scheduleEdit(const MemoryEntry& entry);
    void commitEdit();
    void dropEdit(const QString& id);
    // Forgets the entry with a toast whose Undo puts it back whole.
    void forgetWithUndo(const MemoryEntry& entry);
    // The panel's keys; true when the key was taken.
    bool handleKey(QKeyEvent& key);
    // A Tab stop of the panel that Return presses while it holds the
    // keyboard, rather than opening the highlighted entry.
    static void pressedByReturn(QWidget* button);
    void moveHighlight(int step);

    // -- Folding conversations into memory (CoworkerMemory+Fold)
    void scheduleFold(double seconds);
    // A request ended: fold soon after three, else in a minute.
    void noteTurnFinished();
    // One fold step: the first conversation with unfolded turns, if any.
    void fold();

    // -- Set-up and the driver's verbs (CoworkerMemory+Setup)
    // Once per process: the first fold, the tool server's change signal,
    // the "mem" verbs, the keys and the last edit's write at quit.
    void install();
    void runVerb(const QStringList& words);
    // Follows the coworker from the window's start: installs, counts
    // finished requests, and on closing hides the panel and folds 4 s later.
    void followCoworker();
    // The driver's runs log what Escape does.
    static bool driverRun();

Q_SIGNALS:
    void entriesChanged();
    void viewShownChanged();
    void editingChanged();
    void highlightChanged();
    void keyScrollChanged();
    void foldingChanged();

private:
    CoworkerMemory() = default;
    void setFolding(bool on);
    void installPanelKeys();
    // The entry ids in panel order (kinds in order, then newest first).
    QStringList orderedIDs() const;
    bool handleKeyEvent(QEvent* event);
    void dump(const QStringList& words);

    MemoryEntries m_entries;
    bool m_viewShown = false;
    std::optional<QString> m_editing;
    std::optional<QString> m_highlight;
    int m_keyScroll = 0;
    bool m_justAdded = false;
    bool m_folding = false;
    int m_turnsSinceFold = 0;
    // Failed folds per conversation, for this launch only.
    QHash<QString, int> m_failures;
    QPointer<QTimer> m_pending;
    bool m_installed = false;
    QPointer<EventMonitor> m_keys;
    QPointer<EventMonitor> m_showKeys;
    struct PendingEdit {
        MemoryEntry entry;
        QPointer<QTimer> timer;
    };
    std::optional<PendingEdit> m_pendingEdit;
    // Set while a key is handed straight to a focused field.
    bool m_forwarding = false;
};

} // namespace corbelia
