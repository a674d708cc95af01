#pragma once

#include "interface/MenuEntry.h"
#include "interface/Motion.h"
#include "library/Node.h"
#include "pages/blocks/EmbedBar.h"
#include "viewers/pdf/PDFKitView.h"
#include "viewers/screen/ViewerHeader.h"
#include "viewers/screen/ViewerKeys.h"
#include "viewers/screen/ViewerRoutes.h"
#include "viewers/screen/ViewerTools.h"

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace corbelia {

class ChromeCanvas;
class DialogLayer;
class DocFind;
struct DocPlace;
class FileEdit;
class FileSketch;
class SheetPick;
class TextFileView;
class FindBar;
class GlassIconButton;
class Library;
class PDFKitView;
class ScreenTrail;
class PDFState;
class ViewerPDFPane;
class VideoSlot;

// The one view that shows an item in the viewer: full-window over the
// canvas, in a pane, or embedded in a page. From top to bottom it draws the
// header (title and tool pill), then the content chosen by the file's kind:
// the PDF pane with its loading and failure layers, find bar and controls,
// the missing-file and no-preview panels, or a converted preview. The item
// is the given library's, which outlives the screen. Main thread only.
class ViewerScreen : public QWidget {
    Q_OBJECT
public:
    struct Options {
        Node node;
        bool embedded = false;
        bool lightbox = false;
        std::optional<int> startPage;
        // In a pane: the pane's own buttons, made afresh for every pill and
        // ending it; the pane's title, which stands in for the file's name;
        // and the room the pane keeps at the header's leading edge.
        std::function<QList<QWidget*>(QWidget* parent)> paneControls = nullptr;
        std::function<QWidget*(QWidget* parent)> paneTitle = nullptr;
        double paneInset = 0;
        // Embedded in a page: the card's bar style; the header is the embed bar.
        std::optional<EmbedBarStyle> embedBar = std::nullopt;
        // The window's canvas: a full-window screen over it names the item
        // by its trail of folders.
        ChromeCanvas* canvas = nullptr;
    };

    // What fills the content area, as ViewerRoutes chooses it.
    using Route = ViewerRoute;

    // The room a floating header takes above the content.
    static double topInset(bool embedded, bool pageEmbed);
    static bool narrow(double width, bool embedded);
    // The PDF view's insets under a header band of `top`.
    static double pdfInsetTop(double top) { return std::max(top - 19.8, 0.0); }
    static constexpr double pdfInsetBottom = 50.60000000000001;

    // The name a download starts from: the title made a bare file name,
    // with the file's extension when the title lacks it.
    static QString downloadName(const QString& title, const QString& url);
    // The first free name in `folder`: "Report.pdf", "Report (1).pdf", ...
    static QString downloadTarget(const QString& folder, const QString& name);
    // The message of "Can’t find this file".
    static QString missingMessage(const Node& node, const QString& url);
    // The part of a document view's identity that follows the phrase to
    // reveal: empty without one, else the phrase, "#" and the item's asks.
    static QString revealKey(const std::optional<QString>& phrase, int asks);

    ViewerScreen(Library& library, const Options& options, FileEdit* edit, FileSketch* sketch,
                 QWidget* parent = nullptr);
    ~ViewerScreen() override;
    // The screen is going (its deletion comes a turn later): it is hidden
    // and gives the keys up at once, so that they reach what it uncovers.
    void retire();

    const Node& node() const { return m_node; }
    bool embedded() const { return m_embedded; }
    // Shown in a page's embed card, under the card's embed bar.
    bool pageEmbed() const { return m_embedded && !m_pane && m_embedBar.has_value(); }
    // Page embeds of files show this viewer in its embedded form.
    static void installPageEmbeds();
    ViewerHeader* header() const { return m_header; }
    // A pane hands in a new title (or none) and inset as its place in the
    // strip changes, and has its controls made again when they change.
    void setPaneTitle(std::function<QWidget*(QWidget* parent)> title, double inset);
    void renewPaneControls();
    std::optional<QString> url() const;
    bool fileMissing() const;
    bool sketchable() const;
    // The file being edited has gone from the disk.
    bool editedFileGone() const;
    QColor ground() const;
    double fileVersion() const;
    QString moreMenuID() const;
    // The header's facts: the extension in capitals and the size, joined by " · ".
    static QString facts(const Node& node);
    QString facts() const;
    // Under a page's embed bar a picture's facts end with its pixel size,
    // once measured.
    QString factsWithPixels() const;
    const std::optional<QSizeF>& pixels() const { return m_pixels; }
    const ViewerHeaderFit::Room& headerRoom() const { return m_header->room(); }
    // Fits the header again, for when the room its row shares with the
    // window's menus changed without the screen's size changing.
    void refitTopRow() { refitHeader(); }
    QLabel* titleLabel() const { return m_header->titleLabel(); }
    QLabel* detailsLabel() const { return m_header->detailsLabel(); }
    QLabel* editedHereMark() const { return m_header->editedHereMark(); }
    QWidget* fileGlyph() const { return m_header->fileGlyph(); }
    // The trail of folders of the header over a canvas, else none.
    ScreenTrail* trail() const { return m_header->trail(); }
    double trailRoom() const { return m_header->trailRoom(); }
    // The tool cluster as planned last.
    const std::vector<ViewerTools::Button>& tools() const;
    // The full-window content grows in from where the item was opened.
    static Transition openingTransition();
    // The rows of the More menu; none opens nothing.
    std::vector<MenuEntry> moreMenuEntries();
    void showMoreMenu();
    // The entries of the content's right-click menu, for the pointer at
    // `screenPoint`.
    std::vector<MenuEntry> contextMenuItems(QPoint screenPoint);
    // Copies the text of a document to the clipboard.
    void copyDocumentText();
    void showInFiles();

    PDFState& pdf() const { return *m_pdf; }
    // This screen's entry in the key routing.
    ViewerKeys::Entry& keys() const { return *m_keys; }
    // The reading place the document views and the Word editor hand on.
    DocPlace& docPlace() const { return *m_docPlace; }
    PDFKitView* pdfView() const;
    FindBar* findBar() const;
    QWidget* content() const { return m_content; }
    // The header's button for picture in picture (video files only).
    GlassIconButton* pictureInPictureButton() const;
    void togglePictureInPicture();

    // Copies the file into the Downloads folder, never over a file there.
    void download();
    // Writes a download through `write` into the Downloads folder and
    // reports the result in the toast `toast`.
    void saveToDownloads(const QString& name, const QString& toast,
                         std::function<bool(const QString& target)> write);
    // The same for a screen that may have closed meanwhile.
    static void writeToDownloads(QPointer<ViewerScreen> screen, const QString& name, const QString& toast,
                                 std::function<bool(const QString& target)> write);
    void findInPDF();
    void toggleSketch();
    // Starts editing, at the reading place of a Word document.
    void beginEditing();
    void saveEdits(bool force);
    void saveDrawings(bool force);
    // Drops the drawings not saved and takes the file as it is now.
    void openTheirDrawings();
    void downloadWithDrawings();
    void fitPDFWidth();
    void openInApp();
    // Asks before opening a link of a document that is neither a web nor a
    // mail address, since it could run something on this computer.
    void askToOpen(const QString& url);
    // Rebuilds the content for the item as it is now.
    void rebuild();

Q_SIGNALS:
    // The header's untucked tool pill has a new width.
    void topRowMeasured();
    void downloaded(const QString& path);
    void downloadFailed();

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildHeader();
    // Fits the header to what the screen shows now.
    void refitHeader();
    // What the tool pill shows and what its buttons do (ViewerScreen+Tools.cpp).
    ViewerTools::State toolState() const;
    void syncTools();
    void runTool(ViewerTools::Tool tool);
    // Documents switch between paged and reflowed as the width crosses the
    // band, keeping the reading place (ViewerScreen+Content.cpp).
    void followDocumentWidth();
    bool narrowDocumentNow() const;
    // Editing (ViewerScreen+Edit.cpp).
    bool editable() const;
    void buildEditControls();
    void syncEdit();
    void syncBanner();
    void syncQuestion();
    void keysToFile();
    void downloadEdits();
    void buildContent();
    void layoutParts();
    // Tab walks the screen as it is drawn: the header, then what it floats
    // over, whenever each was made.
    void orderTabs();
    // The content a reader and the keys reach is heard by the file's name.
    void nameContent();
    void syncPictureInPicture();
    // Shows the file again when it changed on disk, in every viewer; a clean
    // edit session takes the new file, and a file gone while edited shows
    // its note at once.
    void followFileVersion();
    void reloadCleanEdit();
    // A full-window viewer follows a new page or phrase asked of the open item.
    void followRequest();
    PDFKitView::Inputs pdfInputs(const QString& path) const;
    QString revealIdentity() const;
    // Measures an embedded picture's pixel size off the main thread.
    void measurePixels();

    Library& m_library;
    Node m_node;
    bool m_embedded;
    bool m_lightbox;
    bool m_pane;
    std::function<QList<QWidget*>(QWidget* parent)> m_paneControls;
    std::function<QWidget*(QWidget* parent)> m_paneTitle;
    double m_paneInset;
    std::optional<EmbedBarStyle> m_embedBar;
    EmbedVeil* m_veil = nullptr;
    std::optional<int> m_startPage;
    ChromeCanvas* m_canvas = nullptr;
    QPointer<FileEdit> m_edit;
    QPointer<FileSketch> m_sketch;
    std::unique_ptr<PDFState> m_pdf;
    std::unique_ptr<DocFind> m_doc;
    std::shared_ptr<DocPlace> m_docPlace;
    std::unique_ptr<ViewerKeys::Entry> m_keys;
    int m_zoomHolder = 0; // the document view's zoom hook
    Route m_route = Route::noPreview;
    ViewerHeader* m_header = nullptr;
    bool m_narrow = false;
    bool m_grown = false;   // the full-window opening has played
    std::optional<bool> m_docNarrow; // the last narrow-or-wide decision for documents
    bool m_instant = false; // shown without it: it replaced another item
    bool m_asking = false; // the unsaved-edits question is up, or went less than 0.11 s ago
    bool m_answered = false; // it was answered Save or Discard and has not gone yet
    QWidget* m_content = nullptr;
    QPointer<TextFileView> m_reading; // shown over a text editor until it stands where the reader was
    QWidget* m_banner = nullptr;
    DialogLayer* m_dialog = nullptr;
    ViewerPDFPane* m_pdfPane = nullptr; // the content while it is a PDF
    SheetPick* m_sheetPick = nullptr; // the picked cell of a spreadsheet, one per open item
    VideoSlot* m_video = nullptr;
    QMetaObject::Connection m_pipWatch;
    double m_shownVersion = 0;
    QString m_shownReveal; // the reveal identity the document or text view was built with
    bool m_requestPending = false; // a new page or phrase waits for the next turn
    std::optional<QSizeF> m_pixels;
    int m_pixelsTicket = 0; // a newer measure drops the answers of older ones
};

} // namespace corbelia
