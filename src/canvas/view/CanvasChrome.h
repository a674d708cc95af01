#pragma once

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <limits>
#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QWidget;

namespace corbelia {

class Breadcrumb;
class CanvasModel;
class Dock;
class GlassButton;
class GlassCircle;
class GlassPill;
class SpacePill;
class ActionsPillShell;
class UpdateChip;
class ZoomControl;

// Where the chrome's pieces go at a width: what fits beside what. Pure, so
// that the rules read as a table of widths.
struct ChromeLayout {
    static constexpr double unbounded = std::numeric_limits<double>::infinity();
    double leadingInset = 106;
    double crumbRoom = unbounded;
    bool showsHome = true;
    bool showsBack = true;
    double spaceRoom = unbounded; // the space pill's label cap (before its 264 limit)
    double countMaxWidth = unbounded;
    bool liftsZoom = false;
    bool compactDock = false;

    // Frame widths of the previous pass; 0 for a piece not reported yet.
    // `leadingReserve`: the top row starts at least this far in.
    static ChromeLayout make(double width, bool fullScreen, bool leaving, double actionsWidth, double dockWidth,
                             double zoomWidth, double leadingReserve = 0);
};

// The controls floating over the canvas: the space pill, Home, Back and the
// breadcrumb, and the actions pill (with the update chip before it while an
// update is ready) along the top; the count, the dock and
// the zoom pill along the bottom. The pieces are children of the canvas
// screen (so the paper between them keeps its clicks); this object places
// them, hides the top row while something covers the canvas, fades the
// crumbs after a return to the top level, and reports every piece's frame
// to the model.
class CanvasChrome : public QObject {
    Q_OBJECT
public:
    CanvasChrome(CanvasModel& model, QWidget* host);
    ~CanvasChrome() override;

    void layout();
    const ChromeLayout& lastLayout() const { return m_layout; }
    QString countText() const;
    QString spaceName() const;
    bool covered() const;
    // The folder whose crumbs are shown (it lingers while they fade).
    const std::optional<QString>& leaving() const { return m_leaving; }

    SpacePill& spacePill() const { return *m_space; }
    GlassCircle& home() const { return *m_home; }
    GlassCircle& back() const { return *m_back; }
    Breadcrumb& breadcrumb() const { return *m_trail; }
    GlassPill& actionsPill() const;
    UpdateChip& updateChip() const;
    QWidget& count() const { return *m_count; }
    Dock& dock() const { return *m_dock; }

private:
    void folderChanged();
    void openViewMenu();
    void refreshZoom();
    void reportFrames();
    void setFade(double value);

    CanvasModel& m_model;
    QPointer<CanvasModel> m_alive; // the frames are taken back only from a model still there
    QWidget* m_host;
    ChromeLayout m_layout;
    std::optional<QString> m_leaving;
    double m_fade = 1;
    QVariantAnimation* m_fadeAnimation = nullptr;
    bool m_laying = false;
    bool m_settling = false; // the one extra pass after frames changed

    SpacePill* m_space = nullptr;
    QWidget* m_crumbs = nullptr;
    QGraphicsOpacityEffect* m_crumbsFade = nullptr;
    GlassCircle* m_home = nullptr;
    GlassCircle* m_back = nullptr;
    Breadcrumb* m_trail = nullptr;
    ActionsPillShell* m_actions = nullptr;
    QWidget* m_count = nullptr;
    ZoomControl* m_zoom = nullptr;
    Dock* m_dock = nullptr;
};

} // namespace corbelia
