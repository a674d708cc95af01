#pragma once

#include "viewers/documents/DocBlockView.h"
#include "viewers/documents/DocFind.h"
#include "viewers/documents/DocFlow.h"
#include "viewers/documents/TableMeasures.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corbelia {

class FindBar;
class PreviewLoading;
class PreviewUnavailable;
class ViewerFoot;
class ZoomControl;
struct Transition;

// The reading place a viewer screen shares with the view that shows a
// document: a position waiting to be applied (a fraction of the scrollable
// distance) and the question for the current one.
struct DocPlace {
    std::optional<double> pending;
    std::function<void(std::function<void(std::optional<double>)>)> reading =
        [](std::function<void(std::optional<double>)> done) { done(std::nullopt); };
    qint64 turn = 0;
};

// A document (RTF, OpenDocument, presentation text) as a read-only sheet:
// its blocks laid out on a white card at the zoom of 50 to 200 %, links
// that open (web and mail at once, anything else after asking) and links
// inside the document that scroll to their heading. Reads the file away
// from the main thread; a failed reload keeps what is shown.
class DocumentView : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Inputs {
        QString url;
        double version = 0;
        std::shared_ptr<DocPlace> place;
        double viewerTop = 0;
        std::optional<QString> find; // a phrase to open the document at
        // The viewer's find, which this view lends its engine while shown.
        QPointer<DocFind> finder;
    };
    explicit DocumentView(const Inputs& inputs, QWidget* parent = nullptr);
    ~DocumentView() override;

    // Reads and lays out a document; any thread. None when it cannot be read.
    static std::optional<std::vector<DocFlow::Row>> loadRows(const QString& path);
    // The identity of a load: a new one reloads, an equal one does not.
    static QString loadKey(const QString& path, double version);
    // The zoom after a step of n (0 resets to 100).
    static int zoomStep(int zoom, int n);
    // What a click on a link does.
    enum class LinkAction { anchor, open, ask, none };
    static LinkAction linkAction(const QString& target);

    // Shows a new version of the file; the same path and version do nothing.
    void update(const QString& url, double version);
    int zoom() const { return m_zoom; }
    void setZoom(int percent);
    double scale() const { return m_zoom * 1.1 / 100; }
    bool loaded() const { return m_rows.has_value(); }
    bool failed() const { return m_failed; }
    const std::vector<DocFlow::Row>& rows() const;
    // The current reading position, none when the whole document fits.
    std::optional<double> readingPosition() const;
    // Scrolls so that the point of row `id` at `anchor` (a fraction of its
    // height) meets the same point of the visible area, the top edge just
    // under the viewer's header: at once, and again after 0.15 s and 0.4 s
    // in case the layout above the row was still settling. False when the
    // row is unknown now.
    bool scrollToRow(qint64 id, double anchor = 0);
    // Follows a link inside the document to the heading its text names.
    bool followAnchor(const QString& target);
    // The row and phrase highlighted now, if any.
    std::optional<std::pair<qint64, QString>> lit() const { return m_lit; }
    // Ends the highlight of the phrase opened at or the heading jumped to.
    void clearLit();
    // Where a row lies on the sheet, in content coordinates (an estimate
    // for a row not laid out yet).
    std::optional<QRectF> rowRect(qint64 id) const;
    // How far a table wider than the sheet is scrolled sideways, in points;
    // 0 for any other row.
    double sideways(qint64 id) const;
    // Scrolls such a table sideways by `dx` points, held inside its width;
    // false when the row does not scroll.
    bool scrollSideways(qint64 id, double dx);
    // The same for a table inside the row (in a quote or a cell) that is
    // wider than its place, by its index among the row's nested ones.
    bool scrollNested(qint64 id, size_t table, double dx);
    ZoomControl* zoomControl() const { return m_zoomControl; }
    ViewerFoot* foot() const { return m_foot; }
    FindBar* findBar() const { return m_findBar; }
    // How the find bar comes and goes: a scale about its top right corner
    // with a fade.
    static Transition findBarTransition();
    // A find bar comes in with that transition, and goes once it has left
    // (disabled meanwhile, so that it takes no more keys).
    static void arriveFindBar(QWidget* bar);
    static void leaveFindBar(QWidget* bar);
    // Text picked with the pointer, in one paragraph, code block or cell at
    // a time; Ctrl+C copies it (DocumentView+Select.cpp).
    QString selectedText() const;
    bool copySelection() const;
    void clearSelection();
    // The elements of the rows laid out now, for assistive technology.
    struct ShownElement {
        qint64 row = 0;
        DocBlockView::Element element;
    };
    std::vector<ShownElement> shownElements() const;
    // Where one of them is on the screen.
    QRect screenRect(const ShownElement& element) const;
    // Applies a load's result: rows replace what is shown; none shows the
    // failure panel unless rows are already shown, which then stay.
    void apply(std::optional<std::vector<DocFlow::Row>> rows);

Q_SIGNALS:
    void loadedChanged();
    void zoomChanged(int percent);
    // A link that asks before it opens.
    void openRequested(const QString& url);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    // A row of the sheet: its place, and its view once it came near the
    // visible area (until then its height is an estimate).
    struct Laid {
        qint64 id;
        double gap;  // above the row, screen points
        QRectF rect; // content coordinates
        DocBlockView::Context context;
        std::unique_ptr<DocBlockView> view;
    };
    void load();
    void relayout();
    // Rows are laid out only near the visible area: the rows within a
    // screen above and below it get their views, rows above the first one
    // shown keep it where it is when their real height replaces the
    // estimate.
    void layOutNear();
    // The row's view and those around it, for a scroll to it.
    void layOutAround(qint64 id);
    bool build(Laid& laid);
    // Stacks the rows from the top with their gaps and sets the range.
    void stack();
    void applyPending();
    void placeParts();
    void openLink(const QString& target);
    std::optional<QString> linkAt(QPoint viewportPoint) const;
    // A viewport point in a laid row's own coordinates, with the row's
    // sideways offsets.
    QPointF inRow(const Laid& laid, QPoint viewportPoint) const;
    std::vector<double> nestedOffsets(qint64 id) const;
    Laid* laidAt(QPoint viewportPoint);
    Laid* laidWithID(qint64 id);
    bool startSelection(QPoint viewportPoint);
    void dragSelection(QPoint viewportPoint);
    void reveal(qint64 row, const QString& phrase, bool third);
    // The highlight ends at the next click anywhere, or after 4 s; with
    // `whileFinding` false it stays while the find bar is open.
    void clearLitAtNextClick(qint64 row, bool whileFinding);
    // Find in the document (DocumentView+Find.cpp).
    void lendFindEngine();
    void syncFindBar();
    std::vector<qint64> findRows(const QString& phrase);

    Inputs m_inputs;
    QString m_key;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<std::vector<DocFlow::Row>> m_rows;
    bool m_failed = false;
    bool m_shownFind = false;
    std::optional<std::pair<qint64, QString>> m_lit;
    bool m_litByFind = false; // find's mark stays until find takes it away
    int m_findToken = 0;
    FindBar* m_findBar = nullptr;
    QString m_foundPhrase;
    std::vector<qint64> m_found;
    int m_zoom = 100;
    std::vector<Laid> m_laid;
    RowTableMeasures m_tableMeasures;
    bool m_laying = false;
    std::map<qint64, double> m_sideways; // kept across layouts, by row
    std::map<qint64, std::vector<double>> m_nestedSideways;
    struct Selecting {
        qint64 id = 0;
        size_t text = 0;
        int anchor = 0;
        bool dragging = false;
    };
    std::optional<Selecting> m_selecting;
    QRectF m_card;
    double m_contentHeight = 0;
    PreviewLoading* m_loading = nullptr;
    PreviewUnavailable* m_failure = nullptr;
    ZoomControl* m_zoomControl = nullptr;
    ViewerFoot* m_foot = nullptr;
};

} // namespace corbelia
