/*
 * Keeps the strokes and notes drawn on one item and moves them through undo and redo as snapshots
 * of the whole drawing. Stroke edits go through commit into record, which pushes the present
 * drawing onto m_past and empties m_future. Typing in a note changes m_notes directly and gets its
 * step only when commitNoteEdit compares the notes with the copy beginNoteEdit took. Undo and redo
 * trade snapshots between the two lists and install them with apply. Edits to the marks end in
 * changed, which is told the touched pages, or nothing when any page may differ.
 */
#include "sketch/FileSketch.h"

#include "library/Library.h"
#include "platform/PreviewKind.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace corbelia {

FileSketch& FileSketch::shared()
{
    // Created on first use and never deleted, so it is not destroyed while the process shuts down.
    static FileSketch* sketch = new FileSketch;
    return *sketch;
}

bool FileSketch::canSketch(const Node& node)
{
    const int kind = previewKind(node.title, node.mime);
    return kind == PreviewKind::pdf || kind == PreviewKind::picture;
}

void FileSketch::useLibrary(Library& library)
{
    m_library = &library;
}

void FileSketch::setActive(bool active)
{
    // An unchanged value emits nothing, so a slot that sets the same value again cannot start a
    // loop; the other setters do likewise.
    if (m_active == active) return;
    m_active = active;
    Q_EMIT activeChanged();
}

void FileSketch::toggleActive()
{
    setActive(!m_active);
    if (!m_active) endTextEditing();
}

// A second field replaces the first one's callback without running it, so finishTyping has to come
// first where that text matters.
void FileSketch::setFinishTyping(const QObject* field, std::function<void()> finish)
{
    m_typingField = field;
    m_finishTyping = std::move(finish);
}

void FileSketch::dropFinishTyping(const QObject* field)
{
    if (m_typingField != field) return;
    m_typingField = nullptr;
    m_finishTyping = nullptr;
}

void FileSketch::finishTyping()
{
    if (!m_finishTyping) return;
    // The callback is taken out before it runs: if it leads back here, the nested call finds none
    // and returns, and it may register a new one without destroying the function being run.
    const std::function<void()> finish = std::exchange(m_finishTyping, nullptr);
    m_typingField = nullptr;
    finish();
}

void FileSketch::endTextEditing()
{
    // The note being typed keeps what was typed, without its last line breaks.
    finishTyping();
    setActive(false);
    setTextTool(false);
    setPanel(Panel::tools);
    // A copy is needed, because deleteNote takes the id by reference and resets m_editingNote
    // before it has finished with that id.
    const std::optional<QString> typing = m_editingNote;
    if (typing) {
        const auto found = std::find_if(m_notes.cbegin(), m_notes.cend(),
                                        [&](const SketchNote& note) { return note.id == *typing; });
        if (found != m_notes.cend() && found->isBlank()) deleteNote(*typing);
    }
    commitNoteEdit();
    setEditingNote(std::nullopt);
}

void FileSketch::setKit(const SketchKit& kit)
{
    if (m_kit == kit) return;
    m_kit = kit;
    Q_EMIT kitChanged();
}

void FileSketch::setPanel(Panel panel)
{
    if (m_panel == panel) return;
    m_panel = panel;
    Q_EMIT panelChanged();
}

void FileSketch::setTextTool(bool on)
{
    if (m_textTool == on) return;
    m_textTool = on;
    Q_EMIT textToolChanged();
}

void FileSketch::setEditingNote(std::optional<QString> id)
{
    if (m_editingNote == id) return;
    m_editingNote = std::move(id);
    Q_EMIT editingNoteChanged();
}

void FileSketch::add(const SketchStroke& stroke)
{
    QList<SketchStroke> strokes = m_strokes;
    strokes.append(stroke);
    commit(std::move(strokes), std::nullopt);
}

void FileSketch::add(const QList<SketchStroke>& added)
{
    if (added.isEmpty()) return;
    commit(m_strokes + added, std::nullopt);
}

// An absent list keeps the present marks, while a present but empty list removes them.
void FileSketch::commit(std::optional<QList<SketchStroke>> strokes, std::optional<QList<SketchNote>> notes)
{
    record(strokes ? std::move(*strokes) : m_strokes, notes ? std::move(*notes) : m_notes);
}

void FileSketch::record(QList<SketchStroke> strokes, QList<SketchNote> notes)
{
    // Worked out while the members still hold the old drawing; after the moves below there would
    // be nothing left to compare.
    const std::optional<QSet<int>> pages = touchedPages(m_strokes, m_notes, strokes, notes);
    renewBase();
    m_keepUnread = false;
    m_past.append(Step{m_strokes, m_notes});
    while (m_past.size() > stepsKept) m_past.removeFirst();
    m_future.clear();
    m_strokes = std::move(strokes);
    m_notes = std::move(notes);
    // Once the person draws again, a save into the file can no longer be taken back.
    dropFlattened();
    // New marks are not in the file yet (a running save keeps its state).
    if (m_save.kind != SaveState::Kind::saving) setSave(SaveState::idle());
    Q_EMIT historyChanged();
    changed(pages);
}

void FileSketch::clearDrawing()
{
    // Runs before the emptiness check, as finishing may still change the notes.
    finishTyping();
    if (m_strokes.isEmpty() && m_notes.isEmpty()) return;
    record({}, {});
}

void FileSketch::reset()
{
    m_past.clear();
    m_future.clear();
    m_strokes.clear();
    m_notes.clear();
    // Without its snapshot, a later commitNoteEdit does nothing and cannot bring a step back into
    // the emptied history.
    m_noteBefore.reset();
    setEditingNote(std::nullopt);
    Q_EMIT historyChanged();
    changed();
}

void FileSketch::removeMarks(const QSet<QUuid>& strokes, const QSet<QString>& notes)
{
    const qsizetype before = m_strokes.size() + m_notes.size();
    m_strokes.removeIf([&](const SketchStroke& stroke) { return strokes.contains(stroke.id); });
    m_notes.removeIf([&](const SketchNote& note) { return notes.contains(note.id); });
    if (m_editingNote && notes.contains(*m_editingNote)) setEditingNote(std::nullopt);
    // Marks are only taken out here, so an equal total means none matched, and the undo steps
    // stay.
    if (m_strokes.size() + m_notes.size() == before) return;
    // The steps hold the marks that went into the file: undoing one would
    // bring them back over the file that has them already.
    m_past.clear();
    m_future.clear();
    Q_EMIT historyChanged();
    changed();
}

QString FileSketch::addNote(int page, double x, double y, double size, const QString& color)
{
    SketchNote note;
    note.page = page;
    note.x = x;
    note.y = y;
    note.size = size;
    note.color = color;
    // The note typed so far is finished first: each typing is a step of its own.
    finishTyping();
    renewBase();
    m_keepUnread = false;
    dropFlattened();
    // The snapshot precedes the append, so undoing the finished typing also takes the new note
    // away.
    beginNoteEdit();
    m_notes.append(note);
    setEditingNote(note.id);
    changed(QSet<int>{page});
    return note.id;
}

// Absent values leave their fields alone and an unknown id changes nothing. No undo step is
// recorded here; that is left to commitNoteEdit.
void FileSketch::updateNote(const QString& id, std::optional<QString> text, std::optional<double> x,
                            std::optional<double> y)
{
    for (SketchNote& note : m_notes)
        if (note.id == id) {
            if (text) note.text = *text;
            if (x) note.x = *x;
            if (y) note.y = *y;
            changed(QSet<int>{note.page});
            return;
        }
}

void FileSketch::deleteNote(const QString& id)
{
    if (m_editingNote == id) setEditingNote(std::nullopt);
    // Collected before the removal, since the note's page is gone with it.
    QSet<int> pages;
    for (const SketchNote& note : std::as_const(m_notes))
        if (note.id == id) pages.insert(note.page);
    m_notes.removeIf([&](const SketchNote& note) { return note.id == id; });
    changed(pages);
}

void FileSketch::beginNoteEdit()
{
    // Only the first call of an edit takes the copy, so repeated calls still give one step
    // reaching back to the start.
    if (!m_noteBefore) m_noteBefore = m_notes;
}

void FileSketch::commitNoteEdit()
{
    if (!m_noteBefore) return;
    const QList<SketchNote> before = *std::exchange(m_noteBefore, std::nullopt);
    auto written = [](const QList<SketchNote>& notes) {
        QList<SketchNote> kept;
        for (const SketchNote& note : notes)
            if (!note.isBlank()) kept.append(note);
        return kept;
    };
    // Blank notes are left out on both sides. From [A] to [A, blank] nothing is recorded; from [A]
    // to [A, B] with text in B, the step holds [A].
    const QList<SketchNote> earlier = written(before);
    if (earlier == written(m_notes)) return;
    // The edit itself was shown as it went; only its undo step is new.
    m_past.append(Step{m_strokes, earlier});
    while (m_past.size() > stepsKept) m_past.removeFirst();
    m_future.clear();
    dropFlattened();
    if (m_save.kind != SaveState::Kind::saving) setSave(SaveState::idle());
    Q_EMIT historyChanged();
}

void FileSketch::apply(const Step& step)
{
    const std::optional<QSet<int>> pages = touchedPages(m_strokes, m_notes, step.strokes, step.notes);
    m_strokes = step.strokes;
    m_notes = step.notes;
    // The step may predate the note being typed, and m_editingNote must not name a note that is no
    // longer there.
    if (m_editingNote && std::none_of(m_notes.cbegin(), m_notes.cend(),
                                      [&](const SketchNote& note) { return note.id == *m_editingNote; }))
        setEditingNote(std::nullopt);
    Q_EMIT historyChanged();
    changed(pages);
}

void FileSketch::undo()
{
    finishTyping();
    if (m_past.isEmpty()) return;
    // The newest step is last in m_past and first in m_future. With past [A, B] and C present, one
    // undo gives past [A], present B, future [C]; a second gives present A, future [B, C].
    const Step step = m_past.takeLast();
    m_future.prepend(Step{m_strokes, m_notes});
    apply(step);
}

void FileSketch::redo()
{
    finishTyping();
    if (m_future.isEmpty()) return;
    const Step step = m_future.takeFirst();
    // The present drawing goes back onto m_past before apply overwrites it, so the redo can itself
    // be undone.
    m_past.append(Step{m_strokes, m_notes});
    while (m_past.size() > stepsKept) m_past.removeFirst();
    apply(step);
}

bool FileSketch::undoOrRedo(bool redo)
{
    finishTyping();
    // Both lists must be empty to get past the drawing's own history. After three steps are
    // undone, m_future holds three, so a fourth undo changes nothing and still returns true.
    if (m_past.isEmpty() && m_future.isEmpty()) return redo ? false : undoSaveIntoFile();
    // The parameter hides the method of the same name, hence the explicit this.
    redo ? this->redo() : undo();
    return true;
}

} // namespace corbelia
