#include "viewers/screen/ViewerScreen.h"

#include "viewers/SketchPod.h"

#include "interface/DrawnTabOrder.h"
#include "interface/MenuCenter.h"
#include "interface/Motion.h"
#include "interface/Presence.h"
#include "library/CloudFiles.h"
#include "library/Library.h"
#include "platform/PreviewKind.h"
#include "sketch/FileSketch.h"
#include "viewers/FileEdit.h"
#include "viewers/text/TextFileView.h"
#include "viewers/OpenWith.h"
#include "viewers/screen/ViewerKeys.h"
#include "viewers/pdf/PDFFind.h"
#include "viewers/documents/DocFind.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/pdf/PDFKitView.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/screen/UnsavedDialog.h"
#include "viewers/screen/ViewerPDFPane.h"
#include "viewers/ViewerServices.h"
#include "chrome/CanvasPanes.h"
#include "chrome/ChromeCanvas.h"
#include "viewers/media/VideoPiP.h"
#include "viewers/Viewer.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

namespace corbelia {

double ViewerScreen::topInset(bool embedded, bool pageEmbed)
{
    if (!embedded) return 70.4;
    return pageEmbed ? 63.800000000000004 : 0;
}

bool ViewerScreen::narrow(double width, bool embedded)
{
    return embedded ? width < 572 : width < 902.0000000000001;
}

ViewerScreen::ViewerScreen(Library& library, const Options& options, FileEdit* edit, FileSketch* sketch,
                           QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_node(options.node)
    , m_embedded(options.embedded)
    , m_lightbox(options.lightbox)
    , m_pane(static_cast<bool>(options.paneControls))
    , m_paneControls(options.paneControls)
    , m_paneTitle(options.paneTitle)
    , m_paneInset(options.paneInset)
    , m_embedBar(options.embedBar)
    , m_startPage(options.startPage)
    , m_canvas(options.canvas)
    , m_edit(edit)
    , m_sketch(sketch)
    , m_pdf(std::make_unique<PDFState>())
    , m_doc(std::make_unique<DocFind>())
    , m_docPlace(std::make_shared<DocPlace>())
    , m_video(new VideoSlot(this))
{
    // An item that replaces another shows at once.
    m_instant = Viewer::shared().replacing();
    // The screen holds the viewer's keys where its document takes none of
    // its own: a click gives them back, and Tab does not stop on it.
    setFocusPolicy(Qt::ClickFocus);
    connect(m_video, &VideoSlot::currentChanged, this, &ViewerScreen::syncPictureInPicture);
    connect(&CloudFiles::shared(), &CloudFiles::landedChanged, this, [this] {
        const std::optional<QString> path = url();
        if (m_route == Route::cloud && path && !isDataless(*path)) rebuild();
    });
    m_keys = std::make_unique<ViewerKeys::Entry>(m_node, m_embedded, m_edit, m_sketch, m_pdf.get(), m_doc.get(),
                                                 nullptr, this);
    m_keys->inMain = !m_embedded;
    m_keys->library = &m_library;
    ViewerKeys::shared().add(m_keys.get());
    // The sessions this screen uses write into its library.
    if (m_edit) m_edit->useLibrary(m_library);
    if (m_sketch) m_sketch->useLibrary(m_library);
    if (m_embedded && m_sketch) m_sketch->load(m_node);
    if (m_edit) {
        m_edit->prepareSettings(m_node.id);
        // The editor is rebuilt for every edit mode, reopen and Markdown switch.
        auto rebuildText = [this] {
            const bool word = (m_route == Route::document || m_route == Route::quickLookDocument) &&
                              FileEdit::editMode(m_node) == FileEdit::EditMode::word;
            if (m_route == Route::text || m_route == Route::editor || word) rebuild();
        };
        connect(m_edit, &FileEdit::editingChanged, this, rebuildText);
        connect(m_edit, &FileEdit::sessionChanged, this, rebuildText);
        connect(m_edit, &FileEdit::markdownSourceChanged, this, rebuildText);
        // The editor stands where the reader was: it shows in the reading view's place.
        connect(m_edit, &FileEdit::editorShownChanged, this, [this] {
            if (!m_reading || !m_edit->editorShown()) return;
            // An editor that was not given the keys leaves them in the viewer.
            const bool hadKeys = m_reading->isAncestorOf(QApplication::focusWidget());
            m_reading->hide();
            m_reading->deleteLater();
            m_reading = nullptr;
            if (hadKeys) setFocus(Qt::OtherFocusReason);
        });
    }
    buildContent();
    // A reader hears it by the file's name; named once its content says
    // where it passes the keyboard on, as its element is made then.
    setAccessibleName(m_node.title);
    buildHeader();
    measurePixels();
    layoutParts();
    // A document's paged-or-reflowed choice waits while a divider is dragged.
    if (CanvasPanes* panes = CanvasPanes::current())
        panes->whenResizingChanges(this, [this] { followDocumentWidth(); });
    connect(&m_library, &Library::nodesChanged, this, &ViewerScreen::followFileVersion);
    if (!m_embedded) {
        // Opening another item assigns its page before its node: the request
        // is read once the opening has finished, on the next turn.
        auto later = [this] {
            if (m_requestPending) return;
            m_requestPending = true;
            QTimer::singleShot(0, this, [this] {
                m_requestPending = false;
                followRequest();
            });
        };
        Viewer& viewer = Viewer::shared();
        connect(&viewer, &Viewer::pageChanged, this, later);
        connect(&viewer, &Viewer::asksChanged, this, later);
        connect(&viewer, &Viewer::findChanged, this, later);
        connect(&viewer, &Viewer::ringsPageChanged, this, later);
    }
    // A first save inside the library keeps the original: the header says so.
    connect(&m_library, &Library::revisionChanged, this, [this] {
        // Asked of the database once per change, not on every layout.
        m_header->setKeptOriginal(m_library.hasEditOriginal(m_node.id));
        refitHeader();
    });
}

ViewerScreen::~ViewerScreen()
{
    ViewerKeys::shared().remove(m_keys.get());
    if (m_embedded && m_sketch) m_sketch->close();
    // The PDF view holds the state weakly; it goes first.
    delete m_reading;
    delete m_content;
    m_content = nullptr;
    m_pdfPane = nullptr;
}

void ViewerScreen::retire()
{
    hide();
    ViewerKeys::shared().remove(m_keys.get());
}

std::optional<QString> ViewerScreen::url() const
{
    return m_library.url(m_node);
}

bool ViewerScreen::fileMissing() const
{
    if (m_edit && m_edit->editing()) return false;
    const std::optional<QString> path = url();
    return m_library.linkSync().isMissing(m_node) || !path || !QFileInfo::exists(*path);
}

bool ViewerScreen::sketchable() const
{
    return !(m_edit && m_edit->editing()) && FileSketch::canSketch(m_node);
}

QColor ViewerScreen::ground() const
{
    if (!m_embedded && Viewer::shared().routed() && previewKind(m_node.title, m_node.mime) != PreviewKind::picture)
        return QColor(247, 247, 247);
    return Qt::white;
}

double ViewerScreen::fileVersion() const
{
    const std::optional<QString> path = url();
    if (!path) return 0;
    const QFileInfo info(*path);
    if (!info.exists()) return 0;
    return static_cast<double>(info.lastModified().toMSecsSinceEpoch()) / 1000.0;
}

QString ViewerScreen::moreMenuID() const
{
    return m_embedded ? QStringLiteral("file-more:") + m_node.id : QStringLiteral("file-more");
}

QString ViewerScreen::revealKey(const std::optional<QString>& phrase, int asks)
{
    if (!phrase) return {};
    return *phrase + QLatin1Char('#') + QString::number(asks);
}

void ViewerScreen::buildHeader()
{
    QPointer<ViewerScreen> self(this);
    ViewerHeader::Setup setup;
    setup.node = m_node;
    setup.embedded = m_embedded;
    setup.pageEmbed = pageEmbed();
    if (m_canvas && !m_embedded && !m_lightbox) {
        // Over a canvas the header names the item by its trail of folders.
        // Leaving through the trail asks about unsaved edits first.
        ChromeCanvas* canvas = m_canvas;
        auto leave = [self, canvas](std::optional<QString> folder) {
            if (!self) return;
            if (self->m_edit && self->m_edit->editing()) return self->m_edit->requestClose();
            Viewer::shared().close();
            if (canvas) canvas->show(folder);
        };
        setup.canvas = m_canvas;
        setup.home = [leave] { leave(std::nullopt); };
        setup.back = [self] {
            if (!self) return;
            if (self->m_edit && self->m_edit->editing()) return self->m_edit->requestClose();
            if (askProvider(&ViewerWindow::navigateBack)) return;
            if (self->m_edit) self->m_edit->requestClose();
            else Viewer::shared().close();
        };
        setup.openFolder = [leave](const QString& folder) { leave(folder); };
    }
    setup.tools.run = [self](ViewerTools::Tool tool) {
        if (self) self->runTool(tool);
    };
    // A page embed's pill ends with the card's own open buttons.
    if (pageEmbed()) setup.tools.trailing = m_embedBar->controls;
    // A missing file leaves a plain pane without a pill.
    setup.tools.bareWhenMissing = m_embedded && !m_pane;
    if (m_pane) {
        setup.tools.trailing = m_paneControls;
        setup.paneControls = true;
        setup.paneInset = m_paneInset;
    }
    setup.keptOriginal = m_library.hasEditOriginal(m_node.id);
    m_header = new ViewerHeader(std::move(setup), this);
    if (m_paneTitle) m_header->setPaneTitle(m_paneTitle(m_header));
    connect(m_header, &ViewerHeader::tuckedChanged, this, &ViewerScreen::syncTools);
    connect(m_header, &ViewerHeader::pillMeasured, this, &ViewerScreen::topRowMeasured);
    buildEditControls();
    if (pageEmbed()) {
        // Under a page's embed bar: the card's colours, a name that opens
        // the file beside, and the card's veil behind the bar.
        m_header->styleEmbedBar(*m_embedBar, [this] {
            if (m_embedBar && m_embedBar->openBeside) m_embedBar->openBeside();
        });
        m_veil = new EmbedVeil(m_embedBar->veil, 63.8, this);
        m_veil->show();
    }
    if (m_sketch) {
        connect(m_sketch, &FileSketch::activeChanged, this, &ViewerScreen::syncEdit);
        // The tools go once drawing ends: the keyboard they held goes back
        // to the button that brings them, as the header now shows it.
        // A new pill shows its buttons on the next turn.
        connect(m_sketch, &FileSketch::activeChanged, this, [this] {
            if (m_sketch->active() || !SketchPod::keyboardOnToolbar(this)) return;
            QTimer::singleShot(0, this, [this] {
                if (!m_sketch || m_sketch->active() || !SketchPod::keyboardOnToolbar(this)) return;
                if (QWidget* sketch = m_header->tools().button(ViewerTools::Tool::sketch); sketch && sketch->isVisible())
                    sketch->setFocus(Qt::OtherFocusReason);
            });
        });
        connect(m_sketch, &FileSketch::revisionChanged, this, &ViewerScreen::syncEdit);
        connect(m_sketch, &FileSketch::saveChanged, this, &ViewerScreen::syncEdit);
    }
    // The More button shows itself pressed while its menu is open.
    connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this, &ViewerScreen::syncTools);
    syncEdit();
    syncQuestion();
}

void ViewerScreen::togglePictureInPicture()
{
    if (VideoPiP* video = m_video->current()) video->toggle();
}

void ViewerScreen::syncPictureInPicture()
{
    VideoPiP* video = m_video->current();
    QObject::disconnect(m_pipWatch);
    if (video) m_pipWatch = connect(video, &VideoPiP::changed, this, &ViewerScreen::syncPictureInPicture);
    syncTools();
}

Transition ViewerScreen::openingTransition()
{
    const Animation grow = Animation::timed(0.22 * slowMotion(), curveA());
    Transition transition;
    transition.insertion = {0.92, 0, grow, grow};
    transition.removal = {1.0, 0, Animation::none(), Animation::none()};
    return motionAware(transition);
}

void ViewerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    orderTabs();
    if (m_grown) return;
    m_grown = true;
    // Full-window, an item opened on its own grows out of the place it was
    // opened from; the header stands where it is.
    if (m_embedded || m_lightbox || m_instant || !m_content) return;
    const std::optional<QPointF>& origin = Viewer::shared().origin();
    QPointF anchor(0.5, 0.5);
    if (origin && width() > 0 && height() > 0) anchor = {origin->x() / width(), origin->y() / height()};
    (new Presence(m_content, openingTransition(), anchor))->arrive();
}

bool ViewerScreen::focusNextPrevChild(bool next)
{
    // The header is made after the content, and its crumbs as it lays them
    // out; the content's controls come as it loads.
    orderTabs();
    return QWidget::focusNextPrevChild(next);
}

void ViewerScreen::orderTabs()
{
    QList<QWidget*> stops;
    if (m_header && !m_header->isHidden()) stops += DrawnTabOrder::stopsIn(m_header);
    // The save dialog holds the keyboard by itself while it shows.
    for (QWidget* stop : DrawnTabOrder::stopsIn(this))
        if (!(m_header && m_header->isAncestorOf(stop)) && !(m_dialog && m_dialog->isAncestorOf(stop)))
            stops.append(stop);
    DrawnTabOrder::chain(stops);
}

void ViewerScreen::layoutParts()
{
    const QRect area = rect();
    const double inset = topInset(m_embedded, pageEmbed());
    if (m_veil) {
        m_veil->setGeometry(0, 0, area.width(), m_veil->height());
        m_veil->raise();
    }
    if (m_header) {
        const int height = pageEmbed() ? 57 : m_embedded ? 58 : static_cast<int>(inset);
        m_header->setGeometry(0, 0, area.width(), height);
        m_header->raise();
        refitHeader();
    }
    if (m_content) {
        // Full-window the header floats over the content; in a pane it sits
        // above it. Under a page's embed bar it floats as full-window.
        // Content that does not lay itself out around a floating header
        // starts below its room.
        const bool pane = m_embedded && !pageEmbed();
        const bool room = !pane && ViewerRoutes::topRoomGround(m_route, ground()).has_value();
        const bool above = pane || room;
        int top = pane && m_header ? m_header->height() : room ? static_cast<int>(std::lround(inset)) : 0;
        if (m_banner) {
            // Under a floating header the note comes below the header's room
            // and the content, which keeps that room itself, moves down by the note.
            const int noteTop = above ? top : static_cast<int>(std::lround(inset));
            m_banner->setGeometry(0, noteTop, area.width(), m_banner->sizeHint().height());
            m_banner->raise();
            top += m_banner->height();
        }
        m_content->setGeometry(0, top, area.width(), area.height() - top);
        if (m_reading) {
            m_reading->setGeometry(m_content->geometry());
            m_content->stackUnder(m_reading);
        }
    }
    if (m_dialog && m_dialog->isVisible()) m_dialog->raise();
    if (m_pdfPane) {
        m_pdfPane->placeFoot(area);
        m_pdfPane->syncLayers();
    }
}

void ViewerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Narrow screens draw Sketch and Edit as icons.
    if (const bool now = narrow(width(), m_embedded); now != m_narrow) {
        m_narrow = now;
        syncTools();
    }
    followDocumentWidth();
    layoutParts();
}

void ViewerScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ground());
    // The room kept above the content takes the content's own ground.
    if (!m_content || m_content->y() <= 0 || (m_embedded && !pageEmbed())) return;
    if (const std::optional<QColor> room = ViewerRoutes::topRoomGround(m_route, ground()); room && *room != ground())
        painter.fillRect(QRect(0, 0, width(), m_content->y()), *room);
}

void ViewerScreen::keyPressEvent(QKeyEvent* event)
{
    // Keys sent to the screen itself act on it as the routing's would.
    if (ViewerKeys::shared().keyFor(*m_keys, event)) return;
    QWidget::keyPressEvent(event);
}

} // namespace corbelia
