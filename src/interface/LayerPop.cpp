#include "interface/LayerPop.h"

#include "interface/AncestorWatch.h"
#include "interface/Motion.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

namespace corbelia {

namespace {

// The curves are made from single-precision control points, as the timing
// functions they stand for are.
QEasingCurve singleCurve(float x1, float y1, float x2, float y2)
{
    return timingCurve(x1, y1, x2, y2);
}

QEasingCurve popA()
{
    return singleCurve(0.22f, 1.f, 0.36f, 1.f);
}

QEasingCurve popB()
{
    return singleCurve(0.2f, 0.9f, 0.25f, 1.f);
}

double halfPoint(double v)
{
    return std::round(2 * v) / 2;
}

} // namespace

const LayerPopMotion& LayerPopMotion::pop()
{
    static const LayerPopMotion m{0.96, 0.97, {0.15, popA()}, {0.19, popB()}, {0.11, popA()}, {0.11, popB()}};
    return m;
}

const LayerPopMotion& LayerPopMotion::screen()
{
    static const LayerPopMotion m{0.92,
                                  1.0,
                                  {0.22, popA()},
                                  {0.22, popA()},
                                  {0, QEasingCurve(QEasingCurve::Linear)},
                                  {0, QEasingCurve(QEasingCurve::Linear)}};
    return m;
}

const LayerPopMotion& LayerPopMotion::panel()
{
    static const LayerPopMotion m{0.96, 0.97, {0.19, popB()}, {0.19, popB()}, {0.11, popA()}, {0.11, popA()}};
    return m;
}

LayerPop LayerPop::screen(bool shown, std::optional<QPointF> origin, QSizeF size, QWidget* content)
{
    LayerPop pop;
    pop.shown = shown;
    pop.motion = LayerPopMotion::screen();
    pop.origin = screenAnchor(origin, size);
    pop.gone = [] {};
    pop.content = content;
    return pop;
}

QPointF LayerPop::screenAnchor(std::optional<QPointF> origin, QSizeF size)
{
    if (origin && size.width() > 0 && size.height() > 0)
        return {origin->x() / size.width(), origin->y() / size.height()};
    return {0.5, 0.5};
}

// Draws the host with the opacity and scale on screen now. At rest it draws
// the host directly; while it animates it draws the host's picture, so that
// the whole content fades as one (group opacity) and scales as one.
class LayerPopView::Effect : public QGraphicsEffect {
public:
    explicit Effect(LayerPopView* view)
        : QGraphicsEffect(view)
        , m_view(view)
    {
    }
    void changed() { update(); }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override
    {
        return m_view->scaleTransform(m_view->presentationScale()).mapRect(rect).united(rect);
    }
    void draw(QPainter* painter) override
    {
        const double opacity = m_view->presentationOpacity();
        const double scale = m_view->presentationScale();
        if (opacity <= 0) return;
        if (opacity >= 1 && scale == 1) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setOpacity(painter->opacity() * opacity);
        painter->setTransform(m_view->scaleTransform(scale), true);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    LayerPopView* m_view;
};

// The animations started together; `done` runs once all have finished.
struct LayerPopView::Transaction {
    int pending = 0;
    bool committed = false;
    std::function<void()> done;
    void finishOne()
    {
        if (--pending == 0 && committed && done) done();
    }
    void commit()
    {
        committed = true;
        if (pending == 0 && done) done();
    }
};

LayerPopView::LayerPopView(QWidget* parent)
    : QWidget(parent)
    , m_host(new QWidget(this))
    , m_anchor(std::make_unique<LayerPopAnchor>())
{
    m_host->setObjectName(QStringLiteral("layerPopHost"));
    m_host->setGeometry(rect());
    m_host->hide();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    new AncestorWatch(this, [this] { layoutIfMoved(); });
}

LayerPopView::~LayerPopView()
{
    // Deferred steps check the turn; moving it on makes them all stale.
    ++m_turn;
    // The effect asks this view for its scale while it goes.
    m_host->setGraphicsEffect(nullptr);
}

double LayerPopView::goneDelay()
{
    return 0.15 * slowMotion();
}

LayerPopView* LayerPopView::enclosing(const QWidget* widget)
{
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* view = qobject_cast<LayerPopView*>(w)) return view;
    return nullptr;
}

void LayerPopView::set(const LayerPop& pop)
{
    m_motion = pop.motion;
    m_origin = pop.origin;
    m_gone = pop.gone ? pop.gone : [] {};
    if (pop.content != m_content) {
        delete m_content.data();
        m_content = pop.content;
        if (m_content) {
            m_content->setParent(m_host);
            m_content->show();
        }
    }
    rebuild();
    applyShown(pop.shown);
}

void LayerPopView::dismantle()
{
    ++m_turn;
    delete m_content.data();
    m_content = nullptr;
}

QPointF LayerPopView::placement() const
{
    const QWidget* top = window();
    if (!top || top == this) return {0, 0};
    const QPointF p = mapTo(top, QPointF(0, 0));
    return {halfPoint(p.x()), halfPoint(p.y())};
}

void LayerPopView::rebuild()
{
    m_placed = placement();
    m_placedSize = QSizeF(size());
    m_host->setGeometry(rect());
    if (m_content) m_content->setGeometry(m_host->rect());
}

void LayerPopView::layoutIfMoved()
{
    if (m_placed != placement() || m_placedSize != QSizeF(size())) rebuild();
}

void LayerPopView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutIfMoved();
}

void LayerPopView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    layoutIfMoved();
}

void LayerPopView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    movedToWindow();
}

bool LayerPopView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        m_inWindow = false;
        if (isVisible()) movedToWindow();
    }
    return QWidget::event(event);
}

void LayerPopView::movedToWindow()
{
    if (m_inWindow) return;
    m_inWindow = true;
    rebuild();
    if (m_settled) return;
    QTimer::singleShot(0, this, [this] { m_settled = true; });
}

void LayerPopView::applyShown(bool shown)
{
    if (shown && (m_phase == Phase::out || m_phase == Phase::leaving)) arrive();
    else if (!shown && (m_phase == Phase::arriving || m_phase == Phase::shown)) leave();
}

void LayerPopView::setPhase(Phase phase)
{
    m_phase = phase;
    // Clicks go through a departing or absent pop-over to the views below.
    setAttribute(Qt::WA_TransparentForMouseEvents, phase == Phase::leaving || phase == Phase::out);
}

void LayerPopView::arrive()
{
    const int turn = ++m_turn;
    setPhase(Phase::arriving);
    removeAnimations();
    m_alpha = 0;
    m_host->show();
    refresh();
    if (m_settled) {
        animateIn(turn);
        return;
    }
    // The first arrival waits until the view is in place in its window.
    QTimer::singleShot(0, this, [this, turn] { animateIn(turn); });
}

void LayerPopView::animateIn(int turn)
{
    if (m_turn != turn) return;
    auto transaction = std::make_shared<Transaction>();
    QPointer<LayerPopView> self(this);
    transaction->done = [self, turn] {
        if (self && self->m_turn == turn) self->setPhase(Phase::shown);
    };
    m_alpha = 1;
    discard(m_fade);
    m_fade = animation(QStringLiteral("fade"), 0, 1, m_motion.fadeIn, false, transaction);
    discard(m_scale);
    m_scale = reduceMotion() ? nullptr
                             : animation(QStringLiteral("scale"), m_motion.scaleIn, 1, m_motion.growIn, false, transaction);
    startAll(transaction);
    refresh();
}

void LayerPopView::leave()
{
    const int turn = ++m_turn;
    setPhase(Phase::leaving);
    if (m_alpha > 0 && m_motion.fadeOut.seconds > 0) {
        const double opacity = m_fade ? m_fade->currentValue().toDouble() : 1.0;
        const double scale = presentationScale();
        auto transaction = std::make_shared<Transaction>();
        QPointer<LayerPopView> self(this);
        transaction->done = [self, turn] {
            if (self) self->finishLeaving(turn);
        };
        // Replacing the arrival's animations turns round from what is on
        // screen now.
        discard(m_fade);
        m_fade = animation(QStringLiteral("fade"), opacity, 0, m_motion.fadeOut, true, transaction);
        discard(m_scale);
        m_scale = reduceMotion()
                      ? nullptr
                      : animation(QStringLiteral("scale"), scale, m_motion.scaleOut, m_motion.sinkOut, true, transaction);
        startAll(transaction);
        refresh();
        return;
    }
    finishLeaving(turn);
}

void LayerPopView::finishLeaving(int turn)
{
    if (m_turn != turn) return;
    setPhase(Phase::out);
    m_alpha = 0;
    removeAnimations();
    m_host->hide();
    refresh();
    QPointer<LayerPopView> self(this);
    QTimer::singleShot(static_cast<int>(std::lround(goneDelay() * 1000)), this, [self, turn] {
        if (self && self->m_turn == turn && self->m_gone) self->m_gone();
    });
}

void LayerPopView::removeAnimations()
{
    discard(m_fade);
    discard(m_scale);
}

void LayerPopView::discard(QVariantAnimation*& animation)
{
    // It may be the one whose end is being reported: stopped now, deleted
    // once the report is over.
    if (!animation) return;
    animation->disconnect(this);
    animation->stop();
    animation->setObjectName(QString());
    animation->deleteLater();
    animation = nullptr;
}

QVariantAnimation* LayerPopView::animation(const QString& name, double from, double to,
                                           const LayerPopMotion::Timing& timing, bool holds,
                                           const std::shared_ptr<Transaction>& transaction)
{
    auto* a = new QVariantAnimation(this);
    // Named while it is the one that moves the layer, "fade" or "scale".
    a->setObjectName(name);
    a->setStartValue(from);
    a->setEndValue(to);
    a->setDuration(static_cast<int>(std::lround(std::max(0.0, timing.seconds * slowMotion()) * 1000)));
    a->setEasingCurve(timing.curve);
    ++transaction->pending;
    connect(a, &QVariantAnimation::valueChanged, this, [this] { refresh(); });
    connect(a, &QAbstractAnimation::finished, this, [this, a, holds, transaction] {
        // A finished animation that is not held gives way to the model
        // value (opacity 1, no scale).
        if (!holds) {
            if (m_fade == a) m_fade = nullptr;
            if (m_scale == a) m_scale = nullptr;
            a->setObjectName(QString());
            a->deleteLater();
        }
        refresh();
        transaction->finishOne();
    });
    return a;
}

void LayerPopView::startAll(const std::shared_ptr<Transaction>& transaction)
{
    // Started only once both are in place: one of no duration ends inside
    // start().
    QPointer<QVariantAnimation> fade(m_fade), scale(m_scale);
    if (fade) fade->start();
    if (scale) scale->start();
    transaction->commit();
}

double LayerPopView::presentationOpacity() const
{
    if (m_fade) return m_fade->currentValue().toDouble();
    return m_alpha;
}

double LayerPopView::presentationScale() const
{
    if (m_scale) return m_scale->currentValue().toDouble();
    return 1;
}

QTransform LayerPopView::scaleTransform(double s) const
{
    const QRectF bounds = m_host->rect();
    QPointF pivot;
    if (m_origin) pivot = QPointF(m_origin->x() * bounds.width(), m_origin->y() * bounds.height());
    else pivot = m_anchor->frame.value_or(bounds).center();
    QTransform t;
    t.translate(pivot.x(), pivot.y());
    t.scale(s, s);
    t.translate(-pivot.x(), -pivot.y());
    return t;
}

void LayerPopView::refresh()
{
    // The effect stays only while the host is drawn faded or scaled: under
    // an effect, Qt repaints the host's children into the backing store but
    // flushes only what the effect reports, so a page or viewer that changes
    // at rest would keep stale pixels on a real screen.
    const bool atRest = presentationOpacity() >= 1 && presentationScale() == 1;
    if (atRest && m_effect) {
        m_host->setGraphicsEffect(nullptr); // deletes it
        m_effect = nullptr;
    } else if (!atRest && !m_effect) {
        m_effect = new Effect(this);
        m_host->setGraphicsEffect(m_effect);
    }
    if (m_effect) m_effect->changed();
    m_host->update();
}

namespace {

// Keeps a marked surface's frame in its pop-over's anchor.
class SurfaceWatch : public QObject {
public:
    explicit SurfaceWatch(QWidget* surface)
        : QObject(surface)
        , m_surface(surface)
    {
        surface->installEventFilter(this);
        new AncestorWatch(surface, [this] { write(); });
        write();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_surface) switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::ParentChange: write(); break;
            default: break;
            }
        return false;
    }

private:
    void write()
    {
        LayerPopView* view = LayerPopView::enclosing(m_surface);
        if (!view) return;
        const QRectF frame(QPointF(m_surface->mapTo(view, QPoint(0, 0))), QSizeF(m_surface->size()));
        if (view->anchor().frame != frame) view->anchor().frame = frame;
    }
    QWidget* m_surface;
};

} // namespace

void layerPopSurface(QWidget* surface)
{
    if (surface) new SurfaceWatch(surface);
}

} // namespace corbelia
