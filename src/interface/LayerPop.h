#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace corbelia {

// How one pop-over moves: the scale it grows from and sinks to, and the
// timing of its fade and scale on the way in and out (durations before the
// slow-motion factor).
struct LayerPopMotion {
    struct Timing {
        double seconds = 0;
        QEasingCurve curve;
    };
    double scaleIn = 1;
    double scaleOut = 1;
    Timing fadeIn, growIn, fadeOut, sinkOut;

    // Sheets and bubbles such as the command palette.
    static const LayerPopMotion& pop();
    // Full-window screens: they grow in and vanish at once.
    static const LayerPopMotion& screen();
    // The coworker's panel.
    static const LayerPopMotion& panel();
};

// The frame of the pop-over's visible surface in the pop-over's own
// coordinates, written by the surface itself (see layerPopSurface).
struct LayerPopAnchor {
    std::optional<QRectF> frame;
};

// What an owner hands the pop-over layer each time it changes: whether the
// content is to be on screen, how it moves, the unit point it grows out of
// (top left (0, 0)), what to call once it has gone, and the content widget
// (the layer takes it over; a new one replaces and deletes the old).
struct LayerPop {
    bool shown = false;
    LayerPopMotion motion = LayerPopMotion::pop();
    std::optional<QPointF> origin;
    std::function<void()> gone;
    QWidget* content = nullptr;
    // A full-window screen that grows out of `origin`, a point of the screen
    // of `size`, or out of its centre without one.
    static LayerPop screen(bool shown, std::optional<QPointF> origin, QSizeF size, QWidget* content);
    static QPointF screenAnchor(std::optional<QPointF> origin, QSizeF size);
};

// Floating content (a sheet, a panel, a full-window screen) over the
// window's other content, faded and scaled in and out about its surface or
// its origin. A departure that interrupts an arrival turns round from what
// is on screen; steps of superseded arrivals and departures do nothing.
class LayerPopView : public QWidget {
    Q_OBJECT
public:
    enum class Phase { out = 0, arriving = 1, shown = 2, leaving = 3 };

    explicit LayerPopView(QWidget* parent = nullptr);
    ~LayerPopView() override;

    // Takes the owner's values, lays the content out and applies `shown`.
    void set(const LayerPop& pop);
    // The owner takes the layer away: the content goes, `gone` is not called.
    void dismantle();

    Phase phase() const { return m_phase; }
    int turn() const { return m_turn; }
    bool settled() const { return m_settled; }
    LayerPopAnchor& anchor() { return *m_anchor; }
    QWidget* host() const { return m_host; }
    QWidget* content() const { return m_content; }
    const LayerPopMotion& motion() const { return m_motion; }

    // The view's top-left corner in its window, rounded to half points.
    QPointF placement() const;
    std::optional<QPointF> placed() const { return m_placed; }

    // What is on screen now: the host's opacity and scale, animated or not.
    double presentationOpacity() const;
    double presentationScale() const;
    // A scale by `s` about the pivot: the origin, else the surface's centre,
    // else the host's centre.
    QTransform scaleTransform(double s) const;
    // How long after a departure `gone` is called.
    static double goneDelay();

    // The surface that marks itself (see layerPopSurface) finds its layer.
    static LayerPopView* enclosing(const QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Transaction;
    class Effect;
    void rebuild();
    void layoutIfMoved();
    void movedToWindow();
    void applyShown(bool shown);
    void arrive();
    void animateIn(int turn);
    void leave();
    void finishLeaving(int turn);
    void removeAnimations();
    void discard(QVariantAnimation*& animation);
    QVariantAnimation* animation(const QString& name, double from, double to, const LayerPopMotion::Timing& timing,
                                 bool holds, const std::shared_ptr<Transaction>& transaction);
    void startAll(const std::shared_ptr<Transaction>& transaction);
    void setPhase(Phase phase);
    void refresh();

    QWidget* m_host;
    Effect* m_effect = nullptr; // only while faded or scaled
    std::unique_ptr<LayerPopAnchor> m_anchor;
    LayerPopMotion m_motion = LayerPopMotion::pop();
    std::optional<QPointF> m_origin;
    std::function<void()> m_gone;
    QPointer<QWidget> m_content;
    std::optional<QPointF> m_placed;
    std::optional<QSizeF> m_placedSize;
    bool m_settled = false;
    bool m_inWindow = false;
    Phase m_phase = Phase::out;
    int m_turn = 0;
    double m_alpha = 0;
    QVariantAnimation* m_fade = nullptr;
    QVariantAnimation* m_scale = nullptr;
};

// Marks `surface` (the sheet or panel inside a pop-over's content, not the
// click-catching backdrop) as what the pop-over grows and sinks about. Its
// frame is kept in the layer's anchor; outside a pop-over it does nothing.
void layerPopSurface(QWidget* surface);

} // namespace corbelia
