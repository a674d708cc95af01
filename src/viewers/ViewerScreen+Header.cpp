/*
 * Builds the viewer's header, fits it to the width it has, and fills the viewer's context menu and
 * More menu. A header has one of two forms, a glyph with name and details or a trail with a glass
 * pill of facts, and each form has its own refit. A refit writes measured widths into
 * m_headerRoom, asks ViewerHeaderFit what fits, then shows, hides or shortens the parts. When the
 * answer changes whether the tools are tucked, the refit ends in syncTools(), and the More menu
 * reads the same flag. Pixel sizes are read on a worker thread and come back through another
 * refit.
 */
#include "viewers/ViewerScreen.h"

#include "interface/FileGlyphView.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/ShowInFiles.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "platform/ByteSize.h"
#include "platform/PlatformWords.h"
#include "platform/PreviewKind.h"
#include "sketch/FileSketch.h"
#include "viewers/DocFind.h"
#include "viewers/DocThumbnail.h"
#include "viewers/DocumentView.h"
#include "viewers/FileEdit.h"
#include "viewers/ImageFileView.h"
#include "viewers/ImageStore.h"
#include "viewers/OpenWith.h"
#include "viewers/PDFKitView.h"
#include "viewers/PDFPagesView.h"
#include "viewers/PDFState.h"
#include "viewers/PictureDetails.h"
#include "viewers/SlideColumn.h"
#include "viewers/Viewer.h"
#include "viewers/ViewerServices.h"
#include "viewers/ViewerToolPill.h"
#include "canvas/CanvasModel.h"
#include "pages/MenuAnchor.h"
#include "pages/ScreenTrail.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <cmath>

namespace corbelia {

namespace {

// An omitted checked value stays unset, which is not the same as false: Fit width and Sketch pass
// a bool to show a state, while plain commands such as Copy pass nothing.
MenuEntry row(const QString& icon, const QString& title, std::function<void()> action,
              std::optional<QString> hint = std::nullopt, std::optional<bool> checked = std::nullopt)
{
    MenuItem item;
    item.id = freshMenuID();
    item.icon = icon;
    item.title = title;
    item.hint = std::move(hint);
    item.checked = checked;
    item.action = std::move(action);
    return MenuEntry::makeItem(std::move(item));
}

// Adds nothing to an empty list or after another separator, so callers can close or open optional
// groups without checking what came before. It can still leave a separator at the end, so a caller
// that closes groups with it must add an entry afterwards.
void separate(std::vector<MenuEntry>& entries)
{
    if (!entries.empty() && entries.back().kind != MenuEntry::Kind::separator)
        entries.push_back(MenuEntry::separator(freshMenuID()));
}

// Documents whose text can be copied from the viewer.
bool hasCopyableText(const QString& url)
{
    static const QStringList kinds{QStringLiteral("docx"), QStringLiteral("rtf"), QStringLiteral("odt"),
                                   QStringLiteral("odp"), QStringLiteral("pptx")};
    // Only the last suffix counts and case does not matter: "Report.DOCX" gives "docx" and
    // matches, "notes.docx.zip" gives "zip" and does not.
    return kinds.contains(QFileInfo(url).suffix().toLower());
}

// The label starts explicitly hidden, so it takes no room in its layout and isHidden() stays true
// until a refit or a status change shows it.
QLabel* detailLabel(const QString& style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(interFont(13.200000000000001, 400));
    label->setStyleSheet(style);
    label->hide();
    return label;
}

void editedHereHint(QLabel* mark)
{
    const QString hint = platformWords(
        QStringLiteral("Edits made in Corbelia stay in Corbelia. To go back to the file in Finder, choose Use Finder’s "
                       "Version in ⋯."));
    mark->setToolTip(hint);
    // The same words go to assistive technology, which would otherwise get only the short "Edited
    // here".
    mark->setAccessibleDescription(hint);
}

} // namespace

// The extension comes from the title, not from the path on disk. "plan.pdf" with a known size
// gives "PDF · " and the size; without a size it gives "PDF". With neither, the result is empty,
// which the refits take as a reason to hide the label.
QString ViewerScreen::facts(const Node& node)
{
    QStringList parts;
    const QString extension = QFileInfo(node.title).suffix().toUpper();
    if (!extension.isEmpty()) parts << extension;
    if (node.byteSize) parts << formatByteSize(*node.byteSize);
    return parts.join(QStringLiteral(" · "));
}

// Falls back to the node this screen holds when the library has none under its ID.
QString ViewerScreen::facts() const
{
    // The library's current copy knows the size after an edit.
    return facts(Library::shared().node(m_node.id).value_or(m_node));
}

// Adds the pixel dimensions only for an embedded picture without a pane, once measurePixels() has
// delivered a usable size. Until then it returns the plain facts, so the header can be fitted at
// any time and grows when the size arrives.
QString ViewerScreen::factsWithPixels() const
{
    const QString plain = facts();
    const std::optional<QString> path = url();
    if (!m_embedded || m_pane || !m_pixels || m_pixels->width() <= 0 || !path) return plain;
    const QString pixels = PictureFacts::dimensions(*path, *m_pixels);
    return plain.isEmpty() ? pixels : plain + QStringLiteral(" · ") + pixels;
}

void ViewerScreen::measurePixels()
{
    // The ticket rises before the early return below, so even a call that measures nothing cancels
    // one still running. If call 1 is still reading when call 2 starts, its result arrives with
    // ticket 1 against a current 2 and is dropped.
    const int ticket = ++m_pixelsTicket;
    const std::optional<QString> path = url();
    // Only pictures embedded in a page show their pixels in the header.
    if (!m_embedded || m_pane || previewKind(m_node.title, m_node.mime) != PreviewKind::picture || !path) return;
    QPointer<ViewerScreen> self(this);
    // The read runs off the interface thread, and priority -1 lets waiting jobs of the default
    // priority 0 go first. The worker gets its own copy of the path and only passes self along
    // without using it.
    QThreadPool::globalInstance()->start(
        [self, ticket, file = *path] {
            const std::optional<QSizeF> size = ImageStore::pixelSize(file);
            // The application is the context object because the screen may be gone by now. The
            // queued call runs on the interface thread, where self can be tested and used.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, ticket, size] {
                    // A failed read leaves m_pixels as it was and causes no refit.
                    if (!self || self->m_pixelsTicket != ticket || !size) return;
                    self->m_pixels = size;
                    self->refitHeader();
                    // The longer facts take their width now, not on the next turn.
                    if (self->m_header && self->m_header->layout()) self->m_header->layout()->activate();
                },
                Qt::QueuedConnection);
        },
        -1);
}

// Creates the widgets in the order they appear, and refitHeader() depends on it: everything that
// belongs to the name and details must come before the stretch at the end.
void ViewerScreen::buildNameAndDetails(QHBoxLayout* row)
{
    const QString mime = previewMimeType(m_node.title, m_node.mime);
    const bool small = m_embedded;
    auto* glyph = new FileGlyphView(mime, m_node.title, small ? 17.6 : 18.7, QColor(0x6E, 0x6E, 0x73), false, m_header);
    glyph->setFixedSize(small ? 22 : 31, small ? 22 : 31);
    m_glyph = glyph;
    row->addWidget(m_glyph, 0, Qt::AlignVCenter);
    m_title = new QLabel(displayTitle(m_node.title), m_header);
    m_title->setFont(interFont(14.3, 500));
    m_title->setStyleSheet(QStringLiteral("color: #1C1C1E;"));
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    // An explicit minimum lets the layout make the label narrower than its text. The same 26 is
    // the floor for the shortened name in refitHeader().
    m_title->setMinimumWidth(26);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    m_details = new QLabel(m_header);
    m_details->setFont(interFont(13.2, 400));
    m_details->setStyleSheet(QStringLiteral("color: #6E6E73; padding-left: 4px;"));
    row->addWidget(m_details, 0, Qt::AlignVCenter);
    // Files whose edits stay in the library say so beside their facts.
    m_editedHere = detailLabel(QStringLiteral("color: #6E6E73; padding-left: 4px;"), m_header);
    m_editedHere->setText(QStringLiteral("Edited here"));
    editedHereHint(m_editedHere);
    row->addWidget(m_editedHere, 0, Qt::AlignVCenter);
    m_status = detailLabel(QStringLiteral("color: #6E6E73; padding-left: 4px;"), m_header);
    row->addWidget(m_status, 0, Qt::AlignVCenter);
    m_sketchStatus = detailLabel(QStringLiteral("color: #6E6E73; padding-left: 4px;"), m_header);
    row->addWidget(m_sketchStatus, 0, Qt::AlignVCenter);
    // Kept in a member so that each refit can decide on "Edited here" without asking the library
    // again.
    m_keptOriginal = Library::shared().hasEditOriginal(m_node.id);
    // This stretch is also a marker: refitHeader() counts the visible widgets after it as the
    // pill. A widget added before it would be missing from the measured width.
    row->addStretch(1);
}

// The other form of the header. It needs m_canvas, which the trail takes by reference, and it
// creates neither glyph nor title, so fitting is the work of refitTrailHeader(). The labels fill
// the same members as in the plain header, but sit inside the glass pill.
void ViewerScreen::buildTrailHeader(QHBoxLayout* row)
{
    QPointer<ViewerScreen> self(this);
    CanvasModel* canvas = m_canvas;
    // Leaving through the trail asks about unsaved edits first.
    auto leave = [self, canvas](std::optional<QString> folder) {
        if (!self) return;
        if (self->m_edit && self->m_edit->editing()) return self->m_edit->requestClose();
        // self is not used after this call. The canvas was captured on its own, so the folder can
        // be shown without going through the screen.
        Viewer::shared().close();
        if (canvas) canvas->show(folder);
    };
    // Back tries three steps in order: an open edit is asked to close, then navigateBack may take
    // over by returning true, and only then does the viewer close.
    auto back = [self] {
        if (!self) return;
        if (self->m_edit && self->m_edit->editing()) return self->m_edit->requestClose();
        const auto& navigate = ViewerServices::shared().navigateBack;
        if (navigate && navigate()) return;
        if (self->m_edit) self->m_edit->requestClose();
        else Viewer::shared().close();
    };
    m_trail = new ScreenTrail(
        m_node, *m_canvas, [leave] { leave(std::nullopt); }, back,
        [leave](const QString& folder) { leave(folder); }, m_header);
    row->addWidget(m_trail, 0, Qt::AlignVCenter);
    // The facts and the save states sit on glass beside the trail.
    auto* facts = new GlassPill(false, true, m_header);
    const QString ink = QStringLiteral("color: rgba(255, 255, 255, 158); padding: 0 6px;");
    m_details = detailLabel(ink, facts);
    facts->addItem(m_details);
    m_editedHere = detailLabel(ink, facts);
    m_editedHere->setText(QStringLiteral("Edited here"));
    editedHereHint(m_editedHere);
    facts->addItem(m_editedHere);
    m_status = detailLabel(ink, facts);
    facts->addItem(m_status);
    m_sketchStatus = detailLabel(ink, facts);
    facts->addItem(m_sketchStatus);
    m_factsPill = facts;
    row->addWidget(facts, 0, Qt::AlignVCenter);
    m_keptOriginal = Library::shared().hasEditOriginal(m_node.id);
    row->addStretch(1);
}

void ViewerScreen::refitTrailHeader()
{
    if (!m_trail || !m_header || !m_tools) return;
    const bool fullScreen = window() && window()->isFullScreen();
    const double lead = ViewerHeaderFit::trailLead(fullScreen);
    m_header->layout()->setContentsMargins(int(std::lround(lead)), 13, 13, 13);
    const bool editing = m_edit && m_edit->editing();
    // Pictures show their facts beside the picture instead.
    const bool picture = previewKind(m_node.title, m_node.mime) == PreviewKind::picture;
    const QString shownFacts = editing || picture ? QString() : facts();
    m_details->setText(shownFacts);
    m_details->setVisible(!shownFacts.isEmpty());
    m_editedHere->setVisible(!editing && m_keptOriginal);
    bool anyFact = false;
    // isHidden() reads each label's own flag. isVisible() would be false for all of them while the
    // pill around them is hidden, and the pill could then never come back.
    for (QLabel* label : {m_details, m_editedHere, m_status, m_sketchStatus}) anyFact = anyFact || !label->isHidden();
    m_factsPill->setVisible(anyFact);
    m_factsPill->updateGeometry();
    m_headerRoom.row = m_header->width();
    m_headerRoom.pill = m_tools->pill()->isHidden() ? 0 : m_tools->pill()->sizeHint().width();
    // The full width is recorded only while nothing is tucked. If the pill shrinks from 300 to 180
    // by tucking, pill becomes 180 and fullPill stays 300, so the fit still knows what the whole
    // set of tools needs.
    if (!m_trailFit.tucked) m_headerRoom.fullPill = m_headerRoom.pill;
    const ViewerHeaderFit::Trail fit = ViewerHeaderFit::refitTrail(m_headerRoom, fullScreen, m_trailFit);
    if (fit == m_trailFit) {
        // Needed even when the fit is unchanged, because the facts pill may have changed its width
        // or been hidden.
        applyTrailRoom();
        return;
    }
    const bool tuck = fit.tucked != m_trailFit.tucked;
    // Stored before syncTools() runs, since toolState() reads the tucked flag from here.
    m_trailFit = fit;
    applyTrailRoom();
    if (tuck) syncTools();
}

void ViewerScreen::applyTrailRoom()
{
    // The facts take their share of the trail's room.
    const double facts = m_factsPill->isHidden() ? 0 : m_factsPill->sizeHint().width() + 9;
    // An infinite room means no limit and is passed on as it is. Otherwise, with a room of 400 and
    // a facts pill 111 wide, facts is 120 and the trail gets 280; a pill wider than the room
    // leaves 0, not a negative width.
    m_trail->setRoom(std::isinf(m_trailFit.room) ? m_trailFit.room : std::max(m_trailFit.room - facts, 0.0));
}

// Measures the full strings with font metrics instead of asking the labels, which may be hidden or
// already shortened. Measuring the shortened name would keep it from growing back when the header
// widens.
void ViewerScreen::refitHeader()
{
    if (!m_title || !m_details || !m_header) return;
    const bool editing = m_edit && m_edit->editing();
    const QString title = displayTitle(m_node.title);
    const QString shownFacts = editing ? QString() : factsWithPixels();
    m_details->setText(shownFacts);
    const bool editedHere = !editing && m_keptOriginal;
    const QFontMetricsF titleMetrics(m_title->font());
    const QFontMetricsF detailMetrics(m_details->font());
    // The pill is everything after the name and details: the edit controls
    // and the tool pill.
    double pill = 0;
    auto* layout = static_cast<QHBoxLayout*>(m_header->layout());
    bool after = false;
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        if (!widget) {
            after = after || layout->itemAt(i)->spacerItem();
            continue;
        }
        if (after && !widget->isHidden()) pill += widget->sizeHint().width() + ViewerHeaderFit::gap;
    }
    const double statusWidth = editing && m_status ? detailMetrics.horizontalAdvance(m_status->text()) + 4.4 : 0;
    m_headerRoom.row = m_header->width() - headerLeading - (pageEmbed() ? 6.6 : 13.2);
    // The loop adds a gap after each widget, so one is taken off again. Widgets of 40 and 200 give
    // 240 plus one gap; with no visible widget the result would be negative and becomes 0.
    m_headerRoom.pill = std::max(pill - ViewerHeaderFit::gap, 0.0);
    m_headerRoom.name = titleMetrics.horizontalAdvance(title);
    double details = shownFacts.isEmpty() ? 0 : detailMetrics.horizontalAdvance(shownFacts) + 4.4;
    if (editedHere) details += detailMetrics.horizontalAdvance(m_editedHere->text()) + 4.4 + ViewerHeaderFit::gap;
    // The drawings' state shows in both the full and the reduced details.
    const double sketchWidth = m_sketchStatus && !m_sketchStatus->isHidden()
                                   ? detailMetrics.horizontalAdvance(m_sketchStatus->text()) + 4.4 + ViewerHeaderFit::gap
                                   : 0;
    // While editing, the facts and "Edited here" are not shown, so the save status takes their
    // place in the sum.
    m_headerRoom.details = (editing ? statusWidth : details) + sketchWidth;
    m_headerRoom.least = statusWidth + sketchWidth;
    if (!m_headerFit.tucked) m_headerRoom.fullPill = m_headerRoom.pill;
    // Remembered before the fit is overwritten, to tell at the end whether the tools must be
    // rebuilt.
    const bool wasTucked = m_headerFit.tucked;
    m_headerFit = ViewerHeaderFit::refit(m_headerRoom, {m_embedded, false, false}, m_headerFit);

    using Fit = ViewerHeaderFit::Fit;
    const bool narrowHeader = pageEmbed() || narrow(width(), m_embedded);
    // The glyph gives way only at the tightest fit, and only in an embedded or narrow header.
    m_glyph->setVisible(!(m_headerFit.fit == Fit::least && (m_embedded || narrowHeader)));
    m_details->setVisible(m_headerFit.fit == Fit::all && !shownFacts.isEmpty());
    m_editedHere->setVisible(m_headerFit.fit == Fit::all && editedHere);
    // The name takes what is left and is cut in the middle.
    double room = m_headerRoom.row - m_headerRoom.pill - 2 * ViewerHeaderFit::gap;
    if (m_glyph->isVisible()) room -= m_glyph->width() + ViewerHeaderFit::gap;
    const bool anyDetail = !m_details->isHidden() || !m_editedHere->isHidden() || (m_status && !m_status->isHidden()) ||
                           (m_sketchStatus && !m_sketchStatus->isHidden());
    if (anyDetail)
        room -= (m_headerFit.fit == Fit::all ? m_headerRoom.details : m_headerRoom.least) + ViewerHeaderFit::gap;
    // With a row of 500, a pill of 160, a visible glyph of 22 and details of 90, the name gets 228
    // less four gaps: two around the pill, one for the glyph and one for the details. It never
    // gets less than 26.
    const QString shown = titleMetrics.elidedText(title, Qt::ElideMiddle, std::max(room, 26.0));
    m_title->setText(shown);
    m_title->setToolTip(m_headerFit.nameCut || shown != title ? title : QString());
    // Under the embed bar the name is a button: the tooltip is its own.
    if (QWidget* name = m_title->parentWidget(); name != m_header) name->setToolTip(m_title->toolTip());
    // Comes last because syncTools() reads the new m_headerFit through toolState() and may replace
    // the pill measured above.
    if (m_headerFit.tucked != wasTucked) syncTools();
}

// Each optional group closes itself with separate(). Download is added whatever the file is, so
// the menu is never empty and never ends in a separator. The actions hold guarded pointers, since
// the menu may still be open when the screen is gone.
std::vector<MenuEntry> ViewerScreen::contextMenuItems(QPoint screenPoint)
{
    std::vector<MenuEntry> entries;
    const std::optional<QString> path = url();
    const int kind = previewKind(m_node.title, m_node.mime);
    QPointer<ViewerScreen> self(this);
    bool pdfMenu = false;
    // Picked text of a PDF comes first.
    if (PDFPagesView* pages = pdfView() ? pdfView()->pagesView() : nullptr;
        pages && pages->currentSelection() && !pages->currentSelection()->text.isEmpty()) {
        QPointer<PDFPagesView> view(pages);
        entries.push_back(row(QStringLiteral("document.on.document"), QStringLiteral("Copy"),
                              [view] {
                                  if (view) view->copySelection();
                              },
                              QStringLiteral("Ctrl+C")));
        separate(entries);
    }
    if (kind == PreviewKind::pdf && pdfView()) {
        entries.push_back(row(QStringLiteral("magnifyingglass"), QStringLiteral("Find…"),
                              [self] {
                                  if (self) self->findInPDF();
                              },
                              QStringLiteral("Ctrl+F")));
        entries.push_back(row(QStringLiteral("arrow.left.and.right"), QStringLiteral("Fit width"),
                              [self] {
                                  if (self) self->fitPDFWidth();
                              },
                              QStringLiteral("Ctrl+0"), m_pdf->fitWidth()));
        separate(entries);
        pdfMenu = true;
    } else if (kind == PreviewKind::picture && path) {
        // The action keeps the path itself and so does not need the screen when it runs.
        const QString file = *path;
        entries.push_back(row(QStringLiteral("document.on.document"), QStringLiteral("Copy image"),
                              [file] { ImageFileView::copyPicture(file); }, QStringLiteral("Ctrl+C")));
        separate(entries);
    }
    // A PDF that already got its own Find… is left out, so the menu does not show two. The two
    // entries are independent: a pptx without a find engine gets only Copy text.
    if (!pdfMenu && path && (m_doc->hasEngine() || hasCopyableText(*path))) {
        if (m_doc->hasEngine())
            entries.push_back(row(QStringLiteral("magnifyingglass"), QStringLiteral("Find…"),
                                  [self] {
                                      if (self) self->m_doc->open();
                                  },
                                  QStringLiteral("Ctrl+F")));
        if (hasCopyableText(*path))
            entries.push_back(row(QStringLiteral("text.document"), QStringLiteral("Copy text"), [self] {
                if (self) self->copyDocumentText();
            }));
        separate(entries);
    }
    if (const std::optional<MenuEntry> slide = SlideScroller::menuEntry(screenPoint)) {
        entries.push_back(*slide);
        separate(entries);
    }
    if (sketchable() && m_sketch) {
        QPointer<FileSketch> sketch = m_sketch;
        entries.push_back(row(QStringLiteral("pencil.tip.crop.circle"), QStringLiteral("Sketch"),
                              [sketch] {
                                  if (sketch) sketch->toggleActive();
                              },
                              std::nullopt, m_sketch->active()));
        separate(entries);
    }
    if (path) {
        for (const MenuEntry& open : OpenWith::menuItems(*path)) entries.push_back(open);
        entries.push_back(row(QStringLiteral("folder"), platformWords(QStringLiteral("Show in Finder")), [self] {
            if (self) self->showInFiles();
        }));
    }
    entries.push_back(row(QStringLiteral("square.and.arrow.down"), QStringLiteral("Download"), [self] {
        if (self) self->download();
    }));
    if (const std::optional<MenuEntry> finder = FileEdit::finderVersionItem(m_node)) entries.push_back(*finder);
    if (sketchable() && m_sketch && m_sketch->hasAnnotations())
        entries.push_back(row(QStringLiteral("square.and.arrow.down"), QStringLiteral("Download with drawings"), [self] {
            if (self) self->downloadWithDrawings();
        }));
    return entries;
}

// Here separate() opens each group instead of closing it, because any group may be the last one.
// The list can be empty, and showMoreMenu() then opens nothing.
std::vector<MenuEntry> ViewerScreen::moreMenuEntries()
{
    std::vector<MenuEntry> entries;
    const std::optional<QString> path = url();
    QPointer<ViewerScreen> self(this);
    if (path)
        for (const MenuEntry& open : OpenWith::menuItems(*path)) entries.push_back(open);
    if (path && hasCopyableText(*path)) {
        separate(entries);
        entries.push_back(row(QStringLiteral("text.document"), QStringLiteral("Copy text"), [self] {
            if (self) self->copyDocumentText();
        }));
    }
    // Only the fit of the header form in use is kept up to date, so the trail decides which one to
    // read. Download appears here only while the tools are tucked.
    const bool tucked = m_trail ? m_trailFit.tucked : m_headerFit.tucked;
    const bool drawable = sketchable() && m_sketch;
    if (tucked || drawable) {
        separate(entries);
        if (tucked)
            entries.push_back(row(QStringLiteral("square.and.arrow.down"), QStringLiteral("Download"), [self] {
                if (self) self->download();
            }));
        if (drawable) {
            MenuEntry drawn = row(QStringLiteral("square.and.arrow.down"), QStringLiteral("Download with drawings"),
                                  [self] {
                                      if (self) self->downloadWithDrawings();
                                  });
            // Without drawings the entry stays in place but disabled, while the context menu
            // leaves it out.
            drawn.item.disabled = !m_sketch->hasAnnotations();
            entries.push_back(std::move(drawn));
        }
    }
    if (const std::optional<MenuEntry> finder = FileEdit::finderVersionItem(m_node)) {
        separate(entries);
        entries.push_back(*finder);
    }
    return entries;
}

void ViewerScreen::showMoreMenu()
{
    std::vector<MenuEntry> entries = moreMenuEntries();
    if (entries.empty()) return;
    // syncTools() looks for this same ID to show the More button as pressed. The context menu adds
    // a suffix to it, so opening that one does not press the button.
    MenuCenter::shared().toggle(moreMenuID(), menuAnchor(m_tools->pill()), MenuPlacement::bottomEnd, 260, std::move(entries));
}

// Reads the document again from disk, on the calling thread. A file that cannot be loaded and one
// with nothing but white space both end in empty text: the message is shown and the clipboard
// keeps what it had.
void ViewerScreen::copyDocumentText()
{
    const std::optional<QString> path = url();
    if (!path) return;
    const auto rows = DocumentView::loadRows(*path);
    std::vector<DocBlock> blocks;
    if (rows)
        for (const DocFlow::Row& shown : *rows) blocks.push_back(shown.block);
    const QString text = DocThumbnail::plainText(blocks).trimmed();
    if (text.isEmpty()) {
        Toasts::shared().show(QStringLiteral("Couldn’t read this document’s text"),
                              QStringLiteral("Open it in its app to copy the text from there."),
                              QStringLiteral("exclamationmark.circle"));
        return;
    }
    QApplication::clipboard()->setText(text);
    Toasts::shared().show(QStringLiteral("Text copied"), std::nullopt, QStringLiteral("document.on.document"));
}

void ViewerScreen::showInFiles()
{
    // An edited copy stands for its original outside the library.
    const std::optional<QString> original = Library::shared().editOriginalURL(m_node.id);
    // The namespace is spelled out because the plain name would find this method instead of the
    // free function. With neither an original nor a path, nothing happens.
    if (const std::optional<QString> path = original ? original : url()) corbelia::showInFiles({*path});
}

void ViewerScreen::contextMenuEvent(QContextMenuEvent* event)
{
    if (!window()) return;
    std::vector<MenuEntry> entries = contextMenuItems(event->globalPos());
    // Two coordinate systems are in use: the entries are chosen by the global point, while the
    // menu is placed in window coordinates, at an empty rectangle just below the pointer.
    const QPointF at = mapTo(window(), event->pos());
    MenuCenter::shared().open(moreMenuID() + QStringLiteral("-context"), QRectF(at.x(), at.y() + 6.6, 0, 0),
                              MenuPlacement::at, 240, std::move(entries));
}

} // namespace corbelia
