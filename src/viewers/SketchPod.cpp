#include "viewers/SketchPod.h"

#include "interface/Effects.h"
#include "sketch/SketchBar.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>
#include <cmath>

namespace corbelia {

SketchPod::ToolbarMaker& SketchPod::toolbarMaker()
{
    static ToolbarMaker maker;
    return maker;
}

void SketchPod::offerDrawingToolbar()
{
    if (toolbarMaker()) return;
    toolbarMaker() = [](FileSketch* sketch, double width, QWidget* parent) -> QWidget* {
        return new SketchBar(sketch, width, parent);
    };
}

Animation SketchPod::showing()
{
    if (reduceMotion()) return Animation::timed(0.12, QEasingCurve(QEasingCurve::Linear));
    return Animation::timed(0.22 * slowMotion(), curveA());
}

Animation SketchPod::hiding()
{
    if (reduceMotion()) return Animation::timed(0.12, QEasingCurve(QEasingCurve::Linear));
    return Animation::timed(0.15 * slowMotion(), curveA());
}

SketchPod::SketchPod(FileSketch* sketch, bool on, double width, std::function<void(QSizeF)> onTray, QWidget* parent)
    : QWidget(parent)
    , m_sketch(sketch)
    , m_on(on)
    , m_width(width)
    , m_onTray(std::move(onTray))
{
    setAttribute(Qt::WA_NoSystemBackground);
    qApp->installEventFilter(this);
    m_move = new QVariantAnimation(this);
    connect(m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toDouble();
        apply();
    });
    if (m_on) {
        mount();
        m_rest = true;
        m_shown = 1;
        apply();
    }
}

bool SketchPod::keyboardOnToolbar(const QWidget* within)
{
    const QWidget* focused = QApplication::focusWidget();
    for (const QWidget* w = focused; w && w != within; w = w->parentWidget())
        if (auto* pod = qobject_cast<const SketchPod*>(w)) return within && within->isAncestorOf(pod);
    return false;
}

double SketchPod::offset() const
{
    // Read at every drawing: the setting may change while the pod shows.
    return reduceMotion() ? 0 : drop * (1 - m_shown);
}

void SketchPod::setOn(bool on)
{
    if (on == m_on) return;
    m_on = on;
    const int ticket = ++m_ticket;
    if (on) {
        // In at once, out of sight and low; it rises on the next turn.
        m_rest = false;
        if (!m_mounted) mount();
        moveTo(0, Animation::none());
        // Drawing starts with the keyboard on the tools, at the pen in hand:
        // whatever turned it on may go from sight as the screen changes.
        if (m_toolbar && (m_toolbar->focusPolicy() & Qt::TabFocus)) m_toolbar->setFocus(Qt::OtherFocusReason);
        QPointer<SketchPod> self(this);
        QTimer::singleShot(0, this, [self, ticket] {
            if (!self || self->m_ticket != ticket || !self->m_on) return;
            self->m_rest = true;
            self->moveTo(1, showing());
        });
        return;
    }
    if (!m_mounted) return;
    m_rest = false;
    moveTo(0, hiding());
}

void SketchPod::moveTo(double shown, const Animation& animation)
{
    m_move->stop();
    QObject::disconnect(m_finished);
    const int ticket = m_ticket;
    auto done = [this, ticket] {
        // Out of sight and still off: the toolbar leaves the hierarchy.
        if (ticket == m_ticket && !m_on && !m_rest) unmount();
    };
    if (!animation.animates() || std::abs(m_shown - shown) < 1e-9) {
        m_shown = shown;
        apply();
        if (shown == 0) done();
        return;
    }
    m_move->setStartValue(m_shown);
    m_move->setEndValue(shown);
    m_move->setDuration(std::max(1, int(std::lround(animation.seconds * 1000))));
    m_move->setEasingCurve(animation.curve);
    if (shown == 0) m_finished = connect(m_move, &QVariantAnimation::finished, this, done);
    m_move->start();
}

void SketchPod::setWidth(double width)
{
    if (width == m_width) return;
    m_width = width;
    // The drawing toolbar scales itself to the new room rather than being cut.
    auto* bar = qobject_cast<SketchBar*>(m_toolbar.data());
    if (bar) bar->setOfferedWidth(width);
    // Its capsule keeps within the padding; its shadows may reach past it.
    const int shadows = bar ? bar->shadowMargins().left() + bar->shadowMargins().right() : 0;
    if (m_toolbar) m_toolbar->setMaximumWidth(std::max(int(std::floor(width - 2 * padding)), 0) + shadows);
    place(m_area);
}

void SketchPod::place(const QRect& area)
{
    m_area = area;
    const QSize bar = m_toolbar ? m_toolbar->sizeHint().boundedTo(m_toolbar->maximumSize()) : QSize();
    if (bar.isEmpty()) {
        setGeometry(area.center().x(), area.bottom() + 1, 0, 0);
        return;
    }
    const int pad = int(std::lround(padding));
    const QSize outer(bar.width() + 2 * pad, bar.height() + pad);
    const QRect pod(area.left() + (area.width() - outer.width()) / 2, area.bottom() + 1 - outer.height(), outer.width(),
                    outer.height());
    // The pod grows where the toolbar's shadows reach past its padding.
    const QMargins shadows = shadowsBeyond();
    setGeometry(pod.marginsAdded(shadows));
    apply();
    raise();
}

void SketchPod::mount()
{
    m_mounted = true;
    if (const ToolbarMaker& maker = toolbarMaker()) m_toolbar = maker(m_sketch, m_width, this);
    if (m_toolbar) {
        m_fade = new QGraphicsOpacityEffect(m_toolbar);
        m_toolbar->setGraphicsEffect(m_fade);
        m_toolbar->installEventFilter(this);
        m_toolbar->show();
    }
    report();
    place(m_area);
}

void SketchPod::unmount()
{
    m_mounted = false;
    delete m_toolbar;
    m_toolbar = nullptr;
    m_fade = nullptr;
    place(m_area);
}

void SketchPod::apply()
{
    if (!m_toolbar) return;
    if (m_fade) m_fade->setOpacity(m_shown);
    update();
    const QSize bar = m_toolbar->sizeHint().boundedTo(m_toolbar->maximumSize());
    const int pad = int(std::lround(padding));
    const QMargins shadows = shadowsBeyond();
    QRect place(pad + shadows.left(), int(std::lround(offset())) + shadows.top(), bar.width(), bar.height());
    // The drawing toolbar's widget reaches past its capsule, for its shadows.
    if (auto* sketchBar = qobject_cast<SketchBar*>(m_toolbar.data())) place = place.marginsAdded(sketchBar->shadowMargins());
    m_toolbar->setGeometry(place);
}

QMargins SketchPod::shadowsBeyond() const
{
    auto* bar = qobject_cast<SketchBar*>(m_toolbar.data());
    if (!bar) return {};
    const QMargins m = bar->shadowMargins();
    const int pad = int(std::lround(padding));
    return QMargins(std::max(m.left() - pad, 0), m.top(), std::max(m.right() - pad, 0), std::max(m.bottom() - pad, 0));
}

void SketchPod::report()
{
    const QSizeF size = m_toolbar ? QSizeF(m_toolbar->sizeHint()) : QSizeF();
    if (size == m_tray) return;
    m_tray = size;
    if (m_onTray) m_onTray(size);
}

bool SketchPod::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        report();
        place(m_area);
    }
    return QWidget::event(event);
}

bool SketchPod::toolbarAt(const QPointF& global) const
{
    if (!m_toolbar || !m_toolbar->isVisible()) return false;
    const QPointF at = m_toolbar->mapFromGlobal(global);
    if (auto* bar = qobject_cast<SketchBar*>(m_toolbar.data())) return bar->hits(at);
    return QRectF(m_toolbar->rect()).contains(at);
}

bool SketchPod::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        // Seen as the window gets it: the widget under the pointer is not
        // picked yet. A press on the toolbar keeps the pointer there until
        // its release, whatever is decided meanwhile.
        if (watched->isWindowType() && watched == window()->windowHandle() && isVisible())
            setAttribute(Qt::WA_TransparentForMouseEvents,
                         !toolbarAt(static_cast<QSinglePointEvent*>(event)->globalPosition()));
        break;
    default:
        break;
    }
    if (watched == m_toolbar && event->type() == QEvent::LayoutRequest) {
        report();
        place(m_area);
    }
    return QWidget::eventFilter(watched, event);
}

void SketchPod::paintEvent(QPaintEvent*)
{
    // The drawing toolbar draws its own shadows.
    if (!m_toolbar || m_shown <= 0 || qobject_cast<SketchBar*>(m_toolbar.data())) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_shown);
    const QPainterPath capsule = Effects::capsule(QRectF(m_toolbar->geometry()));
    // A close contact shadow, a soft one below and a wide faint one further down.
    struct Layer {
        double alpha, radius, drop;
    };
    for (const Layer& layer : {Layer{0.05, 1.1, 1.1}, Layer{0.09, 6.6, 5.5}, Layer{0.06, 11, 9.9}})
        Effects::shadow(painter, capsule, QColor::fromRgbF(0, 0, 0, layer.alpha), layer.radius, QPointF(0, layer.drop));
}

} // namespace corbelia
