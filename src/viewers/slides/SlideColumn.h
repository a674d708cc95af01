#pragma once

#include "viewers/slides/SlideImages.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

class QTimer;
class QVariantAnimation;

namespace corbelia {

class Deck;
struct MenuEntry;
struct SlideRenderState;

// The reading place shared by every column of one presentation view, so
// that a column made again (a new version of the file) keeps it.
class SlidePlace {
public:
    double anchor = 0;           // in slides from the top
    std::optional<int> asked;    // the last slide request applied
    bool focused = false;        // focus was taken once
    bool hadKeys = false;        // the column had the keyboard when it went
};

// A presentation shown as one scrolling column of slide pictures drawn on
// two background threads. Only the slides near the view hold pictures;
// pictures come from the process-wide cache first, at widths in steps of
// 128 pixels that follow the view, the screen and the zoom. Main thread.
class SlideScroller : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Inputs {
        std::shared_ptr<const Deck> deck;
        QString stamp;
        std::optional<QString> url;
        std::optional<QString> nodeID;
        std::shared_ptr<SlidePlace> place;
        std::optional<QString> standIn;
        std::optional<int> page; // counted from 0
        bool focus = false;
        double top = 26.4;
    };
    // Rendering priorities, highest first.
    enum Priority { normal = 1, high = 2, veryHigh = 3 };

    explicit SlideScroller(const Inputs& inputs, QWidget* parent = nullptr);
    ~SlideScroller() override;

    // The viewer's later inputs: the file and item, and a slide request.
    void update(const std::optional<QString>& url, const std::optional<QString>& nodeID, std::optional<int> page);

    void goTo(int slide);
    // Animated, the column glides there over 0.3 s.
    void scrollBy(double distance, bool animated = false);
    bool gliding() const;
    void zoom(double magnification);
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    // The slide under a point of this widget, or none.
    std::optional<int> slideAt(QPoint point) const;
    std::vector<MenuEntry> menuEntries(std::optional<int> slide) const;
    // The "Copy slide" row for the slide under a point on the screen, in
    // whichever shown column holds it; the file viewer's own context menu
    // adds it.
    static std::optional<MenuEntry> menuEntry(QPoint screenPoint);
    // The rows every presentation menu ends with: "Open in" each
    // application that opens the file, then showing it in its folder.
    static std::vector<MenuEntry> fileRows(const QString& path);
    void copySlide(int slide);

    QSizeF slideSize() const { return m_slide; }
    int page() const { return m_page; }
    double magnification() const { return m_magnification; }
    QRectF visibleRect() const; // in column points
    QRectF tileFrame(int slide) const;
    int pixelWidth() const;
    const std::set<int>& failed() const { return m_failed; }
    bool holding() const { return m_holding.has_value(); }
    // The picture a tile shows now, if any.
    std::optional<QImage> shown(int slide) const;
    // A resize or a pinch under way: only empty tiles start renders until
    // it has settled.
    bool live() const { return m_liveResize || m_liveMagnify; }
    // How long after its last step a resize or a pinch counts as ended.
    static constexpr int settleMs = 250;
    // The backing scale pictures are made for; the window's when unset.
    std::optional<double> backingScale;

    // Tests hold each render here, on its rendering thread, before it draws
    // (none lets renders run).
    static void setRenderGateForTesting(std::function<void(int slide)> gate);

    // Called by the rendering threads' completions on the main thread.
    void finish(int slide, int pixels, const QImage& image, double ms);

Q_SIGNALS:
    void pageChanged(int page);
    // A slide gave no picture because the deck refused one of its parts as
    // hostile: what the column would show is not the document.
    void refused();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool viewportEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    struct Tile {
        std::optional<QImage> image;
        int pixels = 0;
    };
    struct Pending {
        std::shared_ptr<SlideRenderState> state;
        class QRunnable* job = nullptr;
        int pixels = 0;
        Priority priority = normal;
    };

    void layOut();
    void settleLater(bool& flag, QTimer*& timer);
    static QEasingCurve scrollCurve();
    void fillTiles();
    void render(int slide, int pixels, Priority priority);
    void cancel(Pending& pending);
    MenuEntry copyEntry(int slide) const;
    void releaseHold();
    void report(int page);
    void syncScrollBars();
    void scrollTo(double y);
    double pitch() const { return m_slide.height() + SlideLayout::gap; }
    double backing() const;

    Inputs m_in;
    double m_opening = 0;
    std::optional<int> m_openAt;
    std::set<int> m_standing;
    std::map<int, Tile> m_tiles;
    QSizeF m_slide;
    double m_columnHeight = 0;
    int m_page = 0;
    double m_lastY = 0;
    bool m_keepingPlace = false;
    int m_ahead = 1;
    double m_magnification = 1;
    QPointF m_origin; // the top-left corner of the view in column points
    QThreadPool m_queue;
    std::map<int, Pending> m_pending;
    std::set<int> m_failed;
    QElapsedTimer m_opened;
    bool m_firstShown = false;
    std::optional<std::set<int>> m_holding;
    bool m_held = false;
    bool m_liveResize = false;
    bool m_liveMagnify = false;
    QTimer* m_resizeSettle = nullptr;
    QTimer* m_magnifySettle = nullptr;
    QVariantAnimation* m_glide = nullptr;
};

} // namespace corbelia
