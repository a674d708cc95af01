/*
 * Holds the state of an editing session and moves it from opening to close. The open editor plugs
 * in functions for serializing, discarding, keeping a draft and telling whether it has changes;
 * ending the session puts harmless defaults back. Closing or quitting with changes raises a
 * question, and the answer saves, discards or keeps editing before the waiting action goes on. Two
 * counters mark new openings and new editor sessions, which lets late save results be recognised.
 * Settings for reading and typing are reset when another file comes up.
 */
#include "viewers/FileEdit.h"

#include "interface/Toasts.h"
#include "library/Library.h"
#include "platform/PlatformWords.h"
#include "platform/PreviewKind.h"
#include "platform/UndoManager.h"
#include "viewers/Viewer.h"
#include "viewers/ViewerServices.h"

#include <QApplication>
#include <QFileInfo>
#include <QScrollArea>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <sys/stat.h>

namespace corbelia {

std::function<void(bool)> FileEdit::replyToTermination;
std::function<void()> FileEdit::cancelLibrarySwitch;
// Can be replaced, as the quit check only needs a yes or no. Without a current key router no
// session counts as showing.
std::function<bool(const FileEdit&)> FileEdit::isShowing = [](const FileEdit& edit) {
    return ViewerKeyRouter::current() && ViewerKeyRouter::current()->showsEdit(&edit);
};

FileEdit& FileEdit::shared()
{
    // Allocated once and not deleted, so the shared session stays usable through static teardown.
    static FileEdit* edit = new FileEdit;
    return *edit;
}

void FileEdit::useLibrary(Library& library)
{
    m_library = &library;
}

FileEdit::~FileEdit()
{
    // The QObject part is still alive here, so this pointer compares equal to the one in the list.
    live().removeAll(QPointer<FileEdit>(this));
}

QList<QPointer<FileEdit>>& FileEdit::live()
{
    static QList<QPointer<FileEdit>> sessions;
    return sessions;
}

FileEdit::Serialized FileEdit::defaultSerialize()
{
    // Throwing matters: empty bytes returned here could be written over the file, whereas
    // saveEdits turns the exception into a failure.
    throw Library::SaveError(QStringLiteral("The file is still opening."));
}

// This flag drives the signal and the status text. Decisions on saving and closing ask the
// editor's isDirty() function instead.
void FileEdit::setDirty(bool dirty)
{
    if (m_dirty == dirty) return;
    m_dirty = dirty;
    Q_EMIT dirtyChanged();
}

void FileEdit::setSave(const SaveState& state)
{
    if (m_save == state) return;
    m_save = state;
    Q_EMIT saveChanged();
}

void FileEdit::setBase(std::optional<double> base)
{
    if (m_base == base) return;
    m_base = base;
    Q_EMIT baseChanged();
}

void FileEdit::setEditorShown(bool shown)
{
    if (m_editorShown == shown) return;
    m_editorShown = shown;
    Q_EMIT editorShownChanged();
}

void FileEdit::setConfirm(const std::optional<Confirm>& question)
{
    if (m_confirm == question) return;
    m_confirm = question;
    Q_EMIT confirmChanged();
}

void FileEdit::setTextSize(double size)
{
    if (m_textSize == size) return;
    m_textSize = size;
    Q_EMIT textSizeChanged();
}

void FileEdit::setWraps(bool wraps)
{
    if (m_wraps == wraps) return;
    m_wraps = wraps;
    Q_EMIT wrapsChanged();
}

// Most hooks get a do-nothing function rather than null, so isDirty() and the others can be called
// with no editor open. A null serializeAway makes saveEdits use the direct path.
void FileEdit::restoreDefaults()
{
    serialize = defaultSerialize;
    serializeAway = nullptr;
    markSaved = [](const QString&) {};
    discard = [] {};
    isDirty = [] { return false; };
    keepDraft = [] {};
    editorView = [] { return static_cast<QWidget*>(nullptr); };
}

void FileEdit::beginEditing()
{
    setSave(SaveState::idle());
    setDirty(false);
    setBase(std::nullopt);
    setEditorShown(false);
    leftSpot.reset();
    m_reopenKeys = true;
    m_reopenCaret.reset();
    const bool was = m_editing;
    m_editing = true;
    // Makes a save still running from an earlier opening stale, so its result cannot set this
    // one's base or state.
    ++m_opening;
    if (!live().contains(QPointer<FileEdit>(this))) live().append(QPointer<FileEdit>(this));
    // Connected once per process, since willTerminate covers all live sessions, and only when an
    // application object exists to connect to.
    static bool observing = false;
    if (!observing && QCoreApplication::instance()) {
        observing = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { willTerminate(); });
    }
    if (!was) Q_EMIT editingChanged();
}

void FileEdit::end()
{
    // Ending with the quit question still open means the quit was not granted. finish() and
    // answer() clear the question first, so a granted quit is not called off here.
    if (m_confirm == Confirm::quit) cancelQuit();
    // The editor's own function: it may reach back into the session.
    const std::function<void()> keep = keepDraft;
    if (keep) keep();
    const bool was = m_editing;
    m_editing = false;
    setDirty(false);
    setConfirm(std::nullopt);
    m_waitingChoice.reset();
    afterClose = nullptr;
    // A save still running now finds another count and settles the draft just kept instead of
    // touching a closed session.
    ++m_opening;
    // Must follow the keepDraft call above, which needs the editor's own function.
    restoreDefaults();
    live().removeAll(QPointer<FileEdit>(this));
    if (was) Q_EMIT editingChanged();
}

void FileEdit::finishEditing()
{
    if (isDirty()) setConfirm(Confirm::done);
    else end();
}

void FileEdit::requestClose()
{
    if (m_editing && isDirty()) {
        // The session stays open and afterClose stays set until the question is answered.
        setConfirm(Confirm::close);
        return;
    }
    end();
    closeOwnViewer();
}

void FileEdit::closeOwnViewer()
{
    // A pane's session closes only its pane: the shared viewer is the shared
    // session's alone.
    if (this == &shared()) Viewer::shared().dismiss();
    else if (closesViewer) closesViewer();
}

void FileEdit::keepEditing()
{
    if (m_confirm == Confirm::quit) cancelQuit();
    setConfirm(std::nullopt);
    afterClose = nullptr;
    m_waitingChoice.reset();
}

// Either side may be waiting on the same question, a library switch or the application's quit, so
// both are told no.
void FileEdit::cancelQuit()
{
    if (cancelLibrarySwitch) cancelLibrarySwitch();
    if (replyToTermination) replyToTermination(false);
}

void FileEdit::answer(bool save, const Node& node)
{
    Q_EMIT answered();
    // The outcome of the running save is not known yet. The choice is parked and settleQuestion
    // replays it when that save ends.
    if (m_save.kind == SaveState::Kind::saving) {
        m_waitingChoice = save;
        return;
    }
    const std::optional<Confirm> question = m_confirm;
    if (save) {
        // Keeps settleQuestion from finishing the question itself, so the callback below alone
        // decides what follows.
        m_answering = true;
        QPointer<FileEdit> self(this);
        saveEdits(node, false, [self, question](bool saved) {
            if (!self) return;
            self->m_answering = false;
            // The question was withdrawn or replaced while the save ran, so this answer no longer
            // applies to anything.
            if (!self->m_confirm || self->m_confirm != question) return;
            if (saved) {
                self->finish(*question);
                return;
            }
            // After a failed or refused save the question goes but the session stays open, with
            // its edits and the reason still in view, and a waiting quit is called off.
            self->setConfirm(std::nullopt);
            self->afterClose = nullptr;
            if (question == Confirm::quit) cancelQuit();
        });
        return;
    }
    const std::function<void()> doDiscard = discard;
    // Comes before end(), which calls the editor's keepDraft once more and then drops both
    // functions.
    if (doDiscard) doDiscard();
    // Taken out first because end() clears afterClose. The question is cleared before end() as
    // well, or a quit about to be granted would be cancelled there.
    std::function<void()> then = std::move(afterClose);
    afterClose = nullptr;
    setConfirm(std::nullopt);
    m_waitingChoice.reset();
    end();
    if (!question) return;
    if (*question == Confirm::quit) {
        if (replyToTermination) replyToTermination(true);
    } else if (*question == Confirm::close) {
        if (then) then();
        else closeOwnViewer();
    }
}

// Used when nothing is left unsaved. It follows the same order as the discard path: take the
// follow-up, clear the question, end, and only then let the quit or close go on.
void FileEdit::finish(Confirm question)
{
    std::function<void()> then = std::move(afterClose);
    afterClose = nullptr;
    setConfirm(std::nullopt);
    m_waitingChoice.reset();
    end();
    switch (question) {
    case Confirm::quit:
        if (replyToTermination) replyToTermination(true);
        break;
    case Confirm::close:
        if (then) then();
        else closeOwnViewer();
        break;
    case Confirm::done: break;
    }
}

QString FileEdit::statusText() const
{
    switch (m_save.kind) {
    // Typing after a save leaves the kind at saved but sets m_dirty, so the text goes back to
    // Unsaved.
    case SaveState::Kind::idle: return m_dirty ? QStringLiteral("Unsaved") : QStringLiteral("Editing");
    case SaveState::Kind::saved: return m_dirty ? QStringLiteral("Unsaved") : QStringLiteral("Saved");
    case SaveState::Kind::saving: return QStringLiteral("Saving…");
    case SaveState::Kind::conflict:
    case SaveState::Kind::error: return QStringLiteral("Not saved");
    }
    return QString();
}

// Starts the editor over from the file while the session goes on. Where the keyboard focus and
// caret were is noted first, because the discard and reset that follow may take the old widget
// away.
void FileEdit::reopen(bool keepingCaret)
{
    if (!keepingCaret) {
        m_reopenKeys = true;
        m_reopenCaret.reset();
    } else if (QWidget* view = editorView ? editorView() : nullptr) {
        QWidget* focus = QApplication::focusWidget();
        QWidget* scroller = view;
        // The search starts at the view itself, so an editor that is its own scroll area stops
        // there; a plain widget inside one finds the enclosing area.
        for (QWidget* up = view; up; up = up->parentWidget())
            if (qobject_cast<QAbstractScrollArea*>(up)) {
                scroller = up;
                break;
            }
        // Focus on the view, its scroll area or a widget inside that area counts as typing here.
        // Focus elsewhere, such as in a search field, is not to be taken away.
        m_reopenKeys = focus && (focus == view || scroller->isAncestorOf(focus) || focus == scroller);
        m_reopenCaret.reset();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(view)) m_reopenCaret = plain->textCursor().position();
        else if (auto* rich = qobject_cast<QTextEdit*>(view)) m_reopenCaret = rich->textCursor().position();
    } else {
        m_reopenKeys = false;
        m_reopenCaret.reset();
    }
    const std::function<void()> doDiscard = discard;
    if (doDiscard) doDiscard();
    setDirty(false);
    setSave(SaveState::idle());
    setBase(std::nullopt);
    setEditorShown(false);
    ++m_session;
    // A save begun before the reopen must not hand its time to the fresh editor as a base.
    ++m_opening;
    Q_EMIT sessionChanged();
}

// Good for one use: the values go back to taking the keyboard with no caret, so a later opening
// does not inherit an old position.
FileEdit::Reopen FileEdit::takeReopen()
{
    Reopen taken{m_reopenKeys, m_reopenCaret};
    m_reopenKeys = true;
    m_reopenCaret.reset();
    return taken;
}

void FileEdit::toggleMarkdownSource()
{
    // Switching takes the current editor down, so it is refused while there are changes.
    if (!m_editing || isDirty()) return;
    const std::function<void()> keep = keepDraft;
    if (keep) keep();
    setEditorShown(false);
    m_markdownSource = !m_markdownSource;
    Q_EMIT markdownSourceChanged();
    setSave(SaveState::idle());
}

void FileEdit::setMarkdownSource(bool source)
{
    if (m_markdownSource == source) return;
    m_markdownSource = source;
    Q_EMIT markdownSourceChanged();
}

void FileEdit::setEditorTop(double top)
{
    m_editorTop = top;
}

void FileEdit::prepareSettings(const QString& id)
{
    // Coming back to the same file keeps its size, wrapping and scroll places; only a different id
    // resets them.
    if (settingsFor == id) return;
    settingsFor = id;
    if (m_markdownSource) {
        m_markdownSource = false;
        Q_EMIT markdownSourceChanged();
    }
    setTextSize(13);
    setWraps(true);
    readingSpot = [] { return std::optional<Spot>(); };
    previewTop = 0;
    leftSpot.reset();
    rowArrival.reset();
    pageArrival.reset();
    leftRow = nullptr;
}

// Seconds with a fraction: 1700000000 s and 250000000 ns give 1700000000.25. A double this large
// resolves only about a quarter of a microsecond, so compare within sameTime. A file that cannot
// be read gives 0.
double FileEdit::modificationTime(const QString& url)
{
    // stat follows a symbolic link, which is what a link's edits write to.
    struct stat facts {};
    if (::stat(QFile::encodeName(url).constData(), &facts) != 0) return 0;
    return double(facts.st_mtim.tv_sec) + double(facts.st_mtim.tv_nsec) / 1e9;
}

QString FileEdit::missingMessage(const QString& url)
{
    return missingFileMessage(url);
}

FileEdit::EditMode FileEdit::editMode(const Node& node)
{
    const int preview = previewKind(node.title, node.mime);
    if (preview == PreviewKind::markdown || preview == PreviewKind::text) return EditMode::text;
    if (preview == PreviewKind::docx) return EditMode::word;
    // Tables kept as plain text are recognised by MIME type, since the preview kinds checked above
    // do not cover them.
    const QString mime = previewMimeType(node.title, node.mime);
    if (mime == QLatin1String("text/csv") || mime == QLatin1String("text/tab-separated-values")) return EditMode::text;
    return EditMode::none;
}

bool FileEdit::isTooLarge(const Node& node)
{
    // An unknown size does not block editing, and a file exactly at the limit is still allowed.
    if (!node.byteSize) return false;
    return *node.byteSize > (editMode(node) == EditMode::word ? wordLimit : textLimit);
}

std::optional<MenuEntry> FileEdit::finderVersionItem(Library& library, const Node& node)
{
    if (node.kind != NodeKind::file || !library.hasEditOriginal(node.id)) return std::nullopt;
    MenuItem item;
    item.id = QStringLiteral("finder-version");
    item.icon = QStringLiteral("arrow.uturn.backward");
    item.title = platformWords(QStringLiteral("Use Finder’s Version"));
    // The menu can outlive the library, so the action holds a guarded pointer and the id rather
    // than the node.
    item.action = [lib = QPointer<Library>(&library), id = node.id] {
        if (lib) useFinderVersion(*lib, id);
    };
    return MenuEntry::makeItem(std::move(item));
}

void FileEdit::useFinderVersion(Library& library, const QString& id)
{
    if (!library.restoreFinderVersion(id)) return;
    Toasts::shared().show(
        platformWords(QStringLiteral("Back to Finder’s version")), std::nullopt, QStringLiteral("arrow.uturn.backward"),
        Toasts::Action{QStringLiteral("Undo"), [lib = QPointer<Library>(&library)] {
                           if (!lib) return;
                           UndoManager& undo = lib->undo();
                           // The toast may be clicked after other changes. Undo goes ahead only if
                           // the restore is still the next step, or it would take back something
                           // unrelated.
                           if (undo.canUndo() &&
                               undo.undoActionName() == platformWords(QStringLiteral("Use Finder’s Version")))
                               undo.undo();
                       }});
}

} // namespace corbelia
