/*
 * A clicked folder row reports through its callback and waits for setState to change what it
 * shows, so the tick follows the owner's state and not the click. setState then starts the shade
 * and tick animations, and the row's pump runs while either is moving. Bar paints a rounded track
 * with either a fill set at construction or, without a fraction, a segment sweeping to and fro by
 * the clock.
 */
#include "onboarding/ReviewRow.h"

#include "interface/DisplayTicker.h"
#include "interface/Fonts.h"
#include "interface/Motion.h"
#include "interface/SmallViews.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "onboarding/OnboardingPieces.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corbelia {

namespace {
// The time of one crossing; there and back takes 2.2 seconds.
constexpr double sweepSeconds = 1.1;
} // namespace

ReviewRow::ReviewRow(const QString& name, int count, int depth, bool on, bool enabled, std::function<void()> toggle,
                     QWidget* parent)
    : QAbstractButton(parent)
    , m_name(name)
    , m_count(count)
    , m_depth(depth)
    , m_on(on)
    , m_shade(on ? 1 : 0)
    , m_pump(new AnimationPump(this, [this] { return m_shade.running() || m_tick.running(); }))
{
    m_tick.setSymbol(tickSymbol(on));
    m_tick.settle();
    setFixedHeight(38);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCheckable(true);
    setChecked(on);
    setEnabled(enabled);
    setAccessibleName(name);
    setAccessibleDescription(countText(count));
    setAttribute(Qt::WA_Hover);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // An empty function must not be connected, since calling it on a click would throw.
    if (toggle) connect(this, &QAbstractButton::clicked, this, std::move(toggle));
    pressesAsClick(this, QAccessible::CheckBox, [this] { return m_on; });
}

QString ReviewRow::tickSymbol(bool on)
{
    return on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
}

// A count below 1 gives an empty string, which paintEvent takes as leave to give the name the full
// width. Otherwise 1 reads "1 file" and 12 reads "12 files".
QString ReviewRow::countText(int count)
{
    if (count < 1) return {};
    return QLocale().toString(count) + u' ' + (count == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

void ReviewRow::setState(bool on, bool enabled)
{
    if (enabled != isEnabled()) {
        setEnabled(enabled);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // An unchanged value starts no animation, so this can be called on every refresh. setChecked
    // does not emit clicked, so setting the row from outside never calls the toggle back.
    if (on != m_on) {
        m_on = on;
        setChecked(on);
        m_shade.set(on ? 1 : 0, Animation::timed(0.15, QEasingCurve::OutCubic));
        m_tick.setSymbol(tickSymbol(on));
        m_pump->poke();
    }
    update();
}

void ReviewRow::nextCheckState()
{
    // The setup decides whether the folder is kept and sets the row from it,
    // so a click flips nothing itself: a reader hears one change per toggle.
}

void ReviewRow::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void ReviewRow::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

// Lays out from both ends: x moves right past the tick and folder symbol, the count is set against
// the right edge, and the name gets what remains between them.
void ReviewRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    if (!enabled) p.setOpacity(0.45);
    const QRectF highlight = QRectF(rect()).adjusted(6, 0, -6, 0);
    if (m_hover && enabled) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(std::round(0.04 * 255))));
        p.drawRoundedRect(highlight, 14, 14);
    }
    double x = highlight.left() + contentInset(m_depth);
    // The tick: a white check on an ink disc when on, a grey ring when off;
    // one morphs into the other.
    m_tick.paint(p, QRectF(x, 0, 18, height()), [](QPainter& painter, const QString& symbol, const QRectF& box) {
        // The symbol handed in decides the colours, not m_on, as a morph may draw either one. The
        // white disc goes down first, inset 3 in the 18 wide box, so it shows only through the
        // check.
        const bool filled = symbol == tickSymbol(true);
        if (filled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawEllipse(QRectF(box.x() + 3, box.center().y() - 6, 12, 12));
        }
        Symbols::draw(painter, box, symbol, filled ? Theme::ink() : Theme::inkMuted(), 16);
    });
    x += 18 + 10;
    Symbols::draw(p, QRectF(x, 0, 16, height()), QStringLiteral("folder"), Theme::inkSecondary(), 13);
    x += 16 + 10;
    // Ticked and disabled rows in ink; only an enabled, unticked one greys.
    const double t = enabled ? m_shade.value() : 1;
    const QColor nameColor = mixColor(Theme::inkMuted(), Theme::ink(), t);
    const QString count = countText(m_count);
    const QFont countFont = interFont(13.75, 400);
    const double countWidth = count.isEmpty() ? 0 : tabularLine(count, countFont).width();
    const double right = highlight.right() - 16;
    // The 8 is the gap before the count. In a very narrow row the difference would go negative, so
    // it stops at 0.
    const double nameWidth = std::max(0.0, right - x - (count.isEmpty() ? 0 : countWidth + 8));
    const QFont nameFont = interFont(15.4, 400);
    p.setFont(nameFont);
    p.setPen(nameColor);
    p.drawText(QRectF(x, 0, nameWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(nameFont).elidedText(m_name, Qt::ElideMiddle, nameWidth));
    if (!count.isEmpty()) {
        p.setPen(Theme::inkMuted());
        const TabularLine line = tabularLine(count, countFont);
        const double baseline = (height() - line.line.height()) / 2;
        line.line.draw(&p, QPointF(right - countWidth, baseline));
    }
}

// The pump's condition holds for as long as there is no fraction, so only the sweeping bar keeps
// animating.
Bar::Bar(std::optional<double> fraction, QWidget* parent)
    : QWidget(parent)
    , m_fraction(fraction)
    , m_fill(fraction ? fillWidth(*fraction) : 0)
    , m_pump(new AnimationPump(this, [this] { return !m_fraction; }))
{
    setFixedSize(300, 4);
    setAccessibleName(label(fraction));
}

// The floor keeps a sliver visible at the start: 0 gives 9, 0.5 gives 150, and anything above 1
// stays at 300.
double Bar::fillWidth(double fraction)
{
    return 300 * std::clamp(fraction, 0.03, 1.0);
}

// Cuts off rather than rounds, so 0.456 reads "45 percent" and 100 is not announced early.
QString Bar::label(std::optional<double> fraction)
{
    if (!fraction) return QStringLiteral("Working");
    return QStringLiteral("%1 percent").arg(static_cast<long long>(std::trunc(*fraction * 100)));
}

// The start time is taken once; a bar hidden and shown again carries on from the same clock.
void Bar::showEvent(QShowEvent*)
{
    if (m_sweepStart < 0) m_sweepStart = Animated::now();
    m_pump->poke();
}

double Bar::sweepOffset() const
{
    // With reduced motion the segment rests at the far end.
    if (reduceMotion()) return 210;
    if (m_sweepStart < 0) return 0;
    // Folds time into one round trip, then mirrors its second half. At 1.65 seconds leg is 2 - 1.5
    // = 0.5, which eases to 0.5 and puts the segment at 105. The limit of 210 is the 300 width
    // less the 90 segment.
    const double elapsed = std::fmod(Animated::now() - m_sweepStart, 2 * sweepSeconds);
    const double leg = elapsed < sweepSeconds ? elapsed / sweepSeconds : 2 - elapsed / sweepSeconds;
    const double eased = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(leg);
    return 210 * eased;
}

void Bar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 2, 2);
    // Keeps the fill and the moving segment inside the track's rounded ends.
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(std::round(0.07 * 255))));
    p.drawRoundedRect(QRectF(rect()), 2, 2);
    p.setBrush(Theme::ink());
    if (m_fraction)
        p.drawRoundedRect(QRectF(0, 0, m_fill, 4), 2, 2);
    else
        p.drawRoundedRect(QRectF(sweepOffset(), 0, 90, 4), 2, 2);
}

} // namespace corbelia
