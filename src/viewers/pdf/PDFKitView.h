#pragma once

#include "viewers/pdf/PDFDocument.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QTimer;

namespace corbelia {

class FileSketch;
class PDFPagesView;
class PDFState;
class SketchPageView;

// Shows one PDF file: reads it off the main thread, keeps the screen's
// PDFState in step with the page view, shows and rings a requested page,
// lays an overlay over every shown page when the file has drawings, covers
// pages with cached pictures while they render, refits to the width, and
// after 25 pages seen reads the file afresh and swaps the new document in
// without losing the place. Opening never changes the file: form fields
// made read-only live in the shown copy only. Main thread only.
class PDFKitView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString url;
        std::optional<int> page;
        PDFState* state = nullptr;
        double version = 0;
        FileSketch* sketch = nullptr;
        bool focus = false;
        std::optional<QString> nodeID;
        bool ring = true;
        int request = 0;
        double insetTop = 0, insetBottom = 0;
    };

    // One read of the file, made on a worker thread and handed over whole.
    struct Loaded {
        std::shared_ptr<PDFDocument> document; // none when the file is no readable PDF
        double widest = 1;
        double millis = 0;
        // With `stampsApart` (a file with drawings), the program's own
        // stamps are read out for the overlays to draw.
        static Loaded read(const QString& path, bool stampsApart = false);
    };
    static constexpr int measuredPages = 3000;
    static constexpr int pagesBeforeFresh = 25;

    explicit PDFKitView(const Inputs& inputs, QWidget* parent = nullptr);
    ~PDFKitView() override;

    // Applies changed inputs: a new file loads, a page request shows the
    // page again, a changed file is swapped in place.
    void update(const Inputs& inputs);

    PDFPagesView* pagesView() const { return m_view; }
    const QString& url() const { return m_url; }
    double version() const { return m_version; }
    const std::set<int>& covered() const { return m_covered; }
    std::vector<SketchPageView*> overlayViews() const;

    // Where the diagnostic lines go: the log under the test driver.
    std::function<void(const QString&)> logLine;
    static bool driverLogging();

    void load(const QString& url, bool replace, std::optional<int> page, bool focus, bool fresh);
    void showPage(std::optional<int> page);
    void cover(SketchPageView* overlay);
    void pagesSeen();
    void scheduleFreshRead(int attempts, double after);
    void freshRead(int attempts);
    void cancelFreshRead();

Q_SIGNALS:
    // A load (first show or swap) has finished, shown or skipped.
    void loadFinished();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void observe();
    void showLoaded(const Loaded& loaded, std::optional<int> page, bool focus);
    void swap(const Loaded& loaded, bool fresh);
    QWidget* overlayFor(int page);
    void willDisplay(QWidget* overlay, int page);
    void notePage();
    void syncPage();
    void scaleChanged();
    void refit();
    void deferRefit();
    void write(const QString& line);
    bool selectionPicked() const;
    static double now();

    PDFPagesView* m_view;
    QPointer<PDFState> m_state;
    QPointer<FileSketch> m_sketch;
    QString m_url;
    std::optional<QString> m_nodeID;
    bool m_rings = true;
    double m_version = 0;
    std::optional<int> m_shownPage;
    int m_shownRequest = 0;
    std::optional<std::pair<int, double>> m_ring;
    int m_loadTurn = 0;
    double m_insetTop = 0, m_insetBottom = 0;
    std::set<int> m_visible;
    int m_seenSinceFresh = 0;
    QTimer* m_freshWork = nullptr;
    double m_holdCoversUntil = -1e18;
    std::set<int> m_covered;
    double m_pageNoted = -1e18;
    QTimer* m_pendingPage = nullptr;
    bool m_fitPending = false;
    bool m_awaitingPanes = false; // a refit waits for a divider drag to end
    bool m_awaitingResize = false; // a refit waits for the window's live resize to end
};

} // namespace corbelia
