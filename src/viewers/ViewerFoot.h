#pragma once

#include "viewers/SketchPod.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSizeF>

class QVariantAnimation;
class QWidget;

namespace corbelia {

class FileSketch;

// The viewer's bottom layer: the drawing tray's pod centred at the bottom
// of a file that can be drawn on, and the viewer's controls at the bottom
// right of the area they are laid over, lifted above the tray when, with
// drawing on, the centred tray would come within reach of them. Places the
// pod and the controls, again whenever the controls' size changes; draws
// nothing itself. Main thread.
class ViewerFoot : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        bool sketch = false;  // the file has a drawing tray
        bool marking = false; // drawing is on
        double width = 0;     // the width the tray may take
        QSizeF tray;          // the tray's size as last reported; empty before
        double controlsWidth = 0;
    };
    struct Layout {
        double trayWidth = 0;
        double trayHeight = 0;
        bool overlap = false;
        double lift = 0; // the controls' distance from the bottom edge
        bool operator==(const Layout&) const = default;
    };
    static constexpr double inset = 13.2;
    static Layout layout(const Inputs& inputs);

    // The foot takes the controls over as children of `host`.
    ViewerFoot(QWidget* controls, QWidget* host);
    ~ViewerFoot() override;

    QWidget* controls() const { return m_controls; }
    // Lays the controls out over `area` (host coordinates).
    void place(const QRect& area);
    // A sketch gets the pod, which reports the tray's size; none takes it away.
    void setSketch(FileSketch* sketch);
    void setMarking(bool marking);
    SketchPod* pod() const { return m_pod; }
    void setWidth(double width);
    // What is on screen now, and what the controls move to.
    double lift() const { return m_lift; }
    Layout target() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relift();

    QPointer<QWidget> m_controls;
    QPointer<QWidget> m_host;
    QPointer<SketchPod> m_pod;
    Inputs m_inputs;
    QRect m_area;
    double m_lift = inset;
    QVariantAnimation* m_rise = nullptr;
};

} // namespace corbelia
