#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

class QAbstractUndoItem;

namespace corbelia {

class PageTextView;

// The undo steps of one page text view: a limit of steps, names for the
// steps that have one, the caret a step puts back, steps the text system
// splits in two undone whole, and the page's own history reached once the
// text has no step left. Owned by the view; main thread only.
class PageUndoSteps {
public:
    // A page keeps this many steps of undo; older ones are out of reach.
    static constexpr int levels = 100;

    explicit PageUndoSteps(PageTextView& view)
        : m_view(view) {}

    bool canUndo() const;
    void undo();
    void redo();
    // Drops every step of undo and redo (a reload is no step of the user's).
    void clear();
    // True while the change signal reports an undo or redo: typing rules
    // leave what undo put back as it is.
    bool echo() const { return m_echo; }
    bool undoing() const { return m_undoing; }
    // The range the running undo or redo changed.
    const std::optional<std::pair<int, int>>& undone() const { return m_undone; }
    // The name of the step Undo would take now, when one was given.
    void setActionName(const QString& name);
    QString actionName() const;
    // Undoing the step just written puts the caret at `caret`.
    void keepCaret(int caret);
    // Whatever the text system writes after the step just written is
    // undone with it (until the events queued now have run).
    void joinWhatFollows();

    // A step of something the text holds (a table's rows) taken into the
    // text's history, where it takes its turn with typing, under `name`.
    void record(std::unique_ptr<QAbstractUndoItem> step, const QString& name);

    // From the view: a step was added; a change came in while undoing.
    void stepAdded();
    void noteUndone(int location, int length, int delta);

private:
    void afterUndo();
    void keepFocusInPage();

    PageTextView& m_view;
    QHash<int, QString> m_names; // by the storage's undo count after the step
    // Undo counts at which a step goes on into the one above it: the text
    // system writes the emptied line's format as a step of its own.
    QSet<int> m_joins;
    int m_joinPending = -1;
    bool m_undoing = false;
    bool m_echo = false;
    std::optional<std::pair<int, int>> m_undone;
    std::optional<int> m_caret;
    // The carets that undoing a step puts back, by the storage's undo count
    // at the step's end.
    QHash<int, int> m_carets;
    int m_floor = 0; // steps at or below this count are out of reach
};

} // namespace corbelia
