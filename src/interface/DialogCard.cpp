/*
 * Paints a modal dialog's card and runs the layer around it. A subclass starts the scrim with
 * `fadeTo` and the card with `popIn` or `popOut`; these are separate, and `fadeTo` does not show
 * the layer. The fade animation writes `m_fade` and asks for repaints, and `paintEvent` lays down
 * the scrim, then the shadows, with the card as a child widget above both. When a fade ends,
 * `dialogOpen()` decides whether the layer hides, so its answer must be up to date by then.
 */
#include "interface/DialogCard.h"
#include "interface/Effects.h"
#include "interface/Motion.h"
#include "interface/Presence.h"
#include "interface/Theme.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace corbelia {

DialogCard::DialogCard(const QString& name, QWidget* parent, bool castsShadow)
    : QWidget(parent)
{
    setObjectName(name);
    setAccessibleDescription(QStringLiteral("modal"));
    if (!castsShadow) return;
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(44);
    shadow->setOffset(0, 8.8);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.14f));
    setGraphicsEffect(shadow);
}

void DialogCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The 1 wide pen is centred on the path, so the half-unit inset keeps the whole edge line
    // inside the widget instead of clipping its outer half.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 30.8, 30.8);
    p.fillPath(shape, Qt::white);
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.06f), 1));
    p.drawPath(shape);
}

void paintDialogScrim(QPainter& painter, const QRect& area, double fade)
{
    QColor scrim = Theme::glassShade();
    // The shade's own alpha is the ceiling: an alpha of 0.4 at a fade of 0.5 paints at 0.2.
    scrim.setAlphaF(static_cast<float>(scrim.alphaF() * fade));
    painter.fillRect(area, scrim);
}

namespace {

// Draws the layer again whenever its card moves, resizes or hides. A watch
// of its own, so that a layer's own event filter needs no call through.
class CardMoves : public QObject {
public:
    // The card owns the watch, so it goes when the card does. The filter returns false throughout,
    // leaving the card's events to be handled as usual.
    CardMoves(QWidget* card, QWidget* layer)
        : QObject(card)
        , m_layer(layer)
    {
        card->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Hide) m_layer->update();
        return false;
    }

private:
    QWidget* m_layer;
};

} // namespace

DialogScrimLayer::DialogScrimLayer(const QString& cardName, QWidget* parent, bool pops)
    : QWidget(parent)
    , m_card(new DialogCard(cardName, this, !pops))
    , m_fadeAnimation(new QVariantAnimation(this))
    , m_pops(pops)
{
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_fade = v.toDouble();
        update();
    });
    connect(m_fadeAnimation, &QVariantAnimation::finished, this, [this] {
        // Asked when the fade ends, not when it starts: an opening fade leaves the layer up, and
        // so does a dialog opened again in the meantime.
        if (!dialogOpen()) hide();
    });
    // The shadows lie on this layer, beyond the card's own area: a card that
    // moves or shrinks would leave them drawn where it stood.
    if (m_pops) new CardMoves(m_card, this);
}

QWidget* DialogScrimLayer::card() const
{
    return m_card;
}

// Turning round midway goes on from the current shade without a jump, but takes the full duration:
// closing at a fade of 0.4 runs from 0.4 to 0 in 110 ms. Stopping the old run midway does not emit
// `finished`, so a close that is interrupted does not hide the layer.
void DialogScrimLayer::fadeTo(bool open)
{
    m_fadeAnimation->stop();
    m_fadeAnimation->setStartValue(m_fade);
    m_fadeAnimation->setEndValue(open ? 1.0 : 0.0);
    // These two run as they stand, not slowed down.
    m_fadeAnimation->setDuration(open ? 190 : 110);
    m_fadeAnimation->setEasingCurve(open ? timingCurve(0.2, 0.9, 0.25, 1) : timingCurve(0.22, 1, 0.36, 1));
    m_fadeAnimation->start();
}

// A popping card gets a new Presence at each arrival. The `update()` at the end starts the
// repaints that `paintEvent` then keeps going while the pop moves.
void DialogScrimLayer::popIn()
{
    if (!m_pops) {
        m_card->show();
        return;
    }
    if (m_pop) {
        // Its drawing effect goes with it, wherever it stood.
        m_card->setGraphicsEffect(nullptr);
        delete m_pop;
    }
    m_pop = new Presence(m_card, popTransition(), QPointF(0.5, 0.5));
    m_pop->arrive();
    update();
}

// `m_pop` stays set while the card leaves, because `paintShadows` reads its opacity and scale.
// Without one there is nothing to animate and the card hides at once.
void DialogScrimLayer::popOut()
{
    if (!m_pop) {
        m_card->hide();
        return;
    }
    m_pop->leave(nullptr);
    update();
}

void DialogScrimLayer::paintShadows(QPainter& painter)
{
    if (!m_pops || !m_card->isVisible()) return;
    const double opacity = m_pop ? m_pop->opacity() : 1;
    const double scale = m_pop ? m_pop->scale() : 1;
    if (opacity <= 0) return;
    // The wide shadow reaches 2 x 22 for its blur plus 8.8 for its offset, 52.8 in all, which 64
    // covers. A larger blur or offset needs a larger margin, or the pixmap cuts the shadow off.
    constexpr double margin = 64; // room for the wide shadow's blur and offset
    const QSize size = m_card->size();
    const double ratio = devicePixelRatioF();
    // The shadows are rendered again only when the card's size or the pixel ratio changes; a pop
    // merely scales and fades the kept pixmap. A 400 x 300 card at ratio 2 gives 528 x 428 units,
    // or 1056 x 856 pixels.
    if (size != m_shadowsFor || ratio != m_shadowsRatio) {
        m_shadowsFor = size;
        m_shadowsRatio = ratio;
        const QSizeF whole(size.width() + 2 * margin, size.height() + 2 * margin);
        m_shadows = QPixmap((whole * ratio).toSize());
        m_shadows.setDevicePixelRatio(ratio);
        m_shadows.fill(Qt::transparent);
        QPainter made(&m_shadows);
        made.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(margin, margin), QSizeF(size)), 30.8, 30.8);
        Effects::shadow(made, shape, QColor::fromRgbF(0, 0, 0, 0.05f), 4.4, QPointF(0, 2.2));
        Effects::shadow(made, shape, QColor::fromRgbF(0, 0, 0, 0.14f), 22, QPointF(0, 8.8));
    }
    const QRectF card(m_card->geometry());
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(card.center());
    painter.scale(scale, scale);
    // With the origin at the card's centre, this steps back by half the card plus the margin, so
    // scaling keeps the shadows centred under the card. For a 400 x 300 card the step is -264,
    // -214.
    painter.translate(-card.width() / 2 - margin, -card.height() / 2 - margin);
    painter.drawPixmap(QPointF(0, 0), m_shadows);
    painter.restore();
}

void DialogScrimLayer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_fade > 0) paintDialogScrim(p, rect(), m_fade);
    paintShadows(p);
    if (m_pop && m_pop->moving()) update();
}

void DialogScrimLayer::resizeEvent(QResizeEvent*)
{
    place();
}

void DialogScrimLayer::mousePressEvent(QMouseEvent* event)
{
    // A press the card leaves unhandled travels up to this layer too, so the position has to be
    // checked; without that, clicking a blank part of the card would count as a backdrop click.
    if (!m_card->geometry().contains(event->position().toPoint())) backdropClicked();
}

} // namespace corbelia
