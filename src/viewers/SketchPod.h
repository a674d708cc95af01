#pragma once

#include "interface/Motion.h"
#include "sketch/FileSketch.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace corbelia {

// Where the drawing toolbar of a file that can be drawn on stands, centred at
// the bottom of the viewer. When drawing mode turns on it brings the toolbar
// in, fading in while it rises 13.2 into place; when it turns off it takes
// the toolbar out the same way and removes it once out of sight (unless
// drawing came back on meanwhile). It tells its owner the toolbar's own size,
// without the 13.2 around it, whenever that changes. With reduced motion the
// toolbar only fades, linearly over 0.12 s.
//
// The toolbar comes with the drawing tools, which register its maker; until
// then the pod goes through the same states with nothing in it and draws
// nothing. Main thread only.
class SketchPod : public QWidget {
    Q_OBJECT
public:
    // Makes the toolbar for a sketch in a pod `width` wide, as a child of
    // `parent`; it keeps clear of the pod's padding on both sides.
    using ToolbarMaker = std::function<QWidget*(FileSketch* sketch, double width, QWidget* parent)>;
    static ToolbarMaker& toolbarMaker();
    // The drawing tools' own toolbar fills pods, unless a maker is set.
    static void offerDrawingToolbar();

    // Whether the keyboard is on the toolbar of a pod inside `within`.
    static bool keyboardOnToolbar(const QWidget* within);

    static constexpr double padding = 13.2;
    static constexpr double drop = 13.2; // how far below its place it comes from and goes to
    // Coming in and going out, with the slow-motion factor applied.
    static Animation showing();
    static Animation hiding();

    // Made as the viewer appears: already on, the toolbar is simply there.
    SketchPod(FileSketch* sketch, bool on, double width, std::function<void(QSizeF)> onTray, QWidget* parent);

    void setOn(bool on);
    void setWidth(double width);
    // Stands centred at the bottom edge of `area` (parent coordinates).
    void place(const QRect& area);

    bool on() const { return m_on; }
    // The toolbar is in the hierarchy, and it is at its resting place.
    bool mounted() const { return m_mounted; }
    bool rest() const { return m_rest; }
    QWidget* toolbar() const { return m_toolbar; }
    // As drawn now: 0 (out) to 1 (in place).
    double shown() const { return m_shown; }
    double offset() const;
    // How far the toolbar's shadows reach past the pod's padding.
    QMargins shadowsBeyond() const;
    QSizeF traySize() const { return m_tray; }

protected:
    // A toolbar whose size changed tells its parent (no layout of its own)
    // or itself (with one).
    bool event(QEvent* event) override;
    // The toolbar's shadows, fading with it.
    void paintEvent(QPaintEvent* event) override;
    // Only the toolbar itself takes the pointer: around it, where the pod's
    // padding and the toolbar's shadows lie, presses, moves and the wheel
    // reach whatever is under the pod (the page). Decided for each event as
    // the window receives it, before it picks the widget under the pointer.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mount();
    void unmount();
    void moveTo(double shown, const Animation& animation);
    void apply();
    void report();
    // Whether the toolbar, as drawn now, lies under a point of the screen.
    bool toolbarAt(const QPointF& global) const;

    QPointer<FileSketch> m_sketch;
    bool m_on;
    double m_width;
    std::function<void(QSizeF)> m_onTray;
    bool m_mounted = false;
    bool m_rest = false;
    double m_shown = 0;
    QSizeF m_tray;
    QRect m_area;
    int m_ticket = 0; // a newer change drops the steps of an older one
    QPointer<QWidget> m_toolbar;
    QGraphicsOpacityEffect* m_fade = nullptr;
    QVariantAnimation* m_move = nullptr;
    QMetaObject::Connection m_finished;
};

} // namespace corbelia
