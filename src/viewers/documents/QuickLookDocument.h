#pragma once

#include "viewers/documents/QuickLookZoom.h"
#include "viewers/documents/ReadyQuickLookView.h"
#include "viewers/ZoomKeys.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QKeyEvent;
#include <memory>
#include <optional>

namespace corbelia {

class DocFind;
class ViewerFoot;
class ZoomControl;
struct DocPlace;

// A document the application does not draw itself, shown through the
// platform's preview with the viewer's own chrome: the zoom control at the
// foot (Word documents), the shared find bar, a loading layer that shows the
// item's first-page picture at once, and the old page's picture over the
// view while a changed file is shown again. Main thread only.
class QuickLookDocument : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString url;
        double version = 0;
        std::shared_ptr<DocPlace> place;
        QPointer<DocFind> find;
        QPointer<ZoomKeys> zoomKeys;
        bool zooms = true;
        QString firstPage; // the item's thumbnail file; empty for none
        double viewerTop = 0;
    };
    static constexpr double compactBelow = 440;

    explicit QuickLookDocument(const Inputs& inputs, QWidget* parent = nullptr);
    ~QuickLookDocument() override;

    // A new version (or file) shows again; the zoom and place stay.
    void update(const QString& url, double version);

    const QuickLookZoom& zoom() const { return m_zoom; }
    bool ready() const { return m_ready; }
    ReadyQuickLookView* driver() const { return m_driver; }
    ZoomControl* zoomControl() const { return m_control; }
    // The first-page picture, read from disk on first ask and kept.
    const QImage& firstPage();

    void zoomOut();
    void zoomIn();
    void actualSize();
    void fitRoom();
    // Whether a zoom key went to the zoom-key step (the viewer's keys reach
    // the preview's own PDF view otherwise).
    bool takeZoomKey(const QKeyEvent& event);

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class LoadingLayer;
    class StandInLayer;
    void changeZoom(const QuickLookZoom& zoom);
    void step(void (QuickLookZoom::*action)());
    void markReady();
    void rebuildControl();
    void placeParts();
    // What the driver is told: the file, the zoom shown and the services.
    ReadyQuickLookView::Inputs driverInputs() const;
    // The key step of a zoom key typed in this view, if it is one.
    static std::optional<int> zoomKeyStep(const QKeyEvent& event);

    Inputs m_inputs;
    QuickLookZoom m_zoom;
    std::optional<QImage> m_firstPage;
    bool m_ready = false;
    bool m_loggedFirstPage = false;
    qint64 m_opened = 0;
    int m_zoomHold = 0;
    bool m_holding = false;
    ReadyQuickLookView* m_driver = nullptr;
    StandInLayer* m_standIn = nullptr;
    LoadingLayer* m_loading = nullptr;
    ZoomControl* m_control = nullptr;
    bool m_compact = false;
    ViewerFoot* m_foot = nullptr;
    QWidget* m_footHost = nullptr;
};

} // namespace corbelia
