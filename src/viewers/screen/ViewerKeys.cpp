/*
 * Decides which viewer gets a key press or takes the keyboard after a click. Viewers register as
 * entries in one list, oldest first, and a single pointer marks the focused one; an event monitor
 * runs while the list has entries. A left click moves that pointer by hit-testing the entries'
 * frames. A key goes to a viewer whose save question is open, else to the focused one, and is then
 * read either as an answer or as a viewer shortcut. Handlers return true when the key is used up
 * and false to let it travel on. Adding and removing entries must happen on the main thread.
 */
#include "viewers/screen/ViewerKeys.h"

#include "chrome/CanvasPanes.h"
#include "chrome/CanvasSurfaces.h"
#include "interface/EventMonitor.h"
#include "interface/FindBarChrome.h"
#include "interface/MenuCenter.h"
#include "interface/WindowServices.h"
#include "library/Library.h"
#include "library/LinkSync.h"
#include "pages/tools/PageSuggest.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Notifications.h"
#include "platform/PreviewKind.h"
#include "platform/UndoManager.h"
#include "sketch/FileSketch.h"
#include "sketch/SketchPageView.h"
#include "viewers/documents/DocFind.h"
#include "viewers/FileEdit.h"
#include "viewers/pictures/ImageFileView.h"
#include "viewers/pdf/PDFFind.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/documents/SheetPick.h"
#include "viewers/text/TextFind.h"
#include "viewers/Viewer.h"
#include "viewers/screen/ViewerScreen.h"
#include "viewers/screen/ViewerShows.h"
#include "viewers/ViewerServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

namespace corbelia {

namespace {

// The keypad flag is left out on purpose: Qt sets it for keypad keys, and with it the keypad's
// Enter would not compare equal to no modifiers.
constexpr Qt::KeyboardModifiers modifierKeys =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

Qt::KeyboardModifiers modifiersOf(const QKeyEvent* event)
{
    return event->modifiers() & modifierKeys;
}

// The letter of a key whatever the modifiers, lower-cased; none for keys
// that are not letters or digits.
QChar letterOf(const QKeyEvent* event)
{
    // Read from the key code, since with Control held the event's text can be a control character.
    // For the S key the offset from A is 18, which gives 's'.
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return QChar(u'a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return QChar(u'0' + (key - Qt::Key_0));
    return {};
}

// Read-only views count here too, unlike in isEditableText. A null widget gives false in both, as
// qobject_cast passes null through.
bool isTextView(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget);
}

bool isEditableText(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    return false;
}

// The focus usually sits on a child of the bar, so the widget and its parents are all tried.
bool inFindBar(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (qobject_cast<const FindBarChrome*>(w)) return true;
    return false;
}

// A one-line field, or the page editor's notes field: where Escape only
// leaves the field.
bool isFieldEditor(const QWidget* widget)
{
    // Only the property lookup needs the null test; the cast copes with null itself.
    return qobject_cast<const QLineEdit*>(widget) || (widget && widget->property("notesField").toBool());
}

// The viewer key focus as the canvas asks for it.
class CanvasViewerKeys final : public ViewerKeyFocus {
public:
    bool viewerHasKeys() override { return ViewerKeys::shared().hasFocus(); }
    void releaseKeys() override { ViewerKeys::shared().releaseFocus(); }
};

} // namespace

ViewerKeys::Entry::Entry(Node node, bool embedded, FileEdit* edit, FileSketch* sketch, PDFState* pdf, DocFind* doc,
                         SheetPick* cells, QWidget* screen)
    : node(std::move(node))
    , embedded(embedded)
    , edit(edit)
    , sketch(sketch)
    , pdf(pdf)
    , doc(doc)
    , cells(cells)
    , screen(screen)
{
}

QRectF ViewerKeys::Entry::frame() const
{
    // The empty rectangle stands for "not on screen"; callers take a frame no more than 1 wide or
    // high as not measured.
    if (!screen || !screen->isVisible() || !screen->window()) return {};
    return WindowServices::windowFrame(screen);
}

ViewerKeys& ViewerKeys::shared()
{
    // The second static makes the registration run once, on the first call and after the router is
    // built, so the providers point at objects that live until the program's statics are
    // destroyed.
    static ViewerKeys keys;
    // No viewer can hold the keys before the router is made.
    static const bool provided = [] {
        static CanvasViewerKeys canvas;
        Provided<ViewerKeyFocus>::set(&canvas);
        Provided<ViewerKeyRouter>::set(&keys);
        return true;
    }();
    (void)provided;
    return keys;
}

void ViewerKeys::releaseFocus()
{
    setFocused(nullptr);
}

ViewerKeys::~ViewerKeys()
{
    if (m_monitor) m_monitor->remove();
}

void ViewerKeys::add(Entry* entry)
{
    CORBELIA_ASSERT_MAIN();
    // Adding an entry twice must not move it in the list or take the keyboard again, since the
    // order decides who is newest.
    if (m_entries.contains(entry)) return;
    m_entries.append(entry);
    // The newest full-window viewer takes the keyboard; pane and page
    // viewers take it by a click or when focused on purpose.
    if (!entry->embedded) setFocused(entry);
    // The flag keeps this to one observer however often viewers come and go; without the
    // environment variable the verbs are not listened for.
    if (!m_verb && qEnvironmentVariableIsSet("CORBELIA_DRIVER")) {
        m_verb = true;
        Notifications::shared().observe(QStringLiteral("app.corbelia.test-driver-verb"), QCoreApplication::instance(),
                                        [](const QVariant& words) { shared().driverVerb(words.toStringList()); });
    }
    if (!m_monitor)
        m_monitor = new EventMonitor({QEvent::KeyPress, QEvent::MouseButtonPress}, [this](QEvent* event) {
            if (event->type() == QEvent::KeyPress) return handleKey(static_cast<QKeyEvent*>(event));
            // A click only moves the viewer focus. Returning false leaves it to the widget it was
            // meant for.
            handleClick(static_cast<QMouseEvent*>(event));
            return false;
        });
}

void ViewerKeys::remove(Entry* entry)
{
    CORBELIA_ASSERT_MAIN();
    m_entries.removeAll(entry);
    if (m_focused == entry) {
        // Cleared first, so that the pointer cannot outlive the entry. The newest remaining
        // full-window viewer inherits the keys, a pane does not: with full A, pane B and full C in
        // the list, removing C hands them to A.
        m_focused = nullptr;
        for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
            if (!(*it)->embedded) {
                m_focused = *it;
                break;
            }
    }
    // The monitor goes with the last entry, and the null pointer lets the next add make a new one.
    if (m_entries.isEmpty() && m_monitor) {
        m_monitor->remove();
        m_monitor = nullptr;
    }
}

bool ViewerKeys::focusesSketch(const FileSketch* sketch) const
{
    return m_focused && m_focused->sketch == sketch;
}

bool ViewerKeys::showsEdit(const FileEdit* edit) const
{
    // Several entries can share an edit session, so the search goes on past one that is hidden or
    // not laid out.
    for (const Entry* entry : m_entries)
        if (entry->edit == edit && live(entry)) {
            const QRectF frame = entry->frame();
            if (frame.width() > 1 && frame.height() > 1) return true;
        }
    return false;
}

// With no full-window viewer left, the viewers let go of the keys but the widget focus is not
// touched.
void ViewerKeys::focusFullWindow()
{
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        if (!(*it)->embedded) return giveFocus(*it);
    setFocused(nullptr);
}

FileEdit* ViewerKeys::paneEdit(const QString& nodeID) const
{
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        const Entry* entry = *it;
        // Entries in the main area are passed over even when they show the same file, and so are
        // panes that are not being edited. The newest match wins.
        if (entry->embedded && !entry->inMain && entry->node.id == nodeID && entry->edit && entry->edit->editing())
            return entry->edit;
    }
    return nullptr;
}

void ViewerKeys::focus(const FileEdit* edit)
{
    // An edit that belongs to no entry changes nothing; the present focus stays.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        if ((*it)->edit == edit) return giveFocus(*it);
}

void ViewerKeys::toggleSketch()
{
    if (m_focused && m_focused->sketch) m_focused->sketch->toggleActive();
}

bool ViewerKeys::undoSketch(bool redo)
{
    // False means that no drawing step was taken. That is also the answer while the file is being
    // edited or a note is typed, so an undo meant for the text does not remove a stroke.
    if (!m_focused || !m_focused->sketch || !FileSketch::canSketch(m_focused->node)) return false;
    if (m_focused->edit && m_focused->edit->editing()) return false;
    FileSketch& sketch = *m_focused->sketch;
    if (sketch.editingNote()) return false;
    return sketch.undoOrRedo(redo);
}

// Moves the viewers' own key focus only. Widget focus is separate and follows in giveFocus, which
// suits moves made by code; after a click it is left to the clicked widget.
void ViewerKeys::setFocused(Entry* entry)
{
    m_focused = entry;
}

void ViewerKeys::giveFocus(Entry* entry)
{
    setFocused(entry);
    // Moved there on purpose: the widgets' keyboard focus follows.
    if (entry->screen && entry->screen->isVisible()) entry->screen->setFocus(Qt::OtherFocusReason);
}

bool ViewerKeys::live(const Entry* entry) const
{
    // An entry in the main area is live only while the panes show that area.
    if (!entry->inMain) return true;
    return askProvider(&CanvasPanes::mainShown, true);
}

bool ViewerKeys::blocked() const
{
    // An open menu or an overlay sits above the viewers, so neither clicks nor keys reach them
    // meanwhile.
    return MenuCenter::shared().current().has_value() || askProvider(&ViewerWindow::overlayShown);
}

void ViewerKeys::handleClick(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || blocked()) return;
    QWidget* window = QApplication::activeWindow();
    // Clicks while a popup or tool window is active leave the focus alone.
    if (!window || window->windowType() == Qt::Popup || window->windowType() == Qt::Tool) return;
    const QPointF at = window->mapFromGlobal(event->globalPosition());
    // A pick in the slash-command or mention list belongs to the page typing.
    if (PageSuggest::shared().contains(at.toPoint(), window)) return;
    bool unmeasured = false;
    // Walked from the newest back, so where frames overlap the later viewer gets the click.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        Entry* entry = *it;
        if (!live(entry)) continue;
        const QRectF frame = entry->frame();
        if (frame.width() <= 1 || frame.height() <= 1) {
            // A hidden entry lands here too, because its frame is empty. While there is such an
            // entry, a click outside the other viewers keeps the focus instead of clearing it.
            unmeasured = true;
            continue;
        }
        if (entry->screen && entry->screen->window() == window && frame.contains(at)) return setFocused(entry);
    }
    // A viewer not laid out yet may be the one under the click.
    if (!unmeasured) setFocused(nullptr);
}

bool ViewerKeys::handleKey(QKeyEvent* event)
{
    // The tests run from the widest to the narrowest: a modal dialog, a key meant for another
    // window, no live viewer, an inactive window, then an open menu. Each hands the key on without
    // changing any state.
    if (QApplication::activeModalWidget()) return false;
    if (!WindowServices::isMainWindowKey(event)) return false;
    // A question waiting for its answer takes the keys, wherever the focus is.
    Entry* entry = nullptr;
    // There is no break, so with several open questions the newest entry's is the one answered.
    for (Entry* candidate : m_entries)
        if (live(candidate) && candidate->edit && candidate->edit->confirm()) entry = candidate;
    const bool asking = entry != nullptr;
    if (!entry) entry = m_focused;
    if (!entry || !live(entry)) return false;
    QWidget* window = entry->screen ? entry->screen->window() : nullptr;
    if (!window || (window != QApplication::activeWindow() && !WindowServices::keyWindowOverride())) return false;
    if (window->windowType() == Qt::Tool || blocked()) return false;
    // The focus moves only now, after the other tests, so a key that is turned away does not
    // change which viewer has the keyboard.
    if (asking && m_focused != entry) setFocused(entry);
    return keyFor(*entry, event);
}

bool ViewerKeys::keyFor(Entry& entry, QKeyEvent* event)
{
    if (entry.edit && entry.edit->confirm()) return questionKey(entry, event);
    return viewerKey(entry, event);
}

// Return, Enter or Control+S answers yes, Control with Backspace or Delete answers no, and Escape
// goes back to editing. Other keys are swallowed, apart from those that work the question's
// buttons or the application itself.
bool ViewerKeys::questionKey(Entry& entry, QKeyEvent* event)
{
    FileEdit& edit = *entry.edit;
    const Qt::KeyboardModifiers mods = modifiersOf(event);
    const int key = event->key();
    const QChar letter = letterOf(event);
    if (mods == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        edit.answer(true, entry.node);
        return true;
    }
    if (mods == Qt::ControlModifier && letter == u's') {
        edit.answer(true, entry.node);
        return true;
    }
    if (mods == Qt::ControlModifier && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        edit.answer(false, entry.node);
        return true;
    }
    if (key == Qt::Key_Escape) {
        edit.keepEditing();
        return true;
    }
    // Qt reports Shift+Tab as Key_Backtab with Shift still set, so both keys and both modifier
    // states are accepted. Tab and Space are then swallowed only if a text view has the focus,
    // where they would be typed; elsewhere they go on to the buttons.
    const bool tab = (mods == Qt::NoModifier || mods == Qt::ShiftModifier) && (key == Qt::Key_Tab || key == Qt::Key_Backtab);
    const bool space = mods == Qt::NoModifier && key == Qt::Key_Space;
    // The question's buttons take the focus and are pressed this way.
    if (tab || space) return isTextView(QApplication::focusWidget());
    // Quitting, hiding and minimising still work.
    if (mods == Qt::ControlModifier && (letter == u'q' || letter == u'h' || letter == u'm')) return false;
    // Nothing types into the content behind the question.
    return true;
}

// The order is the rule here. Saving and finding come first, so they work while a note is typed;
// then the note takes what is left; copying, zooming and the drawings' keys follow; Escape comes
// last and undoes one layer at a time. Moving a block past the note or text-field tests changes
// who receives plain typing.
bool ViewerKeys::viewerKey(Entry& entry, QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = modifiersOf(event);
    const int key = event->key();
    const QChar letter = letterOf(event);
    // Qt's ControlModifier is the Command key on macOS. The match is exact, so Control+Shift+F
    // does not open a find bar.
    const bool command = mods == Qt::ControlModifier && !letter.isNull();
    // Masking Shift out lets one test cover both directions of a search: Control+G steps by 1 and
    // Control+Shift+G by -1.
    const bool commandOrShift = (mods & ~Qt::ShiftModifier) == Qt::ControlModifier;
    const bool editing = entry.edit && entry.edit->editing();
    const int kind = previewKind(entry.node.title, entry.node.mime);
    FileSketch* sketch = entry.sketch;
    const bool drawable = FileSketch::canSketch(entry.node);

    // Outside editing, marks are written into the file if its kind allows it; during editing the
    // edit is saved instead. If neither applies, the key falls through to the tests below.
    if (command && letter == u's') {
        if (drawable && sketch && FileSketch::canSaveIntoFile(entry.node) && sketch->hasAnnotations() && !editing) {
            sketch->saveIntoFile(entry.node, false);
            return true;
        }
        if (editing) {
            entry.edit->startSave(entry.node, false);
            return true;
        }
    }
    const bool pdf = !editing && kind == PreviewKind::pdf && entry.pdf;
    if (pdf) {
        PDFFind& find = entry.pdf->find();
        if (command && letter == u'f') {
            find.open();
            return true;
        }
        // Stepping needs an open bar; with it closed the key is not used here.
        if (find.isOpen() && commandOrShift && letter == u'g') {
            find.step(mods & Qt::ShiftModifier ? -1 : 1);
            return true;
        }
    }
    // The PDF kind is excluded so that a file answers to one finder only, even if its entry
    // carries both.
    const bool document = !editing && kind != PreviewKind::pdf && entry.doc && entry.doc->hasEngine();
    if (document) {
        if (command && letter == u'f') {
            entry.doc->open();
            return true;
        }
        if (entry.doc->isOpen() && commandOrShift && letter == u'g') {
            entry.doc->step(mods & Qt::ShiftModifier ? -1 : 1);
            return true;
        }
    }
    if (!editing && (kind == PreviewKind::markdown || kind == PreviewKind::text))
        if (TextFind* find = TextFind::finder(entry.edit)) {
            if (command && letter == u'f') {
                find->open();
                return true;
            }
            if (find->isOpen() && commandOrShift && letter == u'g') {
                find->step(mods & Qt::ShiftModifier ? -1 : 1);
                return true;
            }
            // For text files Escape closes the find bar before the note is considered. For PDFs
            // and documents the note being typed comes first and their bars close further down.
            if (find->isOpen() && key == Qt::Key_Escape) {
                find->close();
                return true;
            }
        }
    // The note being typed gets every other key.
    if (sketch && sketch->editingNote()) return false;
    if (pdf && key == Qt::Key_Escape && entry.pdf->find().isOpen()) {
        entry.pdf->find().close();
        return true;
    }
    if (document && key == Qt::Key_Escape && entry.doc->isOpen()) {
        entry.doc->close();
        return true;
    }
    QWidget* focus = QApplication::focusWidget();
    const bool editable = isEditableText(focus);
    // While an editable text has the focus, plain characters belong to it, so zooming and the
    // drawings' keys are held back. A read-only text does not hold them back.
    bool skip = editable;
    if (command && letter == u'c') {
        if (editable) return false; // the text view copies
        if (!editing) {
            // Without a library there is no address for the file, and a picture is then not copied
            // here.
            const std::optional<QString> url =
                entry.library ? entry.library->url(entry.node) : std::optional<QString>();
            if (kind == PreviewKind::picture && url) {
                ImageFileView::copyPicture(*url);
                return true;
            }
            // With no cells picked the key is not used up and goes on down.
            if (entry.cells && entry.cells->copyPicked()) return true;
        }
    }
    // Zoom: Shift may be held (the plus sign sits on a shifted key), the
    // other modifiers not.
    if (entry.zoom.step && !editing && !skip && !(mods & (Qt::AltModifier | Qt::MetaModifier))) {
        const QString text = event->text();
        // The key code and the typed text are both tried, as layouts place these signs on
        // different keys. Shift with the equals key may arrive as Key_Plus or as the text "+", and
        // both give 1. The value 2 marks a key that is not for zooming.
        const int step = key == Qt::Key_Plus || key == Qt::Key_Equal || text == u"+" || text == u"=" ? 1
                         : key == Qt::Key_Minus || text == u"-"                                        ? -1
                         : key == Qt::Key_0 || text == u"0"                                            ? 0
                                                                                                       : 2;
        if (step != 2) {
            // Called through a copy, so that the function stays alive if the call replaces or
            // drops the one held by the entry.
            const std::function<void(int)> zoom = entry.zoom.step;
            zoom(step);
            return true;
        }
    }
    // The drawings' own keys; Escape reaches them even from a text field.
    if (drawable && sketch && !editing && (!skip || key == Qt::Key_Escape) && sketch->handleKey(event)) return true;
    // From here on the key is Escape. It leaves a text field first, then ends editing, and only
    // after that closes a full-window viewer, so one press does not do two of these.
    if (key != Qt::Key_Escape) return false;
    if (isFieldEditor(focus)) {
        // Left unused, so that the find bar can deal with its own Escape.
        if (inFindBar(focus)) return false;
        // Escape leaves the field: the keys go back to the page view.
        if (pdf && entry.pdf->view()) entry.pdf->view()->setFocus(Qt::ShortcutFocusReason);
        else focus->clearFocus();
        return true;
    }
    if (editing) {
        entry.edit->finishEditing();
        return true;
    }
    // A pane does not close on Escape; the key travels on to whatever holds the pane.
    if (entry.embedded) return false;
    // Closing is a request to the edit session. An entry with no session, or with one other than
    // the shared one, has the viewer closed directly below.
    if (entry.edit) entry.edit->requestClose();
    // A session of its own closes only what it was given to close.
    if (entry.edit != &FileEdit::shared()) Viewer::shared().close();
    return true;
}

void ViewerKeys::driverVerb(const QStringList& words)
{
    // The words start with "viewer" and the verb, then its arguments, as in "viewer tool eraser".
    // Without a focused viewer, or with an unknown verb, nothing happens.
    if (words.size() < 2 || words.front() != u"viewer" || !m_focused) return;
    Entry& entry = *m_focused;
    const QString& verb = words[1];
    if (verb == u"edit") {
        if (entry.edit && FileEdit::editMode(entry.node) != FileEdit::EditMode::none) entry.edit->beginEditing();
    } else if (verb == u"find") {
        if (entry.pdf) entry.pdf->find().open();
    } else if (verb == u"page") {
        // The page the PDF shows, counted from 1.
        if (entry.pdf) log(QStringLiteral("TestDriver viewer page: ") + QString::number(entry.pdf->page()));
    } else if (verb == u"shows") {
        // Whether the file shows yet, or its failure panel does.
        const auto* screen = qobject_cast<const ViewerScreen*>(entry.screen.data());
        log(QStringLiteral("TestDriver viewer shows: ") + viewerShows(screen ? screen->content() : nullptr, entry.pdf));
    } else if (verb == u"item") {
        // Which item the focused viewer holds, so that a script can tell
        // the file it opened from one left up before.
        log(QStringLiteral("TestDriver viewer item: ") + entry.node.id);
    } else if (verb == u"save") {
        if (entry.sketch) entry.sketch->saveIntoFile(entry.node, false);
    } else if (verb == u"sketch") {
        // As the tool pill's Sketch and Done do.
        if (entry.sketch && FileSketch::canSketch(entry.node)) entry.sketch->toggleActive();
    } else if (verb == u"relocate" && words.size() >= 3) {
        // A path with spaces arrives as several words: "/a/My" and "File.txt" are joined back into
        // "/a/My File.txt".
        const QString path = words.mid(2).join(u' ');
        if (entry.library && entry.library->linkSync().relink(entry.node.id, path))
            Viewer::putBackIfFound(*entry.library, entry.node.id);
    } else if (verb == u"tool" && words.size() >= 3) {
        if (!entry.sketch) return;
        // A name that is no pen's picks the plain pen.
        SketchKit kit = entry.sketch->kit();
        kit.select(words[2] == u"eraser" ? SketchKit::Tool::eraser()
                                         : SketchKit::Tool::of(Ink::penID(words[2]).value_or(Ink::PenID::pen)));
        // The tool was changed on a copy of the kit, so it takes effect only once the kit is
        // handed back.
        entry.sketch->setKit(kit);
    } else if (verb == u"cursor" && words.size() >= 4) {
        bool xRead = false;
        bool yRead = false;
        const double x = words[2].toDouble(&xRead);
        const double y = words[3].toDouble(&yRead);
        if (xRead && yRead) cursorProbe(x, y);
    } else if (verb == u"marks") {
        const FileSketch* sketch = entry.sketch;
        // Without a sketch the line still appears, with zero counts and "-" for the status;
        // without a library nothing is logged.
        const std::optional<QString> status = sketch ? sketch->statusText() : std::nullopt;
        if (!entry.library) return;
        const UndoManager& undo = entry.library->undo();
        log(QStringLiteral("viewer marks: on %1, strokes %2, notes %3, undo %4, redo %5, status %6 (library undo %7 "
                           "%8, redo %9)")
                .arg(sketch && sketch->active() ? 1 : 0)
                .arg(sketch ? sketch->strokes().size() : 0)
                .arg(sketch ? sketch->notes().size() : 0)
                .arg(sketch && !sketch->past().isEmpty() ? 1 : 0)
                .arg(sketch && !sketch->future().isEmpty() ? 1 : 0)
                .arg(status.value_or(QStringLiteral("-")))
                .arg(undo.canUndo() ? 1 : 0)
                .arg(undo.undoActionName())
                .arg(undo.canRedo() ? 1 : 0));
    }
}

void ViewerKeys::cursorProbe(double x, double y)
{
    QWidget* window = nullptr;
    // The width test passes over small windows such as palettes; the first visible one wider than
    // 400 is probed, and x and y are read in its coordinates.
    for (QWidget* candidate : QApplication::topLevelWidgets())
        if (candidate->isVisible() && candidate->width() > 400) {
            window = candidate;
            break;
        }
    if (!window) return;
    const QPoint at(qRound(x), qRound(y));
    QList<SketchPageView*> here;
    for (SketchPageView* page : window->findChildren<SketchPageView*>()) {
        if (!page->isVisible()) continue;
        // Only the part not clipped by a scroll area counts. A page placed at y -300 whose visible
        // part starts at its own y 300 is tested from the window's y 0.
        const QRect seen = page->visibleRegion().boundingRect();
        if (seen.isEmpty()) continue;
        if (QRect(page->mapTo(window, seen.topLeft()), seen.size()).contains(at)) here.append(page);
    }
    // The pages under the point set the pointer as a move there would.
    Qt::CursorShape shape = Qt::ArrowCursor;
    int ringWidth = 0;
    for (SketchPageView* page : std::as_const(here)) {
        // The cursor is recomputed before it is read, since no real pointer move has come. If
        // several pages lie under the point, the last one decides the shape.
        page->updateCursor(page->mapFrom(window, QPointF(at)));
        const QCursor cursor = page->cursor();
        shape = cursor.shape();
        // Plain shapes carry no pixmap and give a width of 0; a drawn cursor gives the size of its
        // image.
        ringWidth = cursor.pixmap().width();
    }
    const QString cursorName = shape == Qt::ArrowCursor   ? QStringLiteral("arrow")
                               : shape == Qt::IBeamCursor ? QStringLiteral("ibeam")
                                                          : QStringLiteral("ring %1").arg(ringWidth);
    const QWidget* hit = window->childAt(at);
    QString hitName = QStringLiteral("nil");
    if (hit) {
        hitName = QString::fromLatin1(hit->metaObject()->className());
        // Drops the namespace: "corbelia::SketchPageView" becomes "SketchPageView". With no colon
        // lastIndexOf gives -1, so the cut starts at 0 and keeps the whole name.
        hitName = hitName.mid(hitName.lastIndexOf(u':') + 1);
    }
    log(QStringLiteral("viewer cursor %1 %2: %3 (ink pages here %4, hit %5)")
            .arg(x, 0, 'f', 0)
            .arg(y, 0, 'f', 0)
            .arg(cursorName)
            .arg(here.size())
            .arg(hitName));
}

} // namespace corbelia
