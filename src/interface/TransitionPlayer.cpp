/*
 * Plays arrivals and departures by animating a grabbed picture in a sibling widget laid over the
 * real one. Both entry points first end a transition still running for the widget, then put the
 * real widget in its final shown or hidden state and start a new picture if there is something to
 * animate. The picture registers itself in a property of the widget, draws from elapsed time, and
 * deletes itself when done.
 */
#include "interface/TransitionPlayer.h"

#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace corbelia::TransitionPlayer {

namespace {

const char* const standInKey = "corbelia.transitionStandIn";

// The picture of a widget, drawn at the transition's fade and scale until
// both animations are done.
class StandIn : public QWidget {
public:
    // Grabs the widget while it is constructed, so the widget must still look as it should in the
    // picture: neither hidden nor made transparent yet.
    StandIn(QWidget* widget, const Transition::Side& side, bool arriving, QPointF anchor)
        : QWidget(widget->parentWidget())
        , m_widget(widget)
        , m_side(side)
        , m_arriving(arriving)
        , m_anchor(anchor)
        , m_picture(widget->grab())
    {
        setObjectName(QStringLiteral("TransitionStandIn"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(widget->geometry());
        widget->setProperty(standInKey, QVariant::fromValue<QObject*>(this));
        m_clock.start();
        // The ticks only ask for repaints; progress comes from the clock, so late ticks drop
        // frames without stretching the transition.
        m_frames.setInterval(16);
        connect(&m_frames, &QTimer::timeout, this, [this] { step(); });
        m_frames.start();
        show();
        raise();
    }
    ~StandIn() override
    {
        // Deletion is deferred, so a newer picture may have registered by now; its entry must
        // stay.
        if (m_widget && m_widget->property(standInKey).value<QObject*>() == this) m_widget->setProperty(standInKey, {});
    }
    // Ends at once, as if the animations had run out.
    void finish()
    {
        m_frames.stop();
        // Removing the effect also deletes it and lets the live widget show again.
        if (m_widget && m_arriving) m_widget->setGraphicsEffect(nullptr);
        // Deferred, because step() calls this from the picture's own timer signal.
        deleteLater();
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double elapsed = double(m_clock.elapsed()) / 1000;
        const double fade = m_side.fade.progress(elapsed);
        const double move = m_side.move.progress(elapsed);
        // Arriving runs from the away end to the widget; leaving the other way.
        const double opacity = m_arriving ? fade : 1 - fade;
        const double towards = m_arriving ? move : 1 - move;
        // With a side scale of 0.8, halfway through the move gives 0.9.
        const double scale = m_side.scale + (1 - m_side.scale) * towards;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(opacity);
        const QPointF pivot(width() * m_anchor.x(), height() * m_anchor.y());
        p.translate(pivot);
        p.scale(scale, scale);
        p.translate(-pivot);
        // The source is in the pixmap's own pixels, which outnumber the widget's units on a
        // high-density screen.
        p.drawPixmap(QRectF(rect()), m_picture, QRectF(m_picture.rect()));
    }

private:
    void step()
    {
        const double elapsed = double(m_clock.elapsed()) / 1000;
        // The longer of the two animations decides the end.
        if (elapsed >= std::max(m_side.fade.total(), m_side.move.total())) return finish();
        update();
    }

    QPointer<QWidget> m_widget;
    Transition::Side m_side;
    bool m_arriving;
    QPointF m_anchor;
    QPixmap m_picture;
    QElapsedTimer m_clock;
    QTimer m_frames;
};

StandIn* runningFor(const QWidget* widget)
{
    // StandIn has no Q_OBJECT, so the checked cast stops at QWidget; the static one relies on
    // StandIn alone writing this property.
    return widget ? static_cast<StandIn*>(qobject_cast<QWidget*>(widget->property(standInKey).value<QObject*>()))
                  : nullptr;
}

bool animates(const Transition::Side& side)
{
    return side.fade.animates() || side.move.animates();
}

} // namespace

void insert(QWidget* widget, const Transition& transition, QPointF anchor)
{
    if (!widget) return;
    if (StandIn* running = runningFor(widget)) running->finish();
    widget->show();
    if (!animates(transition.insertion) || !widget->parentWidget()) return;
    auto* hidden = new QGraphicsOpacityEffect(widget);
    // The picture is taken here, before the opacity effect goes on, or it would be blank.
    new StandIn(widget, transition.insertion, true, anchor);
    hidden->setOpacity(0);
    widget->setGraphicsEffect(hidden);
}

void remove(QWidget* widget, const Transition& transition, QPointF anchor)
{
    if (!widget) return;
    // Ending an arrival removes its opacity effect, so the picture taken next shows the widget in
    // full.
    if (StandIn* running = runningFor(widget)) running->finish();
    // Visibility must be read, and the picture taken, before the hide below.
    if (widget->isVisible() && animates(transition.removal) && widget->parentWidget())
        new StandIn(widget, transition.removal, false, anchor);
    widget->hide();
}

QWidget* standIn(const QWidget* widget)
{
    return runningFor(widget);
}

} // namespace corbelia::TransitionPlayer
