#pragma once

#include "viewers/pdf/PDFDocument.h"
#include "viewers/pdf/PDFTextPick.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace corbelia {

class FileSketch;
class PDFState;
class PDFPageRenderer;

// The view every PDF of the application shows in: the pages one below the
// other, each drawn by poppler on a worker thread at the shown scale, with
// the application's keys, highlighted matches, the selection and one
// overlay per shown page. View coordinates have their origin at the top left
// of the viewport and grow downwards. Main thread only.
class PDFPagesView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double pageMargin = 8.8; // above and below each page, in points
    static constexpr double minimumScale = 0.1;
    static constexpr double maximumScale = 20.0;

    explicit PDFPagesView(QWidget* parent = nullptr);
    ~PDFPagesView() override;

    void setState(PDFState* state);
    PDFState* state() const;
    void setSketch(FileSketch* sketch);

    void setDocument(std::shared_ptr<PDFDocument> document);
    // The file a document is about to come from: the drawing thread starts
    // reading its own copy now.
    void prepare(const QString& path);
    const std::shared_ptr<PDFDocument>& document() const { return m_document; }
    int pageCount() const { return m_document ? m_document->pageCount() : 0; }

    double scaleFactor() const { return m_scale; }
    // Held within the view's own limits, like any PDF view.
    void setScaleFactor(double scale);
    bool autoScales() const { return m_autoScales; }
    void setAutoScales(bool on) { m_autoScales = on; }
    void setContentInsets(double top, double bottom);
    double insetTop() const { return m_insetTop; }
    double insetBottom() const { return m_insetBottom; }

    // Geometry, in view coordinates.
    QRectF pageRect(int page) const;
    // The page's own size in PDF points (its crop box), empty out of range.
    QSizeF pageSize(int page) const;
    std::optional<int> pageAt(const QPointF& point, bool nearest) const;
    QPointF convertToPage(const QPointF& point, int page) const;
    QPointF convertFromPage(const QPointF& point, int page) const;
    QRectF convertRectFromPage(const QRectF& rect, int page) const;
    std::vector<int> visiblePages() const;
    // The page at the top of the view, the way a reader names the page
    // they are on when nothing better is known.
    std::optional<int> currentPage() const;
    void goToPage(int page);
    void goToSelection(const PDFSelection& selection);

    // The scroll position: the document point at the viewport's top left.
    QPointF origin() const;
    void scrollTo(const QPointF& origin);
    QPointF constrain(const QPointF& origin) const;
    QSizeF documentSize() const;

    void setHighlightedSelections(std::vector<PDFSelection> selections);
    void setCurrentSelection(const std::optional<PDFSelection>& selection);
    const std::optional<PDFSelection>& currentSelection() const { return m_selection; }
    // Puts the picked text on the clipboard; false when nothing is picked.
    bool copySelection() const;
    // The page's words in reading order, listed once per document; none
    // for a page whose words take past the pick's budget.
    std::shared_ptr<const std::vector<PDFTextPick::Word>> pageWords(int page);

    // The overlay provider: asked for an overlay when a page comes into
    // view, told before one is shown; overlays go when their page leaves.
    std::function<QWidget*(int page)> overlayForPage;
    std::function<void(QWidget* overlay, int page)> willDisplayOverlay;
    QWidget* overlay(int page) const;
    std::vector<QWidget*> overlays() const;

    // A live picture of the page at the shown scale has been drawn.
    bool pageDrawnLive(int page) const;

Q_SIGNALS:
    void pageChanged();
    void scaleChanged();
    void visiblePagesChanged();
    void boundsChanged();
    void frameChanged();
    void livePageDrawn(int page);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool viewportEvent(QEvent*) override;

private:
    friend class PDFPageRenderer;
    struct Live {
        QImage image;
        int width = 0;
        bool drawn = false;
    };
    void relayout();
    void updateBars();
    double pageTop(int page) const; // document coordinates
    double documentWidth() const;
    int pixelWidth(int page) const;
    void afterMove();
    void syncOverlays();
    void requestRenders();
    void rendered(int generation, int page, int width, const QImage& image);

    QPointer<PDFState> m_state;
    QPointer<FileSketch> m_sketch;
    std::shared_ptr<PDFDocument> m_document;
    std::vector<double> m_tops; // at scale 1, from the first page's margin
    double m_widest = 0;
    double m_scale = 1.0;
    bool m_autoScales = false;
    double m_insetTop = 0, m_insetBottom = 0;
    std::vector<PDFSelection> m_highlights;
    std::optional<PDFSelection> m_selection;
    // A pick under way: its page, where it started and the page's words.
    struct Pick {
        int page = 0;
        QPointF from;
        std::shared_ptr<const std::vector<PDFTextPick::Word>> words;
    };
    std::optional<Pick> m_pick;
    PDFTextPick::PageWords m_words;
    QHash<int, QPointer<QWidget>> m_overlays;
    QHash<int, Live> m_live;
    std::set<std::pair<int, int>> m_asked;
    std::vector<int> m_visible;
    std::optional<int> m_current;
    std::unique_ptr<PDFPageRenderer> m_renderer;
    int m_generation = 0;
    bool m_moving = false;
};

} // namespace corbelia
