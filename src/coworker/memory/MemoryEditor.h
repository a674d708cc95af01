#pragma once

#include "coworker/memory/MemoryEntry.h"

#include <QWidget>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QLabel;

namespace corbelia {

class PanelButton;

// One memory entry edited in place of its row: its name, its one line, its
// note and its kind, written 0.5 s after each change and at once when the
// editor closes. A note added and never filled in is thrown away on close.
// The draft is the editor's own, so a reload of the list under it keeps
// what is typed.
class MemoryEditor : public QWidget {
    Q_OBJECT
public:
    enum class Field { title, summary, body };
    explicit MemoryEditor(const MemoryEntry& entry, QWidget* parent = nullptr);
    ~MemoryEditor() override;
    const QString& entryID() const { return m_original.id; }
    const MemoryEntry& draft() const { return m_draft; }
    // The entry a write should store: the draft with its name trimmed (a
    // blank name keeps the old one), once it differs or was written.
    std::optional<MemoryEntry> entryToWrite() const;
    // The kind menu opens under Kind, or closes if open; opened `byKeys`,
    // it starts on its first row.
    void openKindMenu(bool byKeys = false);
    // Runs once, when the editor leaves the screen.
    void finish();
    void focusFirstField();
    QLineEdit* nameField() const { return m_name; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void changed();
    void forget();
    void fitHeights();
    void refreshKind();
    QString kindMenuID() const;

    MemoryEntry m_draft;
    const MemoryEntry m_original;
    bool m_written = false;
    bool m_finished = false;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_summary = nullptr;
    QTextEdit* m_body = nullptr;
    QLabel* m_placeholder = nullptr;
    PanelButton* m_kind = nullptr;
    bool m_kindByKeys = false;
    bool m_kindMenuOpen = false;
};

} // namespace corbelia
