/*
 * Keeps the viewer's controls clear of the drawing tray. The setters record an input and then run
 * place, which has relift work out the wanted lift and then sets the controls by the current one.
 * While an animation runs it moves the controls itself, and a tray size reported by the pod starts
 * the same round again.
 */
#include "viewers/ViewerFoot.h"

#include "interface/Motion.h"

#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace corbelia {

ViewerFoot::Layout ViewerFoot::layout(const Inputs& in)
{
    Layout out;
    const double room = in.width - 2 * inset;
    // Until a tray size is reported, the whole room and a height of 92.4 stand in. A tray of 800
    // by 100 in a room of 400 becomes 400 by 50.
    out.trayWidth = in.tray.width() > 0 ? std::min(in.tray.width(), room) : room;
    // A tray wider than the room is shown scaled down to fit.
    out.trayHeight = in.tray.width() > 0 ? in.tray.height() * out.trayWidth / in.tray.width() : 92.4;
    // Compares the controls' left edge with the centred tray's right edge plus a gap. Width 600,
    // tray 300 and controls 150 give 436.8 against 458.8, an overlap; controls of 120 start at
    // 466.8 and stay down.
    out.overlap = in.marking && in.sketch && out.trayWidth > 0 &&
                  in.width - inset - in.controlsWidth < (in.width + out.trayWidth) / 2 + 8.8;
    out.lift = out.overlap ? out.trayHeight + 8.8 + inset : inset;
    return out;
}

ViewerFoot::ViewerFoot(QWidget* controls, QWidget* host) : QObject(host), m_controls(controls), m_host(host)
{
    if (m_controls)
        m_controls->setParent(host);
    // Controls whose size changes (a page count that takes more digits once
    // the file is read) ask their host for a new layout: they are placed
    // again, so that they keep to the trailing edge and none is cut off.
    if (host)
        host->installEventFilter(this);
}

bool ViewerFoot::eventFilter(QObject* watched, QEvent* event)
{
    // An empty area means nothing has been placed yet. The size test ends the round, since place
    // gives the controls their hinted size.
    if (watched == m_host && event->type() == QEvent::LayoutRequest && m_controls && !m_area.isEmpty() &&
        m_controls->sizeHint() != m_controls->size())
        place(m_area);
    return false;
}

ViewerFoot::~ViewerFoot()
{
    delete m_pod;
}

ViewerFoot::Layout ViewerFoot::target() const
{
    Inputs inputs = m_inputs;
    if (m_controls)
        inputs.controlsWidth = m_controls->sizeHint().width();
    return layout(inputs);
}

void ViewerFoot::place(const QRect& area)
{
    m_area = area;
    if (m_pod) {
        m_pod->setWidth(area.width());
        m_pod->place(area);
    }
    // Goes before the geometry below, because without animation relift only changes m_lift.
    relift();
    if (!m_controls)
        return;
    const QSize hint = m_controls->sizeHint();
    // QRect's right and bottom lie one short of the true edge, hence the + 1: 800 wide gives
    // 786.8, so 787.
    const int right = int(std::lround(area.right() + 1 - inset));
    const int bottom = int(std::lround(area.bottom() + 1 - m_lift));
    m_controls->setGeometry(right - hint.width(), bottom - hint.height(), hint.width(), hint.height());
    m_controls->raise();
}

void ViewerFoot::setSketch(FileSketch* sketch)
{
    // Only a change between some and none counts; to swap one sketch for another, pass null in
    // between.
    if (!sketch == !m_pod) return;
    delete m_pod;
    m_pod = nullptr;
    m_inputs.sketch = sketch != nullptr;
    m_inputs.tray = {};
    if (sketch && m_host) {
        SketchPod::offerDrawingToolbar();
        // The callback may outlive the foot, so it holds a guarded pointer.
        QPointer<ViewerFoot> self(this);
        m_pod = new SketchPod(sketch, m_inputs.marking, m_inputs.width, [self](QSizeF tray) {
            if (!self) return;
            self->m_inputs.tray = tray;
            self->place(self->m_area);
        }, m_host);
        m_pod->show();
    }
    place(m_area);
}

void ViewerFoot::setMarking(bool marking)
{
    m_inputs.marking = marking;
    if (m_pod) m_pod->setOn(marking);
    place(m_area);
}

void ViewerFoot::setWidth(double width)
{
    m_inputs.width = width;
    place(m_area);
}

void ViewerFoot::relift()
{
    const double to = target().lift;
    // Compares with where a running move will end, so repeated calls to place do not restart it.
    const double heading = m_rise ? m_rise->endValue().toDouble() : m_lift;
    if (std::abs(to - heading) < 0.01)
        return;
    if (m_rise) {
        m_rise->stop();
        m_rise->deleteLater();
        m_rise = nullptr;
    }
    // The controls rise a little slower than they drop.
    const Animation move = motionCurve(to > m_lift ? 0.22 : 0.15, curveA());
    if (!move.animates()) {
        m_lift = to;
        return;
    }
    m_rise = new QVariantAnimation(this);
    // Starts from the present lift, so a turn halfway does not jump.
    m_rise->setStartValue(m_lift);
    m_rise->setEndValue(to);
    m_rise->setDuration(std::max(1, int(move.seconds * 1000)));
    m_rise->setEasingCurve(move.curve);
    connect(m_rise, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_lift = value.toDouble();
        const QRect area = m_area;
        if (m_controls) {
            const QSize hint = m_controls->sizeHint();
            m_controls->move(m_controls->x(), int(std::lround(area.bottom() + 1 - m_lift)) - hint.height());
        }
    });
    connect(m_rise, &QVariantAnimation::finished, this, [this] {
        // Deleted later because the animation is still sending this signal.
        m_rise->deleteLater();
        m_rise = nullptr;
    });
    m_rise->start();
}

} // namespace corbelia
