#include "chrome/CanvasPanes.h"
#include "library/CloudFiles.h"
#include "library/Library.h"
#include "platform/PreviewKind.h"
#include "sketch/FileSketch.h"
#include "viewers/FindBarTop.h"
#include "viewers/documents/DocFind.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/FileEdit.h"
#include "viewers/pictures/ZoomingImage.h"
#include "viewers/pdf/PDFKitView.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/pictures/ImageFileView.h"
#include "viewers/screen/ViewerPDFPane.h"
#include "viewers/media/MediaView.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/documents/QuickLookConversion.h"
#include "viewers/documents/QuickLookDocument.h"
#include "viewers/documents/QuickLookView.h"
#include "viewers/slides/SlidesView.h"
#include "viewers/documents/SheetPick.h"
#include "viewers/documents/SpreadsheetView.h"
#include "viewers/text/CodeTextView.h"
#include "viewers/text/TextEditView.h"
#include "viewers/text/DocxEditView.h"
#include "viewers/text/MarkdownEditView.h"
#include "viewers/text/TextFileView.h"
#include "viewers/Viewer.h"
#include "viewers/screen/ViewerScreen.h"

#include "interface/Fonts.h"

#include <QDir>
#include <cmath>
#include <QPointer>
#include <QFileInfo>
#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

// The content area of the viewer screen, chosen by the file's kind.

namespace corbelia {


bool ViewerScreen::narrowDocumentNow() const
{
    if (m_docNarrow) return *m_docNarrow;
    // Not laid out yet: the room it is about to take.
    const double room = width() > 0 ? width() : parentWidget() ? parentWidget()->width() : 0;
    return ViewerRoutes::documentNarrow(room, std::nullopt, false);
}

void ViewerScreen::followDocumentWidth()
{
    const int kind = previewKind(m_node.title, m_node.mime);
    if ((kind != PreviewKind::docx && kind != PreviewKind::document) || width() <= 0) return;
    const bool now = ViewerRoutes::documentNarrow(width(), m_docNarrow, askProvider(&CanvasPanes::resizing));
    if (m_docNarrow == now) return;
    const bool decided = m_docNarrow.has_value();
    const qint64 turn = ++m_docPlace->turn;
    QPointer<ViewerScreen> self(this);
    auto apply = [self, now] {
        if (!self) return;
        self->m_docNarrow = now;
        const bool editing = self->m_edit && self->m_edit->editing();
        const std::optional<QString> path = self->url();
        const bool findPending = !self->m_embedded && Viewer::shared().find().has_value();
        if (!editing &&
            ViewerRoutes::route(self->m_node, path, self->fileMissing(), false, findPending,
                                ViewerRoutes::reflowsDocuments(now)) != self->m_route)
            self->rebuild();
    };
    if (!decided || !ViewerRoutes::paged(url())) return apply();
    // The reader stays where they were: the view shown now is asked for its
    // place, or after 0.3 s the switch goes ahead without one.
    auto step = [self, turn, apply](std::optional<double> place) {
        if (!self || self->m_docPlace->turn != turn) return;
        ++self->m_docPlace->turn;
        self->m_docPlace->pending = place;
        apply();
    };
    m_docPlace->reading(step);
    QTimer::singleShot(300, this, [step] { step(std::nullopt); });
}

QString ViewerScreen::missingMessage(const Node& node, const QString& url)
{
    if (node.path && node.path->startsWith(QLatin1Char('/'))) {
        QString folder = QFileInfo(url).absolutePath();
        const QString home = QDir::homePath();
        if (folder == home || folder.startsWith(home + QLatin1Char('/'))) folder = QLatin1Char('~') + folder.mid(home.size());
        return QStringLiteral("It was in ") + folder +
               QStringLiteral(". It may have been moved, renamed or deleted in Files, or be on a disk that isn’t "
                              "connected.");
    }
    return QStringLiteral("Its copy in this library is missing.");
}

void ViewerScreen::rebuild()
{
    QWidget* focus = QApplication::focusWidget();
    const bool hadKeys = focus && (focus == this || isAncestorOf(focus));
    // A text editor opens at the top and only then moves to where the
    // reader was: the reading view stays over it until it has, so the file
    // never shows jumping.
    QPointer<TextFileView> reading = m_reading ? m_reading.data() : qobject_cast<TextFileView*>(m_content);
    const bool covers = reading && m_edit && m_edit->editing() && !m_edit->editorShown();
    if (covers && reading == m_content) {
        reading->handOverPlace();
        m_content = nullptr;
    }
    if (!covers) delete m_reading;
    // The PDF's pane takes its foot and controls with it.
    delete m_content;
    m_content = nullptr;
    m_pdfPane = nullptr;
    m_reading = covers ? reading : nullptr;
    buildContent();
    if (m_reading && !qobject_cast<TextEditView*>(m_content) && !qobject_cast<MarkdownEditView*>(m_content))
        delete m_reading;
    // The keyboard stays in the viewer, on what its new content opens onto.
    if (hadKeys && !isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
    syncEdit();
    layoutParts();
}

void ViewerScreen::buildContent()
{
    const std::optional<QString> path = url();
    const bool editing = m_edit && m_edit->editing();
    const bool findPending = !m_embedded && Viewer::shared().find().has_value();
    m_route = ViewerRoutes::route(m_node, path, fileMissing(), editing, findPending,
                                  ViewerRoutes::reflowsDocuments(narrowDocumentNow()));
    m_shownVersion = fileVersion();
    m_shownReveal = revealIdentity();
    // Nothing else shows until the content has landed; the screen chooses
    // again each time a file comes down.
    if (path && CloudFiles::shared().isInCloud(path, true)) m_route = Route::cloud;
    const QString noPreviewTitle = QStringLiteral("No preview for this format");
    const QString noPreviewMessage =
        QStringLiteral("This format opens in its original app. Its original contents are preserved.");
    switch (m_route) {
    case Route::notOnThisComputer: {
        auto* label = new QLabel(QStringLiteral("This file isn’t on this computer."), this);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(interFont(15.400000000000002, 400));
        label->setStyleSheet(QStringLiteral("color: #6E6E73;"));
        m_content = label;
        break;
    }
    case Route::cloud:
        m_content = new CloudDownloadView(m_node, *path, nullptr, this);
        break;
    case Route::missing: {
        std::function<void()> locate;
        if (m_node.path && m_node.path->startsWith(QLatin1Char('/'))) {
            const QString id = m_node.id;
            locate = [&library = m_library, id] { library.linkSync().locate(id); };
        }
        auto* panel = new PreviewUnavailable(QStringLiteral("Can’t find this file"), missingMessage(m_node, *path),
                                             std::nullopt, locate, this);
        panel->setAutoFillBackground(true);
        QPalette white = panel->palette();
        white.setColor(QPalette::Window, Qt::white);
        panel->setPalette(white);
        m_content = panel;
        break;
    }
    case Route::pdf: {
        ViewerPDFPane::Inputs inputs;
        inputs.view = pdfInputs(*path);
        inputs.embedded = m_embedded;
        inputs.findBarTop = findBarTop(m_embedded ? 0 : topInset(false, false));
        m_pdfPane = new ViewerPDFPane(inputs, this);
        m_content = m_pdfPane;
        break;
    }
    case Route::document: {
        DocumentView::Inputs inputs;
        inputs.url = *path;
        inputs.version = fileVersion();
        inputs.viewerTop = topInset(m_embedded, pageEmbed());
        if (!m_embedded)
            inputs.find = Viewer::shared().find();
        inputs.finder = m_doc.get();
        inputs.place = m_docPlace;
        auto* view = new DocumentView(inputs, this);
        connect(view, &DocumentView::openRequested, this, &ViewerScreen::askToOpen);
        // The viewer's zoom keys step the document's zoom.
        QPointer<DocumentView> shown(view);
        m_keys->zoom.detach(m_zoomHolder);
        m_zoomHolder = m_keys->zoom.attach([shown](int step) {
            if (shown) shown->setZoom(DocumentView::zoomStep(shown->zoom(), step));
        });
        m_content = view;
        break;
    }
    case Route::spreadsheet:
        if (!m_sheetPick)
            m_sheetPick = new SheetPick(this);
        m_keys->cells = m_sheetPick;
        m_content = new SpreadsheetView({*path, m_node.byteSize.value_or(0), fileVersion(), m_sheetPick}, this);
        static_cast<SpreadsheetView*>(m_content)->setGround(ground());
        break;
    case Route::slides:
        if (!editing) {
            SlidesView::Inputs inputs;
            inputs.url = *path;
            inputs.nodeID = m_node.id;
            inputs.version = fileVersion();
            inputs.page = m_embedded ? m_startPage : Viewer::shared().page();
            inputs.focus = !m_embedded;
            inputs.viewerTop = topInset(m_embedded, pageEmbed());
            m_content = new SlidesView(inputs, this);
            break;
        }
        [[fallthrough]];
    case Route::quickLook:
    case Route::quickLookDocument:
        if (!editing && m_route == Route::quickLookDocument) {
            // Old Word documents and spreadsheets show converted, with find;
            // the Word ones zoom and show their first page while they load.
            const bool word = QuickLookZoom::zoomableFile(*path);
            QuickLookDocument::Inputs inputs;
            inputs.url = *path;
            inputs.version = fileVersion();
            inputs.find = m_doc.get();
            inputs.place = m_docPlace;
            inputs.zooms = word;
            inputs.zoomKeys = word ? &m_keys->zoom : nullptr;
            if (word) inputs.firstPage = m_library.thumbURL(m_node.id);
            inputs.viewerTop = topInset(m_embedded, pageEmbed());
            m_content = new QuickLookDocument(inputs, this);
            break;
        }
        if (!editing) {
            // Formats read by no viewer of ours show converted.
            m_content = new QuickLookView(*path, fileVersion(), this);
            break;
        }
        [[fallthrough]];
    case Route::text:
        if (editing && FileEdit::editMode(m_node) == FileEdit::EditMode::text && !FileEdit::isTooLarge(m_node)) {
            // Markdown is edited as a page unless its source was asked for.
            if (previewKind(m_node.title, m_node.mime) == PreviewKind::markdown && !m_edit->markdownSource()) {
                auto* view = new MarkdownEditView(m_library, m_node, *path, m_edit, this);
                view->setGround(ground());
                m_content = view;
            } else {
                auto* view = new TextEditView(m_library, m_node, *path, m_edit, this);
                view->setGround(ground());
                m_content = view;
            }
            break;
        }
        {
            TextFileView::Inputs inputs;
            inputs.url = *path;
            inputs.filename = m_node.title;
            inputs.mime = previewMimeType(m_node.title, m_node.mime);
            inputs.markdown = previewKind(m_node.title, m_node.mime) == PreviewKind::markdown;
            inputs.nodeID = m_node.id;
            inputs.find = m_embedded ? std::nullopt : Viewer::shared().find();
            auto* view = new TextFileView(inputs, m_edit, this);
            view->setGround(ground());
            connect(view, &TextFileView::openRequested, this, &ViewerScreen::askToOpen);
            m_content = view;
        }
        break;
    case Route::editor:
        if (FileEdit::editMode(m_node) == FileEdit::EditMode::word && !FileEdit::isTooLarge(m_node)) {
            auto* view = new DocxEditView(m_library, m_node, *path, m_edit, m_docPlace.get(), this);
            view->setGround(ground());
            m_content = view;
            break;
        }
        // Comma and tab separated tables are edited as their text.
        if (FileEdit::editMode(m_node) == FileEdit::EditMode::text && !FileEdit::isTooLarge(m_node)) {
            auto* view = new TextEditView(m_library, m_node, *path, m_edit, this);
            view->setGround(ground());
            m_content = view;
            break;
        }
        // Until their own editors exist, these show as a converted preview.
        m_content = new QuickLookView(*path, fileVersion(), this);
        break;
    case Route::picture: {
        ImageFileView::Inputs inputs;
        inputs.url = *path;
        inputs.node = m_node;
        inputs.version = fileVersion();
        inputs.viewerTop = topInset(m_embedded, pageEmbed());
        inputs.sketch = m_sketch;
        // The details column stands beside the picture full-window and in a
        // pane, not in a page's embed or the lightbox.
        inputs.details = !m_lightbox && (!m_embedded || m_pane);
        inputs.ground = ground();
        m_content = new ImageFileView(m_library, inputs, this);
        break;
    }
    case Route::media: {
        MediaView::Inputs inputs;
        inputs.url = *path;
        inputs.video = previewKind(m_node.title, m_node.mime) == PreviewKind::video;
        inputs.focus = !m_embedded;
        inputs.slot = m_video;
        m_content = new MediaView(inputs, this);
        break;
    }
    case Route::noPreview: {
        auto* panel = new PreviewUnavailable(noPreviewTitle, noPreviewMessage, path, {}, this);
        panel->setAutoFillBackground(true);
        QPalette white = panel->palette();
        white.setColor(QPalette::Window, Qt::white);
        panel->setPalette(white);
        m_content = panel;
        break;
    }
    }
    m_content->show();
    // The screen opens onto the PDF's pages, which take the viewer's keys.
    // They are heard by the file's name before the file has been read.
    nameContent();
    PDFKitView* pdf = pdfView();
    setFocusProxy(pdf ? pdf->pagesView() : nullptr);
}

void ViewerScreen::nameContent()
{
    if (PDFKitView* pdf = pdfView()) pdf->pagesView()->setAccessibleName(m_node.title);
    // A picture larger than its view scrolls with the arrows once it has
    // the keyboard, so it stays a stop.
    if (auto* picture = qobject_cast<ImageFileView*>(m_content)) picture->surface()->setAccessibleName(m_node.title);
    // A renamed file's text is heard by its new name.
    if (auto* text = qobject_cast<TextFileView*>(m_content); text && text->source())
        text->source()->setAccessibleName(m_node.title);
    if (auto* text = qobject_cast<TextEditView*>(m_content); text && text->editor())
        text->editor()->setAccessibleName(m_node.title);
}

PDFKitView* ViewerScreen::pdfView() const
{
    return m_pdfPane ? m_pdfPane->view() : nullptr;
}

FindBar* ViewerScreen::findBar() const
{
    return m_pdfPane ? m_pdfPane->findBar() : nullptr;
}

PDFKitView::Inputs ViewerScreen::pdfInputs(const QString& path) const
{
    PDFKitView::Inputs view;
    view.url = path;
    view.page = m_embedded ? m_startPage : Viewer::shared().page();
    view.state = m_pdf.get();
    view.version = fileVersion();
    view.sketch = m_sketch;
    view.focus = !m_embedded;
    view.nodeID = m_node.id;
    view.ring = m_embedded || Viewer::shared().ringsPage();
    view.request = m_embedded ? 0 : Viewer::shared().asks(m_node.id);
    view.insetTop = pdfInsetTop(topInset(m_embedded, pageEmbed()));
    view.insetBottom = pdfInsetBottom;
    return view;
}

QString ViewerScreen::revealIdentity() const
{
    if (m_embedded) return m_node.id + QLatin1Char('#');
    const Viewer& viewer = Viewer::shared();
    return m_node.id + QLatin1Char('#') + revealKey(viewer.find(), viewer.asks(m_node.id));
}

void ViewerScreen::followRequest()
{
    // Only the full-window viewer is driven by what is asked of the open item.
    if (m_embedded || !Viewer::shared().node() || Viewer::shared().node()->id != m_node.id) return;
    const std::optional<QString> path = url();
    if (!path) return;
    const bool editing = m_edit && m_edit->editing();
    const bool findPending = Viewer::shared().find().has_value();
    // A phrase to find moves slides and paged documents to the reflowed view.
    if (!editing &&
        ViewerRoutes::route(m_node, path, fileMissing(), false, findPending,
                            ViewerRoutes::reflowsDocuments(narrowDocumentNow())) != m_route)
        return rebuild();
    if (PDFKitView* pdf = pdfView()) {
        pdf->update(pdfInputs(*path));
        return;
    }
    if (auto* slides = qobject_cast<SlidesView*>(m_content)) {
        SlidesView::Inputs inputs = slides->inputs();
        inputs.page = Viewer::shared().page();
        slides->update(inputs);
        return;
    }
    // A new phrase, or the same one asked again, reveals it afresh.
    const QString reveal = revealIdentity();
    if (reveal == m_shownReveal) return;
    if (!editing && (m_route == Route::document || m_route == Route::text)) rebuild();
}

void ViewerScreen::reloadCleanEdit()
{
    // A session with nothing of its own to lose takes the file as it is now;
    // one with edits, a question or a draft keeps them (saving over the
    // changed file is then the conflict case).
    if (!m_edit || !m_edit->editing() || FileEdit::editMode(m_node) == FileEdit::EditMode::word) return;
    if (m_edit->save().kind == FileEdit::SaveState::Kind::saving || m_edit->confirm() || m_edit->isDirty() ||
        FileEdit::hasDraft(m_library, m_node.id) || !m_edit->base())
        return;
    const std::optional<QString> path = url();
    if (!path) return;
    const double modified = FileEdit::modificationTime(*path);
    if (modified > 0 && std::abs(modified - *m_edit->base()) > FileEdit::sameTime) m_edit->reopen(true);
}

void ViewerScreen::followFileVersion()
{
    // The item as the library has it now: a rename moves its file, and the
    // path held from the opening would read as a file gone missing.
    if (const Node* present = m_library.nodePtr(m_node.id)) m_node = *present;
    setAccessibleName(m_node.title);
    nameContent();
    const double version = fileVersion();
    const bool editing = m_edit && m_edit->editing();
    // A file gone while it is edited says so and takes Save away at once.
    if (editing) {
        syncBanner();
        syncTools();
    }
    if (version == m_shownVersion) return;
    m_shownVersion = version;
    // A changed picture may have new pixels.
    measurePixels();
    if (editing) return reloadCleanEdit();
    const std::optional<QString> path = url();
    if (!path) return;
    // A file that went missing, or came back, shows another content.
    const bool findPending = !m_embedded && Viewer::shared().find().has_value();
    if (ViewerRoutes::route(m_node, path, fileMissing(), false, findPending,
                            ViewerRoutes::reflowsDocuments(narrowDocumentNow())) != m_route)
        return rebuild();
    if (auto* text = qobject_cast<TextFileView*>(m_content)) text->reload();
    else if (auto* document = qobject_cast<DocumentView*>(m_content)) document->update(*path, version);
    else if (PDFKitView* pdf = pdfView()) pdf->update(pdfInputs(*path));
    else if (auto* picture = qobject_cast<ImageFileView*>(m_content)) picture->update(*path, version);
    else if (auto* slides = qobject_cast<SlidesView*>(m_content)) {
        SlidesView::Inputs inputs = slides->inputs();
        inputs.url = *path;
        inputs.version = version;
        slides->update(inputs);
    } else if (auto* sheet = qobject_cast<SpreadsheetView*>(m_content)) sheet->update(*path, version);
    else if (auto* paged = qobject_cast<QuickLookDocument*>(m_content)) paged->update(*path, version);
    else if (auto* converted = qobject_cast<QuickLookView*>(m_content)) converted->update(*path, version);
}

} // namespace corbelia
