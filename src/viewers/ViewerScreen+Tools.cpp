#include "viewers/ViewerScreen.h"

#include "canvas/ChromeServices.h"
#include "interface/Buttons.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "library/Library.h"
#include "pages/MenuAnchor.h"
#include "platform/PreviewKind.h"
#include "sketch/FileSketch.h"
#include "viewers/FileEdit.h"
#include "viewers/OpenWith.h"
#include "viewers/VideoPiP.h"
#include "viewers/Viewer.h"
#include "viewers/ViewerServices.h"

#include <QFileInfo>
#include <QLayout>

// The tool pill at the trailing end of the header: the plan made from the
// screen's state, turned into buttons, and what each button does.

namespace corbelia {

using ViewerTools::Look;
using ViewerTools::Tool;

bool ViewerScreen::editedFileGone() const
{
    if (!m_edit || !m_edit->editing()) return false;
    const std::optional<QString> path = url();
    return !path || !QFileInfo::exists(*path);
}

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
    s.tucked = m_trail ? m_trailFit.tucked : m_headerFit.tucked;
    s.sketchable = m_sketch && sketchable();
    if (m_sketch) {
        s.sketchActive = m_sketch->active();
        s.hasAnnotations = m_sketch->hasAnnotations();
        s.drawingsSaving = m_sketch->save().kind == SaveState::Kind::saving;
    }
    s.canSaveIntoFile = FileSketch::canSaveIntoFile(m_node);
    // Editing is offered where the viewer has an editor for what it shows.
    const FileEdit::EditMode mode = FileEdit::editMode(m_node);
    bool shownEditable = false;
    switch (mode) {
    case FileEdit::EditMode::text:
        shownEditable = m_route == Route::text || m_route == Route::editor || m_route == Route::spreadsheet;
        break;
    case FileEdit::EditMode::word:
        shownEditable = m_route == Route::document || m_route == Route::editor;
        break;
    case FileEdit::EditMode::none:
        break;
    }
    s.editKind = m_edit && path && shownEditable ? static_cast<int>(mode) : 2;
    s.tooLarge = FileEdit::isTooLarge(m_node);
    s.hasDraft = FileEdit::hasDraft(m_node.id);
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
    s.hasReferences = static_cast<bool>(ChromeServices::shared().browseReferences);
    return s;
}

QWidget* ViewerScreen::toolButton(Tool tool) const
{
    for (const auto& [which, button] : m_toolButtons)
        if (which == tool) return button;
    return nullptr;
}

QWidget* ViewerScreen::makeTool(const ViewerTools::Button& b)
{
    QPointer<ViewerScreen> self(this);
    const Tool tool = b.tool;
    auto run = [self, tool] {
        if (self) self->runTool(tool);
    };
    QWidget* made = nullptr;
    switch (b.look) {
    case Look::text:
        made = new GlassTextButton(b.title, b.symbol, !b.enabled, b.active, run);
        break;
    case Look::accent:
        made = new GlassAccentButton(b.title, !b.enabled, 35.2, run);
        break;
    case Look::icon:
    case Look::pip: {
        auto* icon = new GlassIconButton(b.symbol.value_or(QString()), b.title, 36, 32, 13.6, b.active, b.shortcut,
                                         TooltipSide::bottom, run);
        if (b.look == Look::pip) {
            // It comes and goes with the video: it dims and brightens.
            icon->setDimGlide(0.22);
            m_pipButton = icon;
        }
        made = icon;
        break;
    }
    case Look::other: {
        QPointer<GlassPill> pill(m_tools);
        made = ChromeServices::shared().browseReferences([pill] { return pill ? menuAnchor(pill) : QRectF(); });
        break;
    }
    }
    if (!made) return nullptr;
    made->setObjectName(QStringLiteral("tool-") + QString::number(static_cast<int>(b.tool)));
    return made;
}

void ViewerScreen::syncTools()
{
    if (!m_header || !m_tools) return;
    const ViewerTools::State state = toolState();
    m_narrow = state.narrow;
    std::vector<ViewerTools::Button> plan = ViewerTools::plan(state);
    // The More button is pressed while its menu is open.
    for (ViewerTools::Button& b : plan)
        if (b.tool == Tool::more) b.active = MenuCenter::shared().isOpen(moreMenuID());
    auto sameShape = [&] {
        if (plan.size() != m_toolPlan.size()) return false;
        for (size_t i = 0; i < plan.size(); ++i) {
            const ViewerTools::Button& a = plan[i];
            const ViewerTools::Button& b = m_toolPlan[i];
            if (a.tool != b.tool || a.look != b.look) return false;
            // Symbol buttons change their glyph and words in place.
            const bool icon = a.look == Look::icon || a.look == Look::pip;
            if (!icon && (a.title != b.title || a.symbol != b.symbol)) return false;
        }
        return true;
    };
    if (!sameShape()) {
        // A pill keeps the buttons it was given: a new set gets a new pill.
        auto* pill = new GlassPill(false, false, m_header);
        GlassPill* old = m_tools;
        m_tools = pill;
        m_toolButtons.clear();
        m_pipButton = nullptr;
        for (const ViewerTools::Button& b : plan)
            if (QWidget* button = makeTool(b)) {
                pill->addItem(button);
                m_toolButtons.emplace_back(b.tool, button);
            }
        // A page embed's pill ends with the card's own open buttons.
        if (pageEmbed() && m_embedBar->controls)
            for (QWidget* control : m_embedBar->controls(pill)) pill->addItem(control);
        delete m_header->layout()->replaceWidget(old, pill);
        // One of its buttons may be running the click that led here.
        old->hide();
        old->deleteLater();
    }
    for (size_t i = 0; i < plan.size(); ++i) {
        const ViewerTools::Button& b = plan[i];
        QWidget* button = toolButton(b.tool);
        if (!button) continue;
        button->setEnabled(b.enabled);
        if (auto* glass = qobject_cast<GlassButton*>(button)) glass->setActive(b.active);
        if (auto* icon = qobject_cast<GlassIconButton*>(button);
            icon && (icon->symbol() != b.symbol.value_or(QString()) || icon->accessibleName() != b.title))
            icon->setSymbol(b.symbol.value_or(QString()), b.title);
        if (b.look == Look::text || b.look == Look::accent) {
            button->setToolTip(b.tooltip.value_or(QString()));
            button->setAccessibleDescription(b.tooltip.value_or(QString()));
        }
    }
    m_toolPlan = std::move(plan);
    // A missing file leaves a plain pane without a pill.
    m_tools->setVisible(!(state.missing && m_embedded && !m_pane) && !m_toolPlan.empty());
    m_tools->updateGeometry();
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
        if (editedFileGone()) downloadEdits();
        else download();
        break;
    case Tool::close:
        if (m_edit) m_edit->requestClose();
        else Viewer::shared().close();
        break;
    }
}

void ViewerScreen::toggleSketch()
{
    if (!m_sketch) return;
    m_sketch->toggleActive();
    if (!m_sketch->active()) m_sketch->endTextEditing();
}

void ViewerScreen::beginEditing()
{
    if (!m_edit) return;
    m_edit->beginEditing();
}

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
