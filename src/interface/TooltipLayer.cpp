/*
 * Draws the shared TooltipCenter's current tip in an overlay that fills the window. The centre's
 * two signals drive it: a new mount starts a fresh pop, while any other change steers the values
 * already on screen toward the new tip or drops it. Both handlers measure the tip with the free
 * functions here, set the animated values and poke the pump; painting then only reads those
 * values. Measuring and painting share the same fonts and paddings, so a change to one must reach
 * the other.
 */
#include "interface/TooltipLayer.h"

#include "interface/Accessibility.h"
#include "interface/BackdropBlur.h"
#include "interface/DisplayTicker.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Theme.h"
#include "interface/WindowServices.h"

#include <QPainter>
#include <cmath>

namespace corbelia {

namespace {

// A tip without a chip is 13.75 + 7.7 + 8.8 = 30.25 high, and with one 18.7 + 16.5 = 35.2.
constexpr double kTipPadH = 13.2, kPadTop = 7.7, kPadBottom = 8.8, kLine = 13.75, kChipGap = 7.7, kChipMin = 18.7;

QFont labelFont()
{
    QFont f = interFont(13.75, cssWeight(nsFontWeight(FontWeight::semibold)));
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.06875);
    return f;
}

QFont chipFont()
{
    return interFont(11.55, cssWeight(nsFontWeight(FontWeight::bold)));
}

// Measured in upper case because the chip is painted that way. Text up to 9.9 wide keeps the
// minimum, as 9.9 + 2 * 4.4 = 18.7.
double chipWidth(const QString& shortcut)
{
    return std::max(kChipMin, QFontMetricsF(chipFont()).horizontalAdvance(shortcut.toUpper()) + 2 * 4.4);
}

QString tipText(const TooltipCenter::Tip& tip)
{
    return tip.shortcut ? tip.label + *tip.shortcut : tip.label;
}

QEasingCurve moveCurve()
{
    return timingCurve(0.33, 0.94, 0.24, 1);
}

QEasingCurve popCurve()
{
    // Overshoots: the second control point's y is 1.5.
    return timingCurve(0.2, 1.5, 0.4, 1);
}

} // namespace

// Only the text's width is rounded up: a label 40.3 wide without a chip gives 41 + 26.4 = 67.4.
QSizeF tooltipBubbleSize(const TooltipCenter::Tip& tip)
{
    double w = QFontMetricsF(labelFont()).horizontalAdvance(tip.label);
    double h = kLine;
    if (tip.shortcut) {
        w += kChipGap + chipWidth(*tip.shortcut);
        h = std::max(h, kChipMin);
    }
    return {std::ceil(w) + 2 * kTipPadH, h + kPadTop + kPadBottom};
}

QPointF tooltipBubbleCenter(const TooltipCenter::Tip& tip, double w, double height, double boundsWidth)
{
    const QRectF& a = tip.anchor;
    // An unknown height falls back to half of a chipless bubble, 30.25 / 2.
    const double h = height > 0 ? height / 2 : 15.125;
    QPointF c;
    switch (tip.side) {
    case TooltipSide::top: c = QPointF(a.center().x(), a.top() - 11 - h); break;
    case TooltipSide::bottom: c = QPointF(a.center().x(), a.bottom() + 11 + h); break;
    case TooltipSide::left: return QPointF(a.left() - 13.2 - w / 2, a.center().y());
    case TooltipSide::right: return QPointF(a.right() + 13.2 + w / 2, a.center().y());
    }
    // Left and right tips have returned by now, so only top and bottom ones are held in. With
    // bounds 400 and width 100, a centre at 20 moves to 60 and one at 390 to 340. The right limit
    // comes last, so it wins when the bubble is too wide for both.
    if (w > 0) {
        double x = std::max(c.x(), w / 2 + 10);
        x = std::min(x, boundsWidth - 10 - w / 2);
        c.setX(x);
    }
    return c;
}

QTransform tooltipRoll(const QRectF& box, double t)
{
    // Turned about the row's horizontal middle line: its height shrinks by
    // the cosine, and the edge turned away from the viewer draws smaller.
    const double angle = 50 * t * M_PI / 180;
    // A larger row gets a proportionally larger depth, so long and short labels show a similar
    // perspective.
    const double depth = std::max(box.width(), box.height()) / 0.6;
    // The divisor is 1 - y * sin / depth. For a row 60 wide at t = 1, depth is 100 and the top
    // edge, 6.875 above the middle, is divided by about 1.05 and so draws smaller.
    const QTransform turn(1, 0, 0, 0, std::cos(angle), -std::sin(angle) / depth, 0, 0, 1);
    const QPointF c = box.center();
    // The turn works about the origin, so the row's centre is moved there first and put back
    // afterwards, with the drop added.
    return QTransform::fromTranslate(-c.x(), -c.y()) * turn * QTransform::fromTranslate(c.x(), c.y() + 10 * t);
}

TooltipLayer::TooltipLayer(QWidget* window)
    : QWidget(window)
    , m_window(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    Accessibility::hide(this);
    setGeometry(window->rect());
    window->installEventFilter(this);
    m_pump = new AnimationPump(this, [this] { return animating(); });
    TooltipCenter& c = TooltipCenter::shared();
    // The layer is the receiver, so both connections end with it even though the centre is shared.
    connect(&c, &TooltipCenter::changed, this, &TooltipLayer::changed);
    connect(&c, &TooltipCenter::mountChanged, this, &TooltipLayer::popIn);
}

bool TooltipLayer::eventFilter(QObject* watched, QEvent* event)
{
    // A child does not follow its parent's size by itself.
    if (watched == m_window && event->type() == QEvent::Resize) setGeometry(m_window->rect());
    // A new child is stacked above its siblings and would otherwise cover the tip.
    if (watched == m_window && event->type() == QEvent::ChildAdded) WindowServices::raiseLayer(this);
    return false;
}

bool TooltipLayer::animating() const
{
    return m_popped.running() || m_closing.running() || m_x.running() || m_y.running() || m_width.running() ||
           m_rollIn.running() || m_rollOut.running();
}

// Starts from a clean state: position and width jump, so the bubble does not slide in from the
// last tip's place, and the roll values are put at rest with no old text.
void TooltipLayer::popIn()
{
    const TooltipCenter& c = TooltipCenter::shared();
    if (!c.shown()) return;
    m_mount = c.mount();
    m_tip = c.shown();
    const QSizeF size = tooltipBubbleSize(*m_tip);
    const QPointF at = tooltipBubbleCenter(*m_tip, size.width(), size.height(), width());
    m_x.jump(at.x());
    m_y.jump(at.y());
    m_width.jump(size.width());
    m_rollIn.jump(0);
    m_rollOut.jump(1);
    m_old.reset();
    m_closing.jump(0);
    m_popped.jump(0);
    // Under reduced motion the scale stays 1, so this drives only a fade.
    m_popped.set(1, reduceMotion() ? Animation::timed(0.15, curveA()) : Animation::timed(0.32, popCurve()));
    WindowServices::raiseLayer(this);
    show();
    m_pump->poke();
}

void TooltipLayer::changed()
{
    const TooltipCenter& c = TooltipCenter::shared();
    if (!c.shown()) {
        // Gone at once; after a closing phase it is already invisible.
        m_tip.reset();
        update();
        return;
    }
    // The mount remembered by popIn tells a fresh appearance from a switch between tips.
    if (!m_tip || c.mount() != m_mount) {
        popIn();
        return;
    }
    const bool reduce = reduceMotion();
    const TooltipCenter::Tip next = *c.shown();
    const QSizeF size = tooltipBubbleSize(next);
    const QPointF at = tooltipBubbleCenter(next, size.width(), size.height(), width());
    const Animation move = reduce ? Animation::none() : Animation::timed(0.28, moveCurve());
    // Compared before m_tip is replaced below. A tip with the same text at another anchor slides
    // without rolling, and so does a change that only begins the closing.
    if (tipText(next) != tipText(*m_tip)) {
        // The new text comes in with the bubble's move; the old one rolls
        // out on its own, shorter curve (both fades under reduced motion).
        m_old = m_tip;
        m_rollIn.jump(1);
        m_rollIn.set(0, Animation::timed(0.28, moveCurve()));
        m_rollOut.jump(0);
        m_rollOut.set(1, Animation::timed(0.22, moveCurve()));
    }
    m_x.set(at.x(), move);
    m_y.set(at.y(), move);
    m_width.set(size.width(), move);
    m_closing.set(c.closing() ? 1 : 0,
                  Animation::timed(0.15 * slowMotion(), QEasingCurve(QEasingCurve::OutQuad)));
    m_tip = next;
    WindowServices::raiseLayer(this);
    m_pump->poke();
}

// The width is animated, but the height is the current tip's and changes at once. With x 200 and
// width 80 the left edge is at 160.
QRectF TooltipLayer::bubbleFrame() const
{
    if (!m_tip) return {};
    const QSizeF size = tooltipBubbleSize(*m_tip);
    const double w = m_width.value();
    return QRectF(m_x.value() - w / 2, m_y.value() - size.height() / 2, w, size.height());
}

double TooltipLayer::bubbleOpacity() const
{
    if (!m_tip) return 0;
    // The pop curve overshoots 1, which an opacity must not.
    return std::clamp(m_popped.value(), 0.0, 1.0) * (1 - m_closing.value());
}

double TooltipLayer::bubbleScale() const
{
    if (reduceMotion()) return 1;
    const double pop = 0.72 + 0.28 * m_popped.value();
    // Closing leads from whatever scale the pop has reached to 0.82: fully popped and half closed
    // gives 0.91. An overshoot to 1.1 gives 1.028 before it settles.
    return pop - (pop - 0.82) * m_closing.value();
}

void TooltipLayer::paintEvent(QPaintEvent*)
{
    // Nothing is drawn during a backdrop capture, which keeps the tip out of it.
    if (!m_tip || BackdropBlur::capturing()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = bubbleFrame();
    const bool reduce = reduceMotion();
    // Toward the anchor: down for a top tip, up for a bottom one, and so on.
    const double d = reduce ? 0 : (5 * (1 - std::clamp(m_popped.value(), 0.0, 1.0)) * (1 - m_closing.value()) + 4 * m_closing.value());
    // The pivot is the middle of the edge facing the anchor, so scaling holds that edge in place.
    // The offset d falls from 5 to 0 over the pop and rises to 4 over the closing.
    QPointF offset, pivot;
    switch (m_tip->side) {
    case TooltipSide::top: offset = {0, d}; pivot = {frame.center().x(), frame.bottom()}; break;
    case TooltipSide::bottom: offset = {0, -d}; pivot = {frame.center().x(), frame.top()}; break;
    case TooltipSide::left: offset = {d, 0}; pivot = {frame.right(), frame.center().y()}; break;
    case TooltipSide::right: offset = {-d, 0}; pivot = {frame.left(), frame.center().y()}; break;
    }
    p.setOpacity(bubbleOpacity());
    // The offset is applied outside the scale, so it is not shrunk with the bubble.
    p.translate(offset + pivot);
    p.scale(bubbleScale(), bubbleScale());
    p.translate(-pivot);

    const QPainterPath capsule = Effects::capsule(frame);
    Effects::shadow(p, capsule, QColor::fromRgbF(0, 0, 0, 0.088f), 1, QPointF(0, 1));
    Effects::shadow(p, capsule, QColor::fromRgbF(0, 0, 0, 0.088f), 5, QPointF(0, 6));
    Effects::shadow(p, capsule, QColor::fromRgbF(0, 0, 0, 0.132f), 14, QPointF(0, 16));
    p.fillPath(capsule, QColor::fromRgbF(0.11f, 0.11f, 0.12f, 0.35f));  // the thin material, dark
    p.fillPath(capsule, Theme::tipFill());
    QLinearGradient g(frame.topLeft(), frame.bottomLeft());
    g.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.09f));
    g.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0));
    g.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.045f));
    p.fillPath(capsule, g);

    // Set after the shadows, which lie outside the capsule; from here on it cuts off rolling text.
    p.setClipPath(capsule);
    // Each tip's row sits at its own natural width in the bubble's middle.
    auto drawRow = [&](const TooltipCenter::Tip& tip, double t) {
        const double a = 1 - std::abs(t);
        if (a <= 0) return;
        const QSizeF natural = tooltipBubbleSize(tip);
        const QRectF row(frame.center().x() - (natural.width() - 2 * kTipPadH) / 2, frame.top() + kPadTop,
                         natural.width() - 2 * kTipPadH, natural.height() - kPadTop - kPadBottom);
        p.save();
        // Multiplied, because setOpacity replaces the bubble's own fade instead of adding to it.
        p.setOpacity(p.opacity() * a);
        if (!reduce) p.setTransform(tooltipRoll(row, t), true);
        Effects::drawBlurred(p, row, reduce ? 0 : 2 * std::abs(t), [&](QPainter& q) {
            q.setFont(labelFont());
            q.setPen(Qt::white);
            const double lw = QFontMetricsF(labelFont()).horizontalAdvance(tip.label);
            q.drawText(QRectF(row.left(), row.center().y() - kLine / 2, lw + 1, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                       tip.label);
            if (tip.shortcut) {
                const double cw = chipWidth(*tip.shortcut);
                // The same gap and widths as in tooltipBubbleSize, so the chip ends at the row's
                // right edge.
                const QRectF chip(row.left() + lw + kChipGap, row.center().y() - kChipMin / 2, cw, kChipMin);
                q.fillPath(Effects::continuousRect(chip, 5.5), QColor::fromRgbF(1, 1, 1, 0.16f));
                q.setFont(chipFont());
                q.drawText(chip, Qt::AlignCenter, tip.shortcut->toUpper());
            }
        });
        p.restore();
    };
    // The minus sign sends the old text up while the new one rises from below.
    if (m_old && m_rollOut.value() < 1) drawRow(*m_old, -m_rollOut.value());
    drawRow(*m_tip, m_rollIn.value());
}

} // namespace corbelia
