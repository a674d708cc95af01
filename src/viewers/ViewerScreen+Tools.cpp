#include "viewers/ViewerScreen.h"

#include "canvas/ChromeServices.h"
#include "interface/Buttons.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/Presence.h"
#include "library/Library.h"
#include "pages/MenuAnchor.h"
#include "platform/PreviewKind.h"
#include "sketch/FileSketch.h"
#include "viewers/DocumentView.h"
#include "viewers/FileEdit.h"
#include "viewers/OpenWith.h"
#include "viewers/VideoPiP.h"
#include "viewers/Viewer.h"
#include "viewers/ViewerServices.h"

#include <QFileInfo>
#include <QLayout>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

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
        shownEditable = m_route == Route::document || m_route == Route::quickLookDocument || m_route == Route::editor;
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
    // Drawings, editing and the file coming or going move the pill; other
    // changes (a narrow window, a menu) rebuild it at once.
    const std::array<bool, 3> flags{state.sketchable && (state.sketchActive || state.hasAnnotations), state.editing,
                                    state.missing};
    Animation motion = Animation::none();
    if (m_toolFlags && (*m_toolFlags)[2] != flags[2]) motion = toolAnimation(!flags[2]);
    else if (m_toolFlags && (*m_toolFlags)[1] != flags[1]) motion = toolAnimation(flags[1]);
    else if (m_toolFlags && (*m_toolFlags)[0] != flags[0]) motion = toolAnimation(flags[0]);
    m_toolFlags = flags;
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
        if (motion.animates() && old->isVisible()) playPillChange(old, motion);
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

Animation ViewerScreen::toolAnimation(bool on)
{
    if (reduceMotion()) return Animation::none();
    return Animation::timed((on ? 0.22 : 0.15) * slowMotion(), curveA());
}

void ViewerScreen::playPillChange(GlassPill* old, const Animation& motion)
{
    GlassPill* pill = m_tools;
    // The buttons the old pill did not have fade in where they land.
    QSet<QString> before;
    for (QWidget* button : old->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (button->objectName().startsWith(u"tool-")) before.insert(button->objectName());
    Transition fade;
    fade.insertion.fade = motion;
    fade.removal.fade = motion;
    for (const auto& [tool, button] : m_toolButtons)
        if (!before.contains(button->objectName())) (new Presence(button, fade, QPointF(0.5, 0.5)))->arrive();
    // The glass stretches or shrinks from the old width to the new one.
    const int from = old->width();
    const int to = pill->sizeHint().width();
    if (from <= 0 || from == to) return;
    auto* glide = new QVariantAnimation(pill);
    glide->setStartValue(from);
    glide->setEndValue(to);
    glide->setDuration(int(std::lround(motion.seconds * 1000)));
    glide->setEasingCurve(motion.curve);
    pill->setFixedWidth(from);
    connect(glide, &QVariantAnimation::valueChanged, pill, [pill](const QVariant& width) {
        pill->setFixedWidth(width.toInt());
    });
    connect(glide, &QVariantAnimation::finished, pill, [pill] {
        // Settled: the pill takes the width its buttons ask for again.
        pill->setMinimumWidth(0);
        pill->setMaximumWidth(QWIDGETSIZE_MAX);
        pill->updateGeometry();
    });
    glide->start(QAbstractAnimation::DeleteWhenStopped);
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
    auto begin = [self, begun](std::optional<double> place) {
        if (*begun || !self || !self->m_edit) return;
        *begun = true;
        self->m_docPlace->pending = place;
        self->m_edit->beginEditing();
    };
    m_docPlace->reading(begin);
    QTimer::singleShot(300, this, [begin] { begin(std::nullopt); });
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
