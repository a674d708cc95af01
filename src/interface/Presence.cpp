/*
 * Arrivals and departures run through one routine, which starts a clock counting from 0 to the
 * transition's length in seconds. Each tick turns the elapsed time into an opacity and a scale,
 * which the graphics effect reads as it redraws the widget from a pixmap. When the clock ends, the
 * effect comes off and a fully faded widget is hidden. A turn counter raised at each play lets the
 * end handlers of an earlier run see that they are stale.
 */
#include "interface/Presence.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>
#include <algorithm>

namespace corbelia {

class Presence::Effect : public QGraphicsEffect {
public:
    explicit Effect(Presence& owner) : m_owner(owner) {}

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const QRectF bounds = boundingRectFor(sourceBoundingRect(Qt::LogicalCoordinates));
        // An anchor of (0.5, 0) on bounds 200 by 100 at the origin gives the pivot (100, 0), the
        // point that stays still while the rest scales.
        const QPointF pivot(bounds.left() + bounds.width() * m_owner.m_anchor.x(),
                            bounds.top() + bounds.height() * m_owner.m_anchor.y());
        painter->save();
        painter->setOpacity(painter->opacity() * m_owner.m_opacity);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(pivot);
        painter->scale(m_owner.m_scale, m_owner.m_scale);
        painter->translate(-pivot);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    Presence& m_owner;
};

Presence::Presence(QWidget* widget, const Transition& transition, QPointF anchor)
    : QObject(widget), m_widget(widget), m_transition(transition), m_anchor(anchor)
{
}

Presence::~Presence() = default;

bool Presence::moving() const
{
    return m_clock != nullptr;
}

void Presence::arrive()
{
    if (!m_widget)
        return;
    m_widget->show();
    play(m_transition.insertion, true);
}

void Presence::leave(std::function<void()> gone)
{
    if (!m_widget)
        return;
    play(m_transition.removal, false);
    // No clock after playing means the removal had no length and has already settled.
    if (!m_clock) {
        if (gone)
            gone();
        return;
    }
    const int turn = m_turn;
    // Connected after the handler made in play, so the widget is already settled and hidden when
    // `gone` runs.
    connect(m_clock, &QVariantAnimation::finished, this, [this, turn, gone = std::move(gone)] {
        if (turn == m_turn && gone)
            gone();
    });
}

void Presence::play(const Transition::Side& side, bool arriving)
{
    // Raised before the old clock stops, so anything that clock still reports carries an old turn.
    ++m_turn;
    if (m_clock) {
        m_clock->stop();
        m_clock->deleteLater();
        m_clock = nullptr;
    }
    const double seconds = std::max(side.fade.total(), side.move.total());
    // A turn-round starts from what is on screen; a fresh arrival from the
    // away end.
    const double fromOpacity = arriving && m_opacity >= 1 && m_scale == 1 ? 0 : m_opacity;
    // An insertion from 0.96 starts at opacity 0 and scale 0.96, also after a full departure that
    // ended at 0.97. One that interrupts a departure at opacity 0.4 and scale 0.98 goes on from
    // those values.
    const double fromScale = arriving && fromOpacity == 0 ? side.scale : m_scale;
    const double toOpacity = arriving ? 1 : 0;
    const double toScale = arriving ? 1 : side.scale;
    if (seconds <= 0) {
        m_opacity = toOpacity;
        m_scale = toScale;
        settle();
        return;
    }
    m_opacity = fromOpacity;
    m_scale = fromScale;
    if (!m_widget->graphicsEffect())
        m_widget->setGraphicsEffect(new Effect(*this));
    m_clock = new QVariantAnimation(this);
    m_clock->setStartValue(0.0);
    m_clock->setEndValue(seconds);
    // Whole milliseconds, at least one: 0.15 s gives 150, and 0.0004 s would round down to 0.
    m_clock->setDuration(std::max(1, int(seconds * 1000)));
    const Transition::Side moves = side;
    connect(m_clock, &QVariantAnimation::valueChanged, this,
            [this, moves, fromOpacity, fromScale, toOpacity, toScale](const QVariant& value) {
                const double t = value.toDouble();
                // A part without an animation of its own takes its end value from the first tick.
                const double fade = moves.fade.animates() ? moves.fade.progress(t) : 1;
                const double move = moves.move.animates() ? moves.move.progress(t) : 1;
                m_opacity = fromOpacity + (toOpacity - fromOpacity) * fade;
                m_scale = fromScale + (toScale - fromScale) * move;
                if (m_widget && m_widget->graphicsEffect())
                    m_widget->graphicsEffect()->update();
            });
    connect(m_clock, &QVariantAnimation::finished, this, [this, turn = m_turn] {
        if (turn != m_turn)
            return;
        // The clock is still emitting here, so its deletion waits for the event loop.
        m_clock->deleteLater();
        m_clock = nullptr;
        settle();
    });
    m_clock->start();
}

// Taking the effect off also deletes it, which is why play makes a new one when the widget has
// none.
void Presence::settle()
{
    if (!m_widget)
        return;
    // Settled, the widget paints straight again; gone, it hides.
    m_widget->setGraphicsEffect(nullptr);
    if (m_opacity <= 0)
        m_widget->hide();
}

} // namespace corbelia
