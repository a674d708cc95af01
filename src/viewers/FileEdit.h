#pragma once

#include "library/Node.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <functional>
#include <optional>

namespace corbelia {

// The viewer's one file edit session: whether a file is being edited, the
// active editor's test for unsaved changes, and the unsaved-changes
// question with what runs once it has been answered. Main thread only.
class FileEdit : public QObject {
    Q_OBJECT
public:
    enum class Confirm { done, close, quit };
    enum class TerminateReply { cancel, now, later };

    // The full-window viewer's session; panes and page embeds make their own.
    FileEdit() = default;
    static FileEdit& shared();

    // How a file is edited here: 0 as text, 1 as a Word document, 2 not at
    // all.
    static int kind(const Node& node);
    // Above its kind's limit a file opens read only: 16 MiB for Word
    // documents, 2 MiB for the rest, by the size the library recorded.
    static bool tooLarge(const Node& node);
    static constexpr qint64 wordLimit = 16777216;
    static constexpr qint64 textLimit = 2097152;

    // Per-file view settings of the text viewers, dropped when the item
    // changes.
    QHash<QString, QVariant> settingsFor;

    bool editing() const { return m_editing; }
    void beginEditing();
    // Leaves edit mode without asking (the viewer closed or changed item).
    void end();

    std::function<bool()> isDirty;
    std::function<void()> afterClose;

    const std::optional<Confirm>& confirm() const { return m_confirm; }
    void setConfirm(const std::optional<Confirm>& question);
    // The user's answer to the question: true when the changes were saved or
    // discarded, false when they went back to editing.
    void answer(bool leave);

    // The answer to a request to quit: later while an edited file with
    // unsaved changes is on screen (the question then replies through
    // `replyToTermination`), else now.
    static TerminateReply quitReply();
    // Set by the application delegate: replies to a pending termination.
    static std::function<void(bool)> replyToTermination;
    // Set by the application: drops a pending library switch.
    static std::function<void()> cancelLibrarySwitch;

Q_SIGNALS:
    void editingChanged();
    void confirmChanged();

private:
    bool m_editing = false;
    std::optional<Confirm> m_confirm;
};

} // namespace corbelia
