#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <optional>

class QTimer;

namespace corbelia {

class DocFind;
class QuickLookView;
struct DocPlace;

// Drives the platform's preview of a document (a QuickLookView: the file
// converted to PDF and shown in a PDF view) for the document viewer that
// hosts it: tells it when a showing has really been drawn, zooms by
// narrowing the page to a centred column, reads and sets the reading place,
// lends the viewer's find, and shows a changed file again under a picture of
// the old page, put back at the old scroll position. Every load is watched
// every 0.1 s and ends at the latest after 12 s; a file the preview cannot
// show ends its load with noPage() and then ready(). Main thread only; the
// host holds the view, and the view holds the place and find weakly.
class ReadyQuickLookView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString url;
        double version = 0;
        int zoom = 100;
        bool zooms = true;
        std::shared_ptr<DocPlace> place;
        DocFind* find = nullptr;
        double viewerTop = 0; // keeps the find bar clear of the viewer's header
    };
    // Where the page stands for a zoom: a centred column no wider than the
    // room, and the page's own magnification against its first width.
    struct Column {
        int x = 0;
        int width = 0;
        double pageZoom = 1;
        bool operator==(const Column&) const = default;
    };
    static Column column(int zoom, double base, double room);
    static constexpr int pollMillis = 100;
    static constexpr double giveUpSeconds = 12;

    explicit ReadyQuickLookView(const Inputs& inputs, QWidget* parent = nullptr);
    ~ReadyQuickLookView() override;

    // Takes a new zoom, place or version: a new version (or file) shows again.
    void update(const Inputs& inputs);

    QuickLookView* preview() const { return m_preview; }
    bool hasPage() const { return m_page != nullptr; }
    bool loading() const { return !m_done; }
    int rounds() const { return m_rounds; }

Q_SIGNALS:
    // The width of the area the page lives in, whenever it changes.
    void roomChanged(double width);
    void pageFound();
    void noPage();
    // A picture of the old page and where it stood (this view's
    // coordinates), or none to drop it.
    void standIn(const QImage& picture, const QRectF& frame);
    void standInDropped();
    void ready();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void watchLoad();
    void poll();
    void adopt(QWidget* page);
    void applyZoom();
    void reload(bool newFile);
    void finish();
    std::optional<double> readPlace() const;
    void goToPlace(double fraction);
    std::optional<double> scrollOffset() const;
    void restoreOffset(double y);

    Inputs m_inputs;
    QuickLookView* m_preview = nullptr;
    QPointer<QWidget> m_page;
    double m_base = 0;
    double m_room = 0;
    bool m_placing = false;
    std::optional<double> m_restoreY;
    bool m_standingIn = false;
    int m_rounds = 0;
    bool m_done = true;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_started;
};

} // namespace corbelia
