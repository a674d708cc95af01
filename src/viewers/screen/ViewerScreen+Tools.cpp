/*
 * Collects the screen's state for the header's tools and carries out the tool that is pressed.
 * State goes out through syncTools, which has toolState read the sessions, route, file and video
 * afresh; presses come back through runTool, which passes them to the edit session, the sketch,
 * the video or the viewer. Edit and sketch sessions may be absent, so their calls are guarded.
 * Beginning to edit a Word document takes a detour, as the reading view is first asked for its
 * place.
 */
#include "viewers/screen/ViewerScreen.h"

#include "chrome/ChromeServices.h"
#include "interface/MenuCenter.h"
#include "library/Library.h"
#include "platform/PreviewKind.h"
#include "sketch/FileSketch.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/FileEdit.h"
#include "viewers/OpenWith.h"
#include "viewers/media/VideoPiP.h"
#include "viewers/Viewer.h"
#include "viewers/screen/ViewerToolPill.h"

#include <QFileInfo>
#include <QTimer>

// What the tool pill at the trailing end of the header is told of the
// screen's state, and what each of its buttons does.

namespace corbelia {

using ViewerTools::Tool;

// Covers the time of editing alone. fileMissing answers false during editing, so the two are never
// true together.
bool ViewerScreen::editedFileGone() const
{
    if (!m_edit || !m_edit->editing()) return false;
    const std::optional<QString> path = url();
    return !path || !QFileInfo::exists(*path);
}

// Needs a header, which syncTools checks before calling. Where a session or video is absent, its
// fields keep the defaults of State.
ViewerTools::State ViewerScreen::toolState() const
{
    ViewerTools::State s;
    const bool editing = m_edit && m_edit->editing();
    const std::optional<QString> path = url();
    const int kind = previewKind(m_node.title, m_node.mime);
    s.missing = fileMissing();
    s.narrow = narrow(width(), m_embedded);
    s.editing = editing;
    s.embedded = m_embedded;
    s.lightbox = m_lightbox;
    s.tucked = m_header->tucked();
    s.sketchable = m_sketch && sketchable();
    if (m_sketch) {
        s.sketchActive = m_sketch->active();
        s.hasAnnotations = m_sketch->hasAnnotations();
        s.drawingsSaving = m_sketch->save().kind == SaveState::Kind::saving;
    }
    s.canSaveIntoFile = FileSketch::canSaveIntoFile(m_node);
    // Editing is offered where the viewer has an editor for what it shows.
    const FileEdit::EditMode mode = FileEdit::editMode(m_node);
    // The mode tells what the file allows, the route what is on screen; both must agree. A text
    // file shown through a route not listed here is not offered for editing.
    bool shownEditable = false;
    switch (mode) {
    case FileEdit::EditMode::text:
        shownEditable = m_route == Route::text || m_route == Route::editor || m_route == Route::spreadsheet;
        break;
    case FileEdit::EditMode::word:
        shownEditable = m_route == Route::document || m_route == Route::quickLookDocument || m_route == Route::editor;
        break;
    case FileEdit::EditMode::none:
        break;
    }
    // The mode is passed as a plain number, and 2 is sent when the session, the path or a fitting
    // route is lacking. Reordering EditMode would therefore change what the tools are told.
    s.editKind = m_edit && path && shownEditable ? static_cast<int>(mode) : 2;
    s.tooLarge = FileEdit::isTooLarge(m_node);
    s.hasDraft = FileEdit::hasDraft(m_library, m_node.id);
    s.markdown = kind == PreviewKind::markdown;
    if (m_edit) {
        s.markdownSource = m_edit->markdownSource();
        s.dirty = m_edit->dirty();
        s.saving = m_edit->save().kind == SaveState::Kind::saving;
    }
    s.asking = m_asking;
    s.editedFileGone = editedFileGone();
    s.video = kind == PreviewKind::video;
    if (VideoPiP* video = m_video->current()) {
        s.pipActive = video->active();
        s.pipAvailable = video->possible();
    }
    if (path)
        if (const std::optional<OpenWith::App> app = OpenWith::defaultApp(*path)) s.defaultApp = app->name;
    s.hasReferences = ReferencesButton::current() != nullptr;
    return s;
}

// The reference points into the header's tools, so a header must exist and the result should not
// be kept beyond it.
const std::vector<ViewerTools::Button>& ViewerScreen::tools() const
{
    return m_header->tools().plan();
}

GlassIconButton* ViewerScreen::pictureInPictureButton() const
{
    return m_header ? m_header->tools().pictureInPictureButton() : nullptr;
}

void ViewerScreen::syncTools()
{
    if (!m_header) return;
    const ViewerTools::State state = toolState();
    // resizeEvent compares against this value and syncs again when the limit is crossed: an embed
    // going from 600 to 580 does not, one going on to 571 does.
    m_narrow = state.narrow;
    m_header->tools().sync(state, MenuCenter::shared().isOpen(moreMenuID()));
}

void ViewerScreen::runTool(Tool tool)
{
    switch (tool) {
    case Tool::sketch:
        toggleSketch();
        break;
    case Tool::saveDrawings:
        saveDrawings(false);
        break;
    case Tool::edit:
        beginEditing();
        break;
    case Tool::markdownSwitch:
        if (m_edit) m_edit->toggleMarkdownSource();
        break;
    case Tool::done:
        if (m_edit) m_edit->finishEditing();
        break;
    case Tool::save:
        saveEdits(false);
        break;
    case Tool::pictureInPicture:
        togglePictureInPicture();
        break;
    case Tool::references:
        break;
    case Tool::more:
        showMoreMenu();
        break;
    case Tool::openIn:
        openInApp();
        break;
    case Tool::download:
        // With the edited file gone there is nothing at its path to hand over, so the edits are
        // downloaded instead.
        if (editedFileGone()) downloadEdits();
        else download();
        break;
    case Tool::close:
        // An edit session handles the closing itself, so that unsaved edits can be asked about
        // first.
        if (m_edit) m_edit->requestClose();
        else Viewer::shared().close();
        break;
    }
}

void ViewerScreen::toggleSketch()
{
    // Leaving drawing mode ends the typing of a note too.
    if (m_sketch) m_sketch->toggleActive();
}

void ViewerScreen::beginEditing()
{
    if (!m_edit) return;
    if (FileEdit::editMode(m_node) != FileEdit::EditMode::word) return m_edit->beginEditing();
    // A Word document opens its editor where it was being read. The view
    // may answer late or never (still loading): after 0.3 s editing begins
    // at the top; whichever comes first acts, once.
    auto begun = std::make_shared<bool>(false);
    QPointer<ViewerScreen> self(this);
    // Both the reading view and the timer get a copy of this function, and the shared flag is
    // common to them. If the place arrives after 120 ms, editing begins there and the timer finds
    // the flag set at 300 ms.
    auto begin = [self, begun](std::optional<double> place) {
        if (*begun || !self || !self->m_edit) return;
        *begun = true;
        // The place is stored before editing begins, because the change to editing can rebuild the
        // content, and the new editor should find it waiting.
        self->m_docPlace->pending = place;
        self->m_edit->beginEditing();
    };
    m_docPlace->reading(begin);
    QTimer::singleShot(300, this, [begin] { begin(std::nullopt); });
}

// The tool pill passes force as false, here and for drawings. Without a session nothing is saved.
void ViewerScreen::saveEdits(bool force)
{
    if (m_edit) m_edit->startSave(m_node, force);
}

void ViewerScreen::saveDrawings(bool force)
{
    if (m_sketch) m_sketch->saveIntoFile(m_node, force);
}

void ViewerScreen::openTheirDrawings()
{
    if (m_sketch) m_sketch->useFileVersion(m_node);
}

void ViewerScreen::downloadWithDrawings()
{
    if (m_sketch) m_sketch->downloadWithDrawings(m_node);
}

} // namespace corbelia
