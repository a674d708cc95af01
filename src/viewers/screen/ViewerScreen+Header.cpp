/*
 * Supplies the header with its facts and pane title, and builds the context menu and the More menu
 * together with what their rows do. Facts go from the node, the library's copy and a measured
 * picture size into refitHeader, which hands them to the header as one Shown value. Menu entries
 * are gathered anew at each opening, and rows that act on the screen hold a guarded pointer, so a
 * row run after the screen is gone does nothing. Picture sizes and document text are read on pool
 * threads, and the results come back through queued calls before the header, clipboard or toasts
 * are touched.
 */
#include "viewers/screen/ViewerScreen.h"

#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/ShowInFiles.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "platform/ByteSize.h"
#include "platform/PlatformWords.h"
#include "platform/PreviewKind.h"
#include "sketch/FileSketch.h"
#include "viewers/documents/DocFind.h"
#include "media/DocThumbnail.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/FileEdit.h"
#include "viewers/pictures/ImageFileView.h"
#include "media/ImageStore.h"
#include "viewers/OpenWith.h"
#include "viewers/pdf/PDFKitView.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/pictures/PictureDetails.h"
#include "viewers/documents/SheetPick.h"
#include "viewers/slides/SlideColumn.h"
#include "viewers/Viewer.h"
#include "pages/tools/MenuAnchor.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QThreadPool>

namespace corbelia {

namespace {

// No checked value is not the same as false: switches such as Fit width and Sketch pass true or
// false, while plain commands leave it out.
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

// Adds nothing at the start of a menu or after another separator, so callers may end a group
// without knowing whether it had rows. It can leave a separator at the end, so some row has to
// follow it.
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
    // Goes by the last extension in lower case, so "Report.DOCX" counts and "report.docx.zip" does
    // not.
    return kinds.contains(QFileInfo(url).suffix().toLower());
}

} // namespace

// The extension comes from the title, not from the path: "notes.tar.gz" gives GZ. A title without
// one and a node without a size are both left out, so the result can be empty.
QString ViewerScreen::facts(const Node& node)
{
    QStringList parts;
    const QString extension = QFileInfo(node.title).suffix().toUpper();
    if (!extension.isEmpty()) parts << extension;
    if (node.byteSize) parts << formatByteSize(*node.byteSize);
    return parts.join(QStringLiteral(" · "));
}

QString ViewerScreen::facts() const
{
    // The library's current copy knows the size after an edit.
    return facts(m_library.node(m_node.id).value_or(m_node));
}

// Pixels are added in an embed that is no pane, once measurePixels has stored a size with a
// positive width. Until then the plain facts stand alone.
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
    // The ticket goes up even when the call returns early below, so a measurement still running is
    // outdated either way. If the first call took 1 and a second made it 2, the first answer finds
    // 2 and is dropped.
    const int ticket = ++m_pixelsTicket;
    const std::optional<QString> path = url();
    // Only pictures embedded in a page show their pixels in the header.
    if (!m_embedded || m_pane || previewKind(m_node.title, m_node.mime) != PreviewKind::picture || !path) return;
    QPointer<ViewerScreen> self(this);
    // The size is read off the main thread, and the priority of -1 places this after waiting pool
    // work started at the default of 0.
    QThreadPool::globalInstance()->start(
        [self, ticket, file = *path] {
            const std::optional<QSizeF> size = ImageStore::pixelSize(file);
            // The answer is posted to the application because the screen may be deleted while the
            // worker runs. The guarded pointer is tested back on the main thread, where widgets
            // are deleted.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, ticket, size] {
                    if (!self || self->m_pixelsTicket != ticket || !size) return;
                    // The size is stored before the refit, which reads it through factsWithPixels.
                    self->m_pixels = size;
                    self->refitHeader();
                    // The longer facts take their width now, not on the next turn.
                    if (self->m_header && self->m_header->layout()) self->m_header->layout()->activate();
                },
                Qt::QueuedConnection);
        },
        -1);
}

// The factory is kept, not just the widget it makes, since buildHeader calls it too when it
// creates a header. The widget is made with the header as its parent, and an empty factory hands
// the header a null title.
void ViewerScreen::setPaneTitle(std::function<QWidget*(QWidget* parent)> title, double inset)
{
    m_paneTitle = std::move(title);
    m_paneInset = inset;
    if (!m_header) return;
    m_header->setPaneInset(inset);
    m_header->setPaneTitle(m_paneTitle ? m_paneTitle(m_header) : nullptr);
    refitHeader();
}

// The renewed tools are told the screen's state first, and the header is then fitted around them.
void ViewerScreen::renewPaneControls()
{
    if (!m_header) return;
    m_header->tools().renew();
    syncTools();
    refitHeader();
}

// Shown starts empty on each call, so facts from before an edit do not linger: while editing they
// are simply not filled in.
void ViewerScreen::refitHeader()
{
    if (!m_header) return;
    ViewerHeader::Shown shown;
    shown.editing = m_edit && m_edit->editing();
    if (!shown.editing) {
        // Over a canvas pictures show their facts beside the picture instead.
        const bool picture = previewKind(m_node.title, m_node.mime) == PreviewKind::picture;
        // Without a trail the facts may carry pixels. With a trail a picture gets none here and
        // any other file gets its plain facts.
        if (!m_header->trail()) shown.facts = factsWithPixels();
        else if (!picture) shown.facts = facts();
    }
    // The limits differ: an embed is narrow at 571 but not at 572, while a full window is still
    // narrow at 902, as its limit lies just above that, and no longer at 903.
    shown.narrow = narrow(width(), m_embedded);
    m_header->refit(shown);
}

// Groups run from the most specific to the most general: picked text, the kind's own rows, find
// and copy, the slide under the pointer, sketching, then the file itself. Most groups close with a
// separator, and Download is added without condition, so the list is never empty and never ends on
// a separator.
std::vector<MenuEntry> ViewerScreen::contextMenuItems(QPoint screenPoint)
{
    std::vector<MenuEntry> entries;
    const std::optional<QString> path = url();
    const int kind = previewKind(m_node.title, m_node.mime);
    QPointer<ViewerScreen> self(this);
    // Stays false for a PDF whose view is not there, and otherwise keeps the general Find row
    // below from appearing beside the PDF's own.
    bool pdfMenu = false;
    const auto copyRow = [&entries](std::function<void()> copy) {
        entries.push_back(row(QStringLiteral("document.on.document"), QStringLiteral("Copy"), std::move(copy),
                              QStringLiteral("Ctrl+C")));
        separate(entries);
    };
    // Picked text of a PDF comes first.
    if (PDFPagesView* pages = pdfView() ? pdfView()->pagesView() : nullptr;
        pages && pages->currentSelection() && !pages->currentSelection()->text.isEmpty()) {
        // The view is guarded apart from the screen, since it can be replaced while the screen
        // lives on.
        QPointer<PDFPagesView> view(pages);
        copyRow([view] {
            if (view) view->copySelection();
        });
    }
    // Words picked in a document are copied the same way.
    if (auto* document = qobject_cast<DocumentView*>(m_content); document && !document->selectedText().isEmpty()) {
        QPointer<DocumentView> view(document);
        copyRow([view] {
            if (view) view->copySelection();
        });
    }
    if (kind == PreviewKind::pdf && pdfView()) {
        entries.push_back(row(QStringLiteral("magnifyingglass"), QStringLiteral("Find…"),
                              [self] {
                                  if (self) self->findInPDF();
                              },
                              QStringLiteral("Ctrl+F")));
        // The tick is read as the row is built, so it tells the state at the time the menu was
        // opened.
        entries.push_back(row(QStringLiteral("arrow.left.and.right"), QStringLiteral("Fit width"),
                              [self] {
                                  if (self) self->fitPDFWidth();
                              },
                              QStringLiteral("Ctrl+0"), m_pdf->fitWidth()));
        separate(entries);
        pdfMenu = true;
    } else if (kind == PreviewKind::spreadsheet) {

        if (m_sheetPick) {
            const std::vector<MenuEntry> cells = m_sheetPick->menuEntries();
            if (!cells.empty()) {
                entries.insert(entries.end(), cells.begin(), cells.end());
                separate(entries);
            }
        }
    } else if (kind == PreviewKind::picture && path) {
        // The row keeps the path alone, so the copy does not depend on the screen still being
        // there.
        const QString file = *path;
        entries.push_back(row(QStringLiteral("document.on.document"), QStringLiteral("Copy image"),
                              [file] { ImageFileView::copyPicture(file); }, QStringLiteral("Ctrl+C")));
        separate(entries);
    }
    // The two rows are independent: a docx with a find engine gets both, a docx without one gets
    // just Copy text, and another file type with an engine gets just Find.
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
    // sketchable() is false while a file is being edited, so this row and the drawings download
    // below need both a session and a file that is not in the editor.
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
    if (const std::optional<MenuEntry> finder = FileEdit::finderVersionItem(m_library, m_node))
        entries.push_back(*finder);
    // Left out when there are no drawings, whereas the More menu keeps the row and disables it.
    if (sketchable() && m_sketch && m_sketch->hasAnnotations())
        entries.push_back(row(QStringLiteral("square.and.arrow.down"), QStringLiteral("Download with drawings"), [self] {
            if (self) self->downloadWithDrawings();
        }));
    return entries;
}

// Here separators go before a group and not after it, so the list cannot end on one. It can be
// empty, which showMoreMenu checks. The header must exist, as its tucked state decides whether
// Download is listed.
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
    const bool tucked = m_header->tucked();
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
            drawn.item.disabled = !m_sketch->hasAnnotations();
            entries.push_back(std::move(drawn));
        }
    }
    if (const std::optional<MenuEntry> finder = FileEdit::finderVersionItem(m_library, m_node)) {
        separate(entries);
        entries.push_back(*finder);
    }
    return entries;
}

// Toggling lets a second press close the menu. The id is the one syncTools asks about to show the
// button pressed, and in an embed it includes the node's id, so embeds of different files do not
// share a menu.
void ViewerScreen::showMoreMenu()
{
    std::vector<MenuEntry> entries = moreMenuEntries();
    if (entries.empty()) return;
    MenuCenter::shared().toggle(moreMenuID(), menuAnchor(m_header->tools().pill()), MenuPlacement::bottomEnd, 260,
                                std::move(entries), false, m_header->tools().button(ViewerTools::Tool::more));
}

void ViewerScreen::copyDocumentText()
{
    const std::optional<QString> path = url();
    if (!path) return;
    // A large document takes seconds to read: the window stays live, and the
    // answer comes whether or not the viewer is still open by then.
    QThreadPool::globalInstance()->start([file = *path] {
        // A file that cannot be read gives no rows and so an empty text, the same as a document
        // holding nothing but spaces. Both end in the failure toast, with the clipboard left as it
        // was.
        const auto rows = DocumentView::loadRows(file);
        std::vector<DocBlock> blocks;
        if (rows)
            for (const DocFlow::Row& shown : *rows) blocks.push_back(shown.block);
        QString text = DocThumbnail::plainText(blocks).trimmed();
        // The clipboard and toasts are used on the main thread, so the text is moved into a call
        // queued on the application. Nothing here refers to the screen.
        QMetaObject::invokeMethod(qApp, [text = std::move(text)] {
            if (text.isEmpty()) {
                Toasts::shared().show(QStringLiteral("Couldn’t read this document’s text"),
                                      QStringLiteral("Open it in its app to copy the text from there."),
                                      QStringLiteral("exclamationmark.circle"));
                return;
            }
            QApplication::clipboard()->setText(text);
            Toasts::shared().show(QStringLiteral("Text copied"), std::nullopt, QStringLiteral("document.on.document"));
        });
    });
}

void ViewerScreen::showInFiles()
{
    // An edited copy stands for its original outside the library.
    const std::optional<QString> original = m_library.editOriginalURL(m_node.id);
    // The namespace is spelled out because this method hides the free function of the same name.
    // With neither an original nor a path nothing happens.
    if (const std::optional<QString> path = original ? original : url()) corbelia::showInFiles({*path});
}

void ViewerScreen::contextMenuEvent(QContextMenuEvent* event)
{
    // The content's menu is off while editing (the editor has its own) and
    // over a missing file, whose panel offers what can be done.
    if (!window() || (m_edit && m_edit->editing()) || fileMissing()) return;
    // Two coordinate systems are in use: the slide lookup takes the global position, while the
    // menu is placed by the point mapped into the window.
    std::vector<MenuEntry> entries = contextMenuItems(event->globalPos());
    const QPointF at = mapTo(window(), event->pos());
    // The suffix gives this menu an id apart from the More menu's. The empty rectangle sits 6.6
    // below the pointer, so a click at y 100 anchors the menu at 106.6.
    MenuCenter::shared().open(moreMenuID() + QStringLiteral("-context"), QRectF(at.x(), at.y() + 6.6, 0, 0),
                              MenuPlacement::at, 240, std::move(entries));
}

} // namespace corbelia
