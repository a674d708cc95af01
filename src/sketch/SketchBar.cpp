/*
 * Lays out, paints and runs the drawing toolbar, a capsule of controls floating over its own
 * shadow. The sketch holds the state: items() turns its kit, panel and history into a row of boxes
 * in unscaled bar units, and painting, hit-testing, tooltips and the accessible controls read such
 * a row afresh. A press or key ends in press(), which changes the sketch; the sketch's signals
 * come back to relayout(), which measures, starts the animations and resizes the widget.
 * Animations hold just the drawn state (pen heights, swatch marks, panel fade, capsule width) and
 * look up their targets in the sketch on each tick. Two mappings lead from layout to screen:
 * placement() within the bar, then scale() and origin() into the widget.
 */
#include "sketch/SketchBar.h"

#include "sketch/ColourSampler.h"

#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Motion.h"
#include "interface/Symbols.h"
#include "interface/TooltipCenter.h"
#include "interface/WindowServices.h"
#include "platform/PlatformWords.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

namespace corbelia {

namespace {

// These sizes are in unscaled bar units. scale() comes in when the bar is painted, hit or measured
// for its widget, so a size already scaled must not be mixed in here.
constexpr double podIcon = 35.2;
constexpr double round_ = 39.6;
constexpr double slotWidth = 37.4;
constexpr double sliderWidth = 162.8;
constexpr double swatch = 28.6;

const QColor ink(0x11, 0x11, 0x11);

// Weighs the channels by how bright they look, to choose a dark or white check mark. Yellow
// #ffd43b gives about 0.81 and takes the dark mark; blue #1c7ed6 gives about 0.42 and takes the
// white one.
bool isLight(const QColor& c)
{
    return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF() > 0.62;
}

// `x` is the left edge; the centring is vertical, within the bar's height.
QRectF centred(double x, double width, double height)
{
    return {x, (SketchBar::barHeight - height) / 2, width, height};
}

// Slider knob place (0 to 1) and value, tied by a power curve.
double valueAt(double t, double low, double high, double curve)
{
    // With a curve of 2 the low values get more of the travel: a knob halfway along gives a
    // quarter of the range above `low`.
    return low + (high - low) * std::pow(std::clamp(t, 0.0, 1.0), curve);
}

// The inverse of valueAt: a value a quarter of the way up the range, with a curve of 2, puts the
// knob at 0.5. `high` must be above `low`, as their difference divides.
double knobAt(double value, double low, double high, double curve)
{
    return std::pow(std::clamp((value - low) / (high - low), 0.0, 1.0), 1 / curve);
}

QString rounded(double v)
{
    return QString::number(std::llround(v)); // halves away from zero
}

// Vertical offsets of a pen's picture, added to 17.6 where it is drawn and hit: the pen in hand
// has its top at 4.4, a resting one at 24.2.
constexpr double risen = -13.2, resting = 6.6;

// A new panel waits this share of its coming in, then grows and fades in.
constexpr double panelDelay = 0.06 / (0.06 + 0.52);

QEasingCurve panelCurve()
{
    static const QEasingCurve curve = timingCurve(0.22, 0.9, 0.16, 1);
    return curve;
}

// Moves each value of `shown` toward its target in `to` through `runner`,
// from wherever it stands (a value not drawn yet starts at its target), and
// keeps in `from` where the move began; at once when `motion` does not animate.
void moveToward(QHash<QString, double>& shown, QHash<QString, double>& from, const QHash<QString, double>& to,
                QVariantAnimation* runner, const Animation& motion)
{
    // `start` takes the places as they stand now, so a move turned round halfway carries on from
    // there without a jump. A call during a run whose values are still off their targets starts
    // the full duration again from those places.
    QHash<QString, double> start;
    bool moves = false;
    for (auto it = to.cbegin(); it != to.cend(); ++it) {
        const double now = shown.value(it.key(), it.value());
        start.insert(it.key(), now);
        moves |= std::abs(now - it.value()) > 1e-6;
    }
    // Nothing is off its target. A run under way is left to finish, since its tick handler looks
    // the targets up itself; otherwise the copy also fills in keys not yet held.
    if (!moves) {
        if (runner->state() != QAbstractAnimation::Running) shown = to;
        return;
    }
    runner->stop();
    // Must be in place before start(): the tick handler walks `from` to know which values to move
    // and where they began.
    from = start;
    if (!motion.animates()) {
        shown = to;
        return;
    }
    // Seconds become whole milliseconds, 0.38 s giving 380, with at least 1 so that a tiny
    // duration does not round to none.
    runner->setDuration(std::max(1, int(std::lround(motion.seconds * 1000))));
    runner->setEasingCurve(motion.curve);
    runner->start();
}

// How far past the capsule its three shadows reach, unscaled.
// Beyond these the blur is too faint to see; the sides stay within the room
// hosts keep either side of the capsule.
constexpr double shadowSide = 12.1, shadowTop = 4.4, shadowBottom = 24.2;

// The hex field's letters: measured once for the process. Every digit
// and letter takes the same room, so the six stand still as they are
// typed over; the text field cannot switch Inter's tabular figures on, so
// the field takes the monospaced face.
const QFont& hexFont()
{
    static const QFont font = [] {
        QFont f = monoFont(false, false, 13.2);
        f.setWeight(QFont::Weight(450));
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.132);
        return f;
    }();
    return font;
}

double hashWidth()
{
    // Measured at the first call and kept, as font metrics need a running QGuiApplication.
    static const double width = QFontMetricsF(hexFont()).horizontalAdvance(QStringLiteral("#"));
    return width;
}

// Room for six digits and a little more, so the caret never pushes them aside.
double hexFieldWidth()
{
    static const double width = 6.35 * QFontMetricsF(hexFont()).horizontalAdvance(QStringLiteral("0"));
    return width;
}

double hexRowWidth()
{
    // 9.9 of padding, the "#", the digits, 9.9 again. paintItem and placeHexField use the same
    // inset of 9.9, so the three must change together or the digits leave their well.
    return 9.9 + hashWidth() + hexFieldWidth() + 9.9;
}

const QFont& sliderFont()
{
    static const QFont font = interFont(12.1, 500);
    return font;
}

// Also the knob's diameter. The knob's centre stays half of it inside either end, so a slider
// 162.8 wide leaves 145.2 of travel.
constexpr double trackHeight = 17.6;

// A slider's header line over its track.
double sliderHeight()
{
    // The text line is rounded up to a whole unit, then come a gap of 6.6 and the track. The
    // slider's header in paintItem is what remains after taking the same two off again.
    static const double height = std::ceil(QFontMetricsF(sliderFont()).height()) + 6.6 + trackHeight;
    return height;
}

// The track area of a slider laid out in `box`.
QRectF trackOf(const QRectF& box)
{
    return {box.left(), box.bottom() - trackHeight, box.width(), trackHeight};
}

// The unscaled widths the bars measured, by layout and panel, for the life
// of the process.
QHash<QString, double>& naturalWidths()
{
    // One table shared by the bars of the process and kept without a lock, so it belongs to the
    // main thread like the widgets that fill it.
    static QHash<QString, double> widths;
    return widths;
}

// Builds keys such as "true-ink" or "false-tools"; a panel that is none of the three tested reads
// as "tools".
QString layoutKey(bool wide, FileSketch::Panel panel)
{
    const char* name = panel == FileSketch::Panel::ink        ? "ink"
                       : panel == FileSketch::Panel::spectrum ? "spectrum"
                       : panel == FileSketch::Panel::brush    ? "brush"
                                                              : "tools";
    return (wide ? QStringLiteral("true-") : QStringLiteral("false-")) + QLatin1String(name);
}

// The pen's outline, for its shadow: the barrel and the nib above it.
QPainterPath penSilhouette(const QString& id, const QRectF& box)
{
    // The art is 30 units wide, so a box of 33 gives k = 1.1. The same scale and barrel as in
    // paintPen, which keeps the shadow under the picture.
    const double k = box.width() / 30;
    auto at = [&](double x, double y) { return box.topLeft() + QPointF(x * k, y * k); };
    QPainterPath out;
    out.addRoundedRect(QRectF(at(5, 31), at(25, 100)), 3 * k, 3 * k);
    QPainterPath nib;
    if (id == u"eraser") nib.addRoundedRect(QRectF(at(5, 6), at(25, 31)), 3 * k, 3 * k);
    else {
        // One tapering shape stands in for the nib of each pen; the shadow is blurred, so the
        // finer differences between nibs are left to paintPen.
        nib.moveTo(at(6, 31));
        nib.lineTo(at(6, 25));
        nib.lineTo(at(12, 6));
        nib.lineTo(at(18, 6));
        nib.lineTo(at(24, 25));
        nib.lineTo(at(24, 31));
        nib.closeSubpath();
    }
    // United into one outline, so that the barrel and nib cast a single shadow without a seam
    // where they meet.
    return out.united(nib);
}

// The pen's picture: a barrel with a band of its ink and its own nib.
void paintPen(QPainter& p, const QString& id, const QColor& color, const QRectF& box)
{
    // Only the box's corner and width count: the barrel runs down to 100 units whatever the box's
    // height, and the caller's clip cuts off what passes the capsule.
    const double k = box.width() / 30; // art is 30 units wide
    auto at = [&](double x, double y) { return box.topLeft() + QPointF(x * k, y * k); };
    p.save();
    QLinearGradient metal(at(5, 0), at(25, 0));
    metal.setColorAt(0, QColor(0xd9, 0xd9, 0xde));
    metal.setColorAt(0.5, QColor(0xfa, 0xfa, 0xfc));
    metal.setColorAt(1, QColor(0xc8, 0xc8, 0xce));
    QPainterPath barrel;
    barrel.addRoundedRect(QRectF(at(5, 31), at(25, 100)), 3 * k, 3 * k);
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.setBrush(metal);
    p.drawPath(barrel);
    const QColor dark(0x41, 0x3e, 0x3a);
    QPainterPath nib;
    QColor nibColor = color;
    if (id == u"pencil") {
        QPainterPath wood;
        wood.moveTo(at(5, 31));
        wood.lineTo(at(15, 4));
        wood.lineTo(at(25, 31));
        wood.closeSubpath();
        p.setBrush(QColor(0xe8, 0xc3, 0x9e));
        p.drawPath(wood);
        // The lead's base lies on the wood's slanting sides: 10 of the 27 units down from the
        // point, the half width is 10 × 10 / 27 = 3.7, hence 11.3 and 18.7 about the middle at 15.
        nib.moveTo(at(11.3, 14));
        nib.lineTo(at(15, 4));
        nib.lineTo(at(18.7, 14));
        nib.closeSubpath();
    } else if (id == u"eraser") {
        // The eraser has a collar and a cap of fixed colours and no band of ink, so it leaves
        // early, with its own restore() to match the save() above.
        p.setBrush(QColor(0xb8, 0xb8, 0xbe));
        p.drawRect(QRectF(at(5, 24), at(25, 31)));
        QPainterPath cap;
        cap.addRoundedRect(QRectF(at(6, 6), at(24, 24)), 3 * k, 3 * k);
        p.setBrush(QColor(0xf4, 0xa6, 0xb8));
        p.drawPath(cap);
        p.restore();
        return;
    } else {
        // The other pens share a dark collar from 25 to 31, and their nibs are built upward from
        // there. A name matching none of the branches gets the collar and the band with an empty
        // nib.
        p.setBrush(dark);
        p.drawRect(QRectF(at(6, 25), at(24, 31)));
        if (id == u"pen") {
            nib.moveTo(at(9, 25));
            nib.lineTo(at(15, 6));
            nib.lineTo(at(21, 25));
        } else if (id == u"fineliner") {
            p.setBrush(QColor(0x57, 0x53, 0x4e));
            p.drawRect(QRectF(at(10, 16), at(20, 25)));
            nib.addRoundedRect(QRectF(at(13.6, 4), at(16.4, 16)), 1.4 * k, 1.4 * k);
        } else if (id == u"marker") {
            nib.addRoundedRect(QRectF(at(9, 8), at(21, 25)), 6 * k, 6 * k);
        } else if (id == u"highlighter") {
            nib.moveTo(at(8, 25));
            nib.lineTo(at(8, 12));
            nib.lineTo(at(22, 6));
            nib.lineTo(at(22, 25));
        } else if (id == u"brush") {
            p.setBrush(QColor(0xc0, 0xc0, 0xc6));
            p.drawRect(QRectF(at(9, 19), at(21, 25)));
            nib.moveTo(at(9, 19));
            nib.cubicTo(at(7, 12), at(14, 6), at(15, 2));
            nib.cubicTo(at(16, 6), at(23, 12), at(21, 19));
        } else if (id == u"fountain") {
            // The nib stays gold whatever the ink, so the fountain pen shows its colour in the
            // band alone.
            nibColor = QColor(0xd4, 0xaf, 0x37);
            nib.moveTo(at(8, 25));
            nib.cubicTo(at(8, 14), at(14, 8), at(15, 3));
            nib.cubicTo(at(16, 8), at(22, 14), at(22, 25));
        }
        nib.closeSubpath();
    }
    p.setBrush(nibColor);
    p.drawPath(nib);
    if (id == u"fountain") {
        // The nib's slit, down from its point.
        p.setPen(QPen(QColor(0x6b, 0x55, 0x1a), 0.6 * k, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at(15, 9), at(15, 21));
        p.setBrush(QColor(0x6b, 0x55, 0x1a));
        p.setPen(Qt::NoPen);
        p.drawEllipse(at(15, 21), 1.1 * k, 1.1 * k);
    }
    // The band comes last and without an outline, on top of the barrel just below the nib.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRect(QRectF(at(5, 32.6), at(25, 37.6)));
    p.restore();
}

} // namespace

// The lookup ignores case: "#E03131" is "Red". A colour outside the table is named by its own
// digits in capitals, "#123abc" reading "#123ABC".
QString SketchBar::inkName(const QString& hex)
{
    static const QHash<QString, QString> names{
        {"#111111", "Black"},  {"#5c5c5c", "Dark grey"}, {"#9a9a9a", "Grey"},   {"#ffffff", "White"},
        {"#a83129", "Dark red"}, {"#e03131", "Red"},     {"#f76707", "Orange"}, {"#f59f00", "Amber"},
        {"#ffd43b", "Yellow"}, {"#74b816", "Lime"},      {"#2f9e44", "Green"},  {"#0ca678", "Teal"},
        {"#1098ad", "Cyan"},   {"#1c7ed6", "Blue"},      {"#4263eb", "Indigo"}, {"#7048e8", "Violet"},
        {"#ae3ec9", "Purple"}, {"#d6336c", "Pink"}};
    return names.value(hex.toLower(), hex.toUpper());
}

// Kept in lower case, because the colour in hand is lowered before it is compared with these and
// they serve as keys in m_swatches. The ink panel divides its rows by a fixed count of 18, so a
// longer or shorter list needs that changed too.
const QStringList& SketchBar::palette()
{
    static const QStringList colours{"#111111", "#5c5c5c", "#9a9a9a", "#ffffff", "#a83129", "#e03131",
                                     "#f76707", "#f59f00", "#ffd43b", "#74b816", "#2f9e44", "#0ca678",
                                     "#1098ad", "#1c7ed6", "#4263eb", "#7048e8", "#ae3ec9", "#d6336c"};
    return colours;
}

// The animations and the hex field are made first and relayout() runs last, since it starts the
// one and places the other. With a null sketch the bar is still built, but it lays out and paints
// nothing.
SketchBar::SketchBar(FileSketch* sketch, double width, QWidget* parent)
    : QWidget(parent)
    , m_sketch(sketch)
    , m_width(width)
{
    // Registers the accessibility factory, once for the process, before anything can ask for this
    // bar's interface.
    offerAccess();
    // Without tracking, moves arrive only while a button is down, and hover and tooltips would not
    // follow the pointer.
    setMouseTracking(true);
    // Tab can bring the keyboard here, while a click on the bar leaves it with the widget that has
    // it.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    m_hex = new QLineEdit(this);
    m_hex->setAccessibleName(QStringLiteral("Hex colour"));
    m_hex->setFrame(false);
    m_hex->setFont(hexFont());
    m_hex->setTextMargins(0, 0, 0, 0);
    m_hex->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #111111; padding: 0; }"));
    m_hex->setFixedSize(int(std::ceil(hexFieldWidth())), 30);
    m_hex->hide();
    // Runs from 0 to 1 as a share of the way; the handler turns it into offsets for the pens in
    // m_offsetsFrom.
    m_rise = new QVariantAnimation(this);
    m_rise->setStartValue(0.0);
    m_rise->setEndValue(1.0);
    connect(m_rise, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        for (auto it = m_offsetsFrom.cbegin(); it != m_offsetsFrom.cend(); ++it) {
            // The eraser is not a PenID, so it is asked about separately from the pens here and
            // wherever a slot's state is worked out.
            const bool active = m_sketch && (it.key() == u"eraser" ? m_sketch->kit().tool.isEraser()
                                                                   : m_sketch->kit().tool.pen == Ink::penID(it.key()));
            const double target = active ? risen : resting;
            // A pen rising from 6.6 to -13.2 stands at -3.3 halfway. At the end the target itself
            // is stored, so no rounding error is left to make the next relayout see a move.
            m_offsets.insert(it.key(), t >= 1 ? target : it.value() + (target - it.value()) * t);
        }
        update();
    });
    // Runs linearly over the pause and the growth; the panel's curve is
    // applied to the part after the pause.
    m_fadeIn = new QVariantAnimation(this);
    m_fadeIn->setObjectName(QStringLiteral("panel-in"));
    m_fadeIn->setStartValue(0.0);
    m_fadeIn->setEndValue(1.0);
    connect(m_fadeIn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        // The pause is 0.06 of 0.58 s, about 0.103 of the run. Up to there the clamp holds the
        // progress at 0; the rest is stretched back to 0 to 1 before the curve is applied.
        const double p = t >= 1 ? 1 : panelCurve().valueForProgress(std::clamp((t - panelDelay) / (1 - panelDelay), 0.0, 1.0));
        m_panelShown = p;
        m_panelScale = m_panelGrows ? 0.86 + 0.14 * p : 1;
        update();
    });
    // The capsule's width follows a change of panel from the old width to
    // the new; the panel that went fades out meanwhile.
    m_resize = new QVariantAnimation(this);
    m_resize->setObjectName(QStringLiteral("bar-width"));
    m_resize->setStartValue(0.0);
    m_resize->setEndValue(1.0);
    connect(m_resize, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        // Aims at m_natural as it is on this tick, so a width measured anew during the run is
        // still the one arrived at.
        m_shownWidth = t >= 1 ? m_natural : m_widthFrom + (m_natural - m_widthFrom) * t;
        placeHexField();
        update();
    });
    // Once settled the widget keeps room for the new capsule only.
    connect(m_resize, &QVariantAnimation::finished, this, [this] {
        // The run has stopped by now, so boxWidth() gives the new width alone and the widget can
        // shrink to it. stop() does not emit finished(), which is why animate() sets the width
        // itself where it stops the run.
        m_shownWidth = m_natural;
        resize(sizeHint().grownBy(shadowMargins()));
        updateGeometry();
        placeHexField();
        update();
    });
    m_fadeOut = new QVariantAnimation(this);
    m_fadeOut->setObjectName(QStringLiteral("panel-out"));
    m_fadeOut->setStartValue(1.0);
    m_fadeOut->setEndValue(0.0);
    m_fadeOut->setEasingCurve(timingCurve(0, 0, 0.58, 1));
    connect(m_fadeOut, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_outgoingShown = value.toDouble();
        update();
    });
    // The old panel's items are copies kept for the fade; once they are invisible there is no
    // reason to go on painting them.
    connect(m_fadeOut, &QVariantAnimation::finished, this, [this] {
        m_outgoing.clear();
        update();
    });
    m_pick = new QVariantAnimation(this);
    m_pick->setObjectName(QStringLiteral("swatch-pick"));
    m_pick->setStartValue(0.0);
    m_pick->setEndValue(1.0);
    connect(m_pick, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        for (auto it = m_swatchesFrom.cbegin(); it != m_swatchesFrom.cend(); ++it) {
            // Keys are lower-case palette colours. With a colour in hand that is not in the
            // palette, the target is 0 for each swatch and no mark is left.
            const double target = m_sketch && m_sketch->kit().color.toLower() == it.key() ? 1 : 0;
            m_swatches.insert(it.key(), t >= 1 ? target : it.value() + (target - it.value()) * t);
        }
        update();
    });
    m_sampler = new ColourSampler(this);
    connect(m_sampler, &ColourSampler::picked, this, [this](const QString& hex) {
        // The sampler hands over a colour with its "#"; mid(1) drops it for the field, "#1c7ed6"
        // being shown as "1C7ED6".
        applyColour(hex);
        m_hex->setText(hex.mid(1).toUpper());
    });
    // The sample button is drawn as active while picking goes on, so the end of picking needs a
    // new layout even when no colour was taken.
    connect(m_sampler, &ColourSampler::finished, this, &SketchBar::relayout);
    // Whatever is typed or pasted is cut down to hex digits in capitals; the
    // sixth digit applies the colour at once, and so does Return then.
    connect(m_hex, &QLineEdit::textChanged, this, [this](const QString& text) {
        // setText() comes back into this handler with the cleaned text, which then passes
        // unchanged. Pasting "#1c7ed6" gives "1C7ED6" on the first pass, and the second applies
        // "#1c7ed6"; "12xy" is cut to "12" and applies nothing.
        QString clean;
        for (const QChar c : text.toUpper())
            if (QStringLiteral("0123456789ABCDEF").contains(c)) clean.append(c);
        if (clean != text || clean.size() > 6) return m_hex->setText(clean.left(6));
        if (clean.size() == 6) applyColour(u'#' + clean.toLower());
    });
    connect(m_hex, &QLineEdit::returnPressed, this, [this] {
        if (m_hex->text().size() == 6) applyColour(u'#' + m_hex->text().toLower());
    });
    if (m_sketch) {
        // Each of these can change what is enabled, active or shown, so they share one answer: lay
        // the row out again.
        for (auto signal : {&FileSketch::kitChanged, &FileSketch::panelChanged, &FileSketch::textToolChanged,
                            &FileSketch::historyChanged, &FileSketch::revisionChanged})
            connect(m_sketch, signal, this, &SketchBar::relayout);
        // Starts from the width an earlier bar measured for this layout and panel, or 0 when there
        // is none; relayout() then measures it for this bar.
        m_natural = knownWidth(wide(), m_sketch->panel());
    }
    relayout();
}

double SketchBar::knownWidth(bool wide, FileSketch::Panel panel)
{
    // 0 means that no bar of this process has laid out that panel in that layout yet.
    return naturalWidths().value(layoutKey(wide, panel), 0);
}

QList<Ink::PenID> SketchBar::pens() const
{
    // The narrow bar offers four pens. The kit may still hold one that is not among them, and then
    // no slot in the row is active.
    if (wide()) {
        QList<Ink::PenID> all;
        for (const Ink::Pen& pen : Ink::pens()) all.append(pen.id);
        return all;
    }
    return {Ink::PenID::pencil, Ink::PenID::pen, Ink::PenID::marker, Ink::PenID::highlighter};
}

void SketchBar::setOfferedWidth(double width)
{
    // The offered width enters through room() and scale(), so a new one calls for a new layout;
    // the same one again costs nothing.
    if (width == m_width) return;
    m_width = width;
    relayout();
}

// The row from left to right, built from the sketch at each call. The ids are what paintItem(),
// press() and the keyboard go by, and the order is the one Tab follows. Without a sketch the row
// is empty, which relayout() takes as nothing to do.
QList<SketchBar::Item> SketchBar::items() const
{
    QList<Item> out;
    if (!m_sketch) return out;
    const SketchKit& kit = m_sketch->kit();
    double x = 13.2;
    Part part = Part::start;
    // Captures `part` by reference: an item belongs to whichever part is set when it is added, and
    // placement() moves the parts differently.
    auto add = [&](const QString& id, const QRectF& box, bool enabled, bool active, const QString& label,
                   const std::optional<QString>& shortcut = std::nullopt) {
        out.append(Item{id, box, part, enabled, active, label, shortcut});
    };
    // An item's x is a left edge, and `x` is moved on by hand after it: undo stands at 13.2 and
    // redo at 13.2 + 35.2 + 2.2 = 50.6.
    add(QStringLiteral("undo"), centred(x, podIcon, podIcon), !m_sketch->past().isEmpty(), false,
        QStringLiteral("Undo"), QStringLiteral("⌘Z"));
    x += podIcon + 2.2;
    add(QStringLiteral("redo"), centred(x, podIcon, podIcon), !m_sketch->future().isEmpty(), false,
        QStringLiteral("Redo"), QStringLiteral("⇧⌘Z"));
    x += podIcon + 2.2;
    add(QStringLiteral("clear"), centred(x, podIcon, podIcon), m_sketch->hasAnnotations(), false,
        QStringLiteral("Clear drawing"));
    x += podIcon + 2.2;
    // This one falls at 125.4, so the panel's content begins at 125.4 + 3.2 + 35.2 = 163.8. Two
    // items carry the id "divider", one either side of the panel, and relayout() finds the panel's
    // middle between them; lines inside a panel are "bardivider" so as not to be counted.
    add(QStringLiteral("divider"), centred(x, 1, podIcon), false, false, {});
    x += 1 + 2.2;
    part = Part::panel;
    // Every panel keeps 35.2 on both sides; its round controls at the ends
    // reach 7.7 into that room.
    x += 35.2;
    auto back = [&] {
        // From 163.8 the button steps back to 156.1, and what follows it starts at 204.5.
        x -= 7.7;
        add(QStringLiteral("back"), centred(x, round_, round_), true, false, QStringLiteral("Back"));
        x += round_ + 8.8;
    };
    auto barDivider = [&](double spacing) {
        // The line is 1 wide in the middle of a slot of 23, with 11 free on either side; `spacing`
        // is added after the slot.
        add(QStringLiteral("bardivider"), centred(x + 11, 1, 24.2), false, false, {});
        x += 23 + spacing;
    };
    switch (m_sketch->panel()) {
    case FileSketch::Panel::tools: {
        for (Ink::PenID pen : pens()) {
            const bool active = kit.tool.pen == pen;
            add(Ink::rawValue(pen), QRectF(x, 0, slotWidth, barHeight), true, active, Ink::pen(pen).name,
                QString(Ink::pen(pen).key).toUpper());
            x += slotWidth + 2.2;
        }
        add(QStringLiteral("eraser"), QRectF(x, 0, slotWidth, barHeight), true, kit.tool.isEraser(),
            QStringLiteral("Eraser"), QStringLiteral("E"));
        x += slotWidth + 2.2;
        barDivider(2.2);
        x += 2.2;
        add(QStringLiteral("size"), centred(x, round_, round_), true, false,
            kit.tool.isEraser() ? QStringLiteral("Size") : QStringLiteral("Size & opacity"));
        x += round_ + 2.2;
        add(QStringLiteral("colour"), centred(x, round_, round_), true, false, QStringLiteral("Colour"));
        // Takes 7.7 off again, the mirror of what back() does at the left end: the round button
        // reaches into the room the panel keeps at its right.
        x += round_ - 7.7;
        break;
    }
    case FileSketch::Panel::ink: {
        back();
        barDivider(8.8);
        const int rows = wide() ? 1 : 2;
        // 18 swatches in one row when wide, otherwise two rows of 9.
        const int perRow = int(std::ceil(18.0 / rows));
        // Centres the block of rows: two rows are 2 × 28.6 + 5.5 = 62.7 high, one row 28.6.
        const double top = (barHeight - (rows * swatch + (rows - 1) * 5.5)) / 2;
        for (int i = 0; i < palette().size(); ++i) {
            const int row = i / perRow, column = i % perRow;
            add(QStringLiteral("swatch:") + palette()[i],
                QRectF(x + column * (swatch + 5.5), top + row * (swatch + 5.5), swatch, swatch), true,
                kit.color.toLower() == palette()[i], inkName(palette()[i]));
        }
        // The last column has no gap after it, so one is taken off: nine columns take 9 × 34.1 -
        // 5.5 = 301.4, and 8.8 of spacing follows.
        x += perRow * (swatch + 5.5) - 5.5 + 8.8;
        barDivider(8.8);
        add(QStringLiteral("any"), centred(x, swatch, swatch), true, false, QStringLiteral("Any colour"));
        x += swatch;
        break;
    }
    case FileSketch::Panel::spectrum:
        back();
        barDivider(8.8);
        add(QStringLiteral("preview"), centred(x, swatch, swatch), true, false, {});
        x += swatch + 8.8;
        // Keeps the room for the "#" and the digits. The digits are the separate line edit, which
        // placeHexField() lays over this box.
        add(QStringLiteral("hex"), centred(x, hexRowWidth(), 30.8), true, false, QStringLiteral("Hex colour"));
        x += hexRowWidth() + 8.8;
        add(QStringLiteral("sample"), centred(x, round_, round_), true, m_sampler && m_sampler->picking(),
            QStringLiteral("Pick a colour from the screen"));
        x += round_ - 7.7;
        break;
    case FileSketch::Panel::brush:
        back();
        add(QStringLiteral("slider:size"), centred(x, sliderWidth, sliderHeight()), true, false, QStringLiteral("Size"));
        x += sliderWidth;
        // The eraser has no opacity, so its panel holds the size slider alone and is narrower.
        if (!kit.tool.isEraser()) {
            x += 8.8;
            add(QStringLiteral("slider:opacity"), centred(x, sliderWidth, sliderHeight()), true, false,
                QStringLiteral("Opacity"));
            x += sliderWidth;
        }
        // The 35.2 common to the panels is added below, so 7.7 is added here and the slider ends
        // with 42.9 of room.
        x += 42.9 - 35.2;
        break;
    }
    x += 35.2 + 2.2;
    part = Part::end;
    add(QStringLiteral("divider"), centred(x, 1, podIcon), false, false, {});
    x += 1 + 2.2;
    add(QStringLiteral("text"), centred(x, podIcon, podIcon), true, m_sketch->textTool(), QStringLiteral("Text"),
        QStringLiteral("T"));
    x += podIcon + 6.6;
    // The word as measured plus 34.4 of padding, so the button, and with it the bar's width,
    // follows the font.
    const double doneWidth = QFontMetricsF(interFont(14.3, 500)).horizontalAdvance(QStringLiteral("Done")) + 2 * (11 + 2.2) + 8;
    add(QStringLiteral("done"), centred(x, doneWidth, 39.6), true, false, QStringLiteral("Done"), QStringLiteral("Esc"));
    x += doneWidth + 17.6;
    // An empty box whose left edge is the bar's full width, 17.6 past Done. relayout() reads the
    // width from the last item, so nothing may be added after it.
    add(QStringLiteral("end"), QRectF(x, 0, 0, 0), false, false, {});
    return out;
}

// Where the pen is drawn now, in mid-move included. A pen with no stored offset yet stands
// straight at its target.
double SketchBar::penOffset(const QString& id) const
{
    if (const auto found = m_offsets.constFind(id); found != m_offsets.cend()) return *found;
    const bool active = m_sketch && (id == u"eraser" ? m_sketch->kit().tool.isEraser()
                                                     : m_sketch->kit().tool.pen == Ink::penID(id));
    return active ? risen : resting;
}

void SketchBar::animate()
{
    if (!m_sketch) return;
    const int panel = int(m_sketch->panel());
    // A bar not yet settled on screen changes panel at once. After that the
    // new panel fades in and grows from 0.86; with reduced motion it only
    // fades.
    const bool changed = m_panel && *m_panel != panel;
    // On the very first layout m_panel is empty, so showing the first panel does not count as a
    // change.
    if (changed) {
        m_fadeIn->stop();
        m_fadeOut->stop();
        // A fade cut short does not reach its finished() handler, so the older panel's items are
        // dropped here before the next ones are collected.
        m_outgoing.clear();
        m_panelShown = 1;
        m_panelScale = 1;
        if (m_settled) {
            m_panelGrows = !reduceMotion();
            m_panelShown = 0;
            m_panelScale = m_panelGrows ? 0.86 : 1;
            // 580 ms at a slowMotion() of 1: the pause of 0.06 s and the growth of 0.52 s in one
            // run, which the handler splits again by panelDelay.
            m_fadeIn->setDuration(std::max(1, int(std::lround((0.06 + 0.52) * slowMotion() * 1000))));
            m_fadeIn->start();
            // The old panel stays where it stood and fades out over 0.15 s.
            for (const Item& item : std::as_const(m_laidOut))
                if (item.part == Part::panel) m_outgoing.append(item);
            // Shown in full from the start, so a repaint before the first tick finds the old panel
            // still there.
            m_outgoingShown = 1;
            m_fadeOut->setDuration(std::max(1, int(std::lround(0.15 * slowMotion() * 1000))));
            m_fadeOut->start();
        }
    }
    m_panel = panel;
    // A new panel's width is taken up over 0.34 s, from wherever the capsule
    // stands; any other change of width, and any with reduced motion, at once.
    const Animation widening = motionCurve(0.34, timingCurve(0.19, 1, 0.22, 1));
    // Animates when a settled bar changes panel, motion is on, the capsule has a width to start
    // from and the new width differs.
    if (changed && m_settled && widening.animates() && m_shownWidth > 0 && std::abs(m_shownWidth - m_natural) > 1e-6) {
        m_resize->stop();
        m_widthFrom = m_shownWidth;
        m_resize->setDuration(std::max(1, int(std::lround(widening.seconds * 1000))));
        m_resize->setEasingCurve(widening.curve);
        m_resize->start();
    } else if (changed || m_resize->state() != QAbstractAnimation::Running) {
        // Reached on a change of panel that is not animated, or when no run is under way. A run in
        // progress without a new panel is left alone, as its ticks aim at the current m_natural.
        m_resize->stop();
        m_shownWidth = m_natural;
    }
    animateSwatches();
    // The pen taken rises and the one put down sinks, from wherever they are.
    QStringList slots{QStringLiteral("eraser")};
    // Goes through the full list of pens, not just those shown, so a pen that appears when the bar
    // grows wide already has its right height.
    for (const Ink::Pen& pen : Ink::pens()) slots.append(Ink::rawValue(pen.id));
    QHash<QString, double> to;
    for (const QString& id : std::as_const(slots)) {
        const bool active = id == u"eraser" ? m_sketch->kit().tool.isEraser() : m_sketch->kit().tool.pen == Ink::penID(id);
        to.insert(id, active ? risen : resting);
    }
    moveToward(m_offsets, m_offsetsFrom, to, m_rise, motionCurve(0.38, timingCurve(0.175, 0.885, 0.32, 1)));
}

// 0 for a plain swatch and 1 for the one in hand, with values between during a change. With
// nothing stored, the colour in hand decides at once.
double SketchBar::swatchShown(const QString& hex) const
{
    const QString key = hex.toLower();
    if (const auto found = m_swatches.constFind(key); found != m_swatches.cend()) return *found;
    return m_sketch && m_sketch->kit().color.toLower() == key ? 1 : 0;
}

void SketchBar::animateSwatches()
{
    // Swatches just shown stand as the colour in hand has them.
    if (m_sketch->panel() != FileSketch::Panel::ink) {
        // Forgetting the values is what makes the swatches appear at rest next time: moveToward
        // starts a missing value at its target, so nothing moves when the panel opens. animate()
        // has already checked m_sketch, which is used here without a test.
        m_pick->stop();
        m_swatches.clear();
        return;
    }
    const QString inHand = m_sketch->kit().color.toLower();
    QHash<QString, double> to;
    for (const QString& hex : palette()) to.insert(hex, hex == inHand ? 1 : 0);
    moveToward(m_swatches, m_swatchesFrom, to, m_pick, motionCurve(0.2, timingCurve(0.19, 1, 0.22, 1)));
}

void SketchBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_settled) return;
    // Runs when the event loop is next reached. Panel changes made while the bar is being set up
    // and shown therefore happen at once, and later ones are animated. With `this` as the context,
    // a bar destroyed before then is not touched.
    QTimer::singleShot(0, this, [this] { m_settled = true; });
}

// The capsule's corner within the widget, which is larger by the shadow's room. A widget point
// becomes a bar point as (point - origin) / scale, a bar point a widget point as origin + point ×
// scale.
QPointF SketchBar::origin() const
{
    const QMargins m = shadowMargins();
    return QPointF(m.left(), m.top());
}

// Rounded up to whole points, so the capsule's corner falls on one: 13 at the sides, 5 above and
// 25 below at full scale.
QMargins SketchBar::shadowMargins() const
{
    const double s = scale();
    const int side = int(std::ceil(shadowSide * s));
    return QMargins(side, int(std::ceil(shadowTop * s)), side, int(std::ceil(shadowBottom * s)));
}

// The one way a change reaches the bar, and its steps depend on their order: the width is measured
// before scale() is asked, animate() runs before m_laidOut is replaced, and the widget is resized
// after animate() has decided whether a width change is running.
void SketchBar::relayout()
{
    const QList<Item> all = items();
    if (all.isEmpty()) return;
    m_natural = all.constLast().box.x();
    naturalWidths().insert(layoutKey(wide(), m_sketch->panel()), m_natural);
    QList<double> dividers;
    for (const Item& item : all)
        if (item.id == u"divider") dividers.append(item.box.center().x());
    // The point the panel grows about: midway between the two dividers, or the bar's middle should
    // there not be two.
    m_panelCentre = QPointF(dividers.size() == 2 ? (dividers[0] + dividers[1]) / 2 : m_natural / 2, barHeight / 2);
    const double s = scale();
    // The field sits in its row after the "#", drawn at the bar's scale.
    if (std::abs(m_hexScale - s) > 1e-9) {
        m_hexScale = s;
        QFont font = hexFont();
        font.setPointSizeF(hexFont().pointSizeF() * s);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.132 * s);
        m_hex->setFont(font);
        m_hex->setFixedSize(int(std::ceil(hexFieldWidth() * s)), int(std::ceil(30 * s)));
    }
    const bool spectrum = m_sketch && m_sketch->panel() == FileSketch::Panel::spectrum;
    m_hex->setVisible(spectrum);
    // True only on the layout that opens the panel. Later layouts while it is open leave the field
    // alone, so they do not overwrite digits being typed.
    const bool opened = spectrum && !m_spectrum;
    // Recorded before the field is filled: setText() applies the colour, which can lead back into
    // relayout(), and that inner call must not take the panel as newly opened again.
    m_spectrum = spectrum;
    // The field opens on the colour in hand, which it applies as any six
    // digits typed there (with the eraser in hand, the pen comes back).
    if (opened) m_hex->setText(m_sketch->kit().color.mid(1).toUpper());
    if (!spectrum) m_hex->clear();
    // Copies the panel that is leaving from m_laidOut, which must therefore still hold the
    // previous row.
    animate();
    m_laidOut = all;
    tellHeldChanges();
    placeHexField();
    // The widget takes the capsule's size plus the shadow's room, while sizeHint() itself stays
    // the capsule's.
    resize(sizeHint().grownBy(shadowMargins()));
    // The pod places the bar by its size hint.
    updateGeometry();
    update();
}

// Nothing when the offered width less the margin is zero, negative, infinite or not a number; the
// test is written as !(room > 0) so that the last is caught too.
std::optional<double> SketchBar::room() const
{
    const double room = m_width - margin;
    if (!(room > 0) || !std::isfinite(room)) return std::nullopt;
    return room;
}

double SketchBar::scale() const
{
    // Scaled down to fit, never up.
    const std::optional<double> fits = room();
    // A bar 800 wide in a room of 600 is drawn at 0.75, in a room of 1000 at 1. With no measured
    // width or no usable room it also stays at 1, which avoids dividing by zero.
    if (!(m_natural > 0) || !fits) return 1;
    return std::min(*fits / m_natural, 1.0);
}

QSize SketchBar::sizeHint() const
{
    return QSize(int(std::ceil(boxWidth() * scale())), int(std::ceil(barHeight * scale())));
}

// While the width moves, the widget keeps room for the wider of the two capsules, so neither is
// cut off: going from 700 to 500 it stays at 700 until the run ends. The null test covers a call
// before the constructor has made m_resize.
double SketchBar::boxWidth() const
{
    if (!m_resize || m_resize->state() != QAbstractAnimation::Running) return m_natural;
    return std::max(m_widthFrom, m_natural);
}

// Carries an item from its place in the settled layout to where it is drawn now, still in bar
// units. Painting, hits, tooltips, the keyboard's ring and the accessible boxes go through it, so
// they agree during an animation.
QTransform SketchBar::placement(const Item& item) const
{
    QTransform t;
    // Keeps the capsule centred. With a box of 700, a shown width of 600 and a natural width of
    // 500, everything moves right by 50 and the end part by a further 100; an item at 480 lands at
    // 630, still 20 from the capsule's right edge at 650.
    t.translate((boxWidth() - m_shownWidth) / 2, 0);
    if (item.part == Part::end) t.translate(m_shownWidth - m_natural, 0);
    if (item.part == Part::panel && m_panelScale != 1) {
        // QTransform applies the step added last first: the panel's middle goes to the origin, is
        // scaled there and goes back.
        t.translate(m_panelCentre.x(), m_panelCentre.y());
        t.scale(m_panelScale, m_panelScale);
        t.translate(-m_panelCentre.x(), -m_panelCentre.y());
    }
    return t;
}

// The line edit is a real widget, which the painter's transform does not move, so its place is
// worked out in widget points and set again on each step of a width change.
void SketchBar::placeHexField()
{
    const double s = scale();
    for (const Item& item : std::as_const(m_laidOut))
        if (item.id == u"hex") {
            // The field sits in its well after the "#".
            const QPointF at = placement(item).map(QPointF(item.box.left() + 9.9 + hashWidth(), item.box.center().y()));
            m_hex->move((origin() + at * s - QPointF(0, m_hex->height() / 2.0)).toPoint());
        }
}

// The capsule as it stands at this moment, in bar units and centred in the room kept for it.
QRectF SketchBar::body() const
{
    return QRectF((boxWidth() - m_shownWidth) / 2, 0, m_shownWidth, barHeight);
}

// The widget is a rectangle with room for shadows; a point there or beyond the rounded ends is not
// on the bar.
bool SketchBar::hits(const QPointF& shown) const
{
    const QPointF at = (shown - origin()) / scale();
    QPainterPath capsule;
    capsule.addRoundedRect(body(), barHeight / 2, barHeight / 2);
    return capsule.contains(at);
}

const SketchBar::Item* SketchBar::itemAt(const QPointF& shown) const
{
    // What the capsule cuts off is not there to be hit.
    if (!hits(shown)) return nullptr;
    const QPointF at = (shown - origin()) / scale();
    // The returned pointer points into this list, so it holds until the next call on the same
    // thread and must not be kept.
    static thread_local QList<Item> last;
    last = items();
    for (const Item& item : std::as_const(last)) {
        // Hit where it is drawn: a panel coming in is smaller than its layout.
        const QPointF local = placement(item).inverted().map(at);
        if (item.id.startsWith(u"slider:")) {
            // The track answers, with 11 to spare on each side so the thin bar is easy to catch;
            // the header's words do not, unless they fall within that margin.
            if (trackOf(item.box).adjusted(-11, -11, 11, 11).contains(local)) return &item;
            continue;
        }
        // contains("divider") matches both kinds of line. The "end" item has an empty box, which
        // contains no point, and the hex field takes its own clicks.
        if (!item.box.contains(local) || item.id.contains(u"divider") || item.id == u"hex" || item.id == u"preview") continue;
        // A resting pen is hit only from its top down to the bar's edge.
        if (Ink::penID(item.id) || item.id == u"eraser") {
            // 4.4 for the tool in hand and 24.2 for one at rest: the settled places, whichever way
            // the pen is still moving.
            const double top = 17.6 + (item.active ? -13.2 : 6.6);
            if (local.y() < top) continue;
        }
        return &item;
    }
    return nullptr;
}

// Changes a copy and hands it back in one setKit(), so several changes made in `change` reach the
// sketch together.
void SketchBar::changeKit(const std::function<void(SketchKit&)>& change)
{
    if (!m_sketch) return;
    SketchKit kit = m_sketch->kit();
    change(kit);
    m_sketch->setKit(kit);
}

void SketchBar::applyColour(const QString& hex)
{
    // The colour and the change of tool go into the same kit, so there is no state between them in
    // which the eraser is still in hand.
    changeKit([&](SketchKit& kit) {
        kit.setColor(hex);
        // Colour is for pens: picking one while erasing takes up the pen.
        if (kit.tool.isEraser()) kit.select(SketchKit::Tool::of(Ink::PenID::pen));
    });
}

// `x` is in widget points and is taken back through scale and placement to the slider's own
// layout. If the slider is no longer in the row, nothing happens.
void SketchBar::slide(const QString& slider, double x)
{
    const double s = scale();
    for (const Item& item : items())
        if (item.id == slider) {
            // The knob's centre follows the pointer, from end to end of the travel.
            const QRectF track = trackOf(item.box);
            const double travel = std::max(track.width() - trackHeight, 1.0);
            const double local = placement(item).inverted().map(QPointF((x - origin().x()) / s, 0)).x();
            // In the middle of a track 162.8 wide: (81.4 - 8.8) / 145.2 = 0.5. A pointer beyond
            // either end gives a share outside 0 to 1, which setKnob() clamps, so a drag may run
            // past the track.
            return setKnob(slider, (local - track.left() - trackHeight / 2) / travel);
        }
}

double SketchBar::knob(const QString& slider) const
{
    if (!m_sketch) return 0;
    const SketchKit& kit = m_sketch->kit();
    if (slider == u"slider:size")
        return kit.tool.isEraser() ? knobAt(kit.eraserSize, 1, SketchKit::largestEraser, 2)
                                   : knobAt(kit.size, 1, SketchKit::largestPen, 2);
    // Opacity goes evenly from 0.05 to 1, so 0.525 puts the knob in the middle. Size uses a curve
    // of 2, and setKnob() must use the same limits and curves or the knob would jump away from the
    // pointer.
    return knobAt(kit.opacity, 0.05, 1, 1);
}

void SketchBar::setKnob(const QString& slider, double t)
{
    // Callers pass raw shares: a drag past the end, or a step beyond 0 or 1 from adjust().
    t = std::clamp(t, 0.0, 1.0);
    changeKit([&](SketchKit& kit) {
        if (slider == u"slider:size") {
            const double size = valueAt(t, 1, kit.tool.isEraser() ? SketchKit::largestEraser : SketchKit::largestPen, 2);
            if (kit.tool.isEraser()) kit.eraserSize = size;
            else {
                kit.size = size;
                // The size and opacity are also filed under the pen in hand as its own settings.
                // The pen is dereferenced here because the eraser, which has none, was dealt with
                // above.
                kit.tuned.insert(*kit.tool.pen, SketchKit::Tuned{size, kit.opacity});
            }
        } else if (!kit.tool.isEraser()) {
            kit.opacity = valueAt(t, 0.05, 1, 1);
            kit.tuned.insert(*kit.tool.pen, SketchKit::Tuned{kit.size, kit.opacity});
        }
    });
}

// `step` is a share of the knob's travel, not of the value: 0.05 changes the opacity by 0.0475,
// while for size it means more near the large end. A slider absent from the panel shown is
// ignored.
void SketchBar::adjust(const QString& slider, double step)
{
    for (const Item& item : items())
        if (item.id == slider) return setKnob(slider, knob(slider) + step);
}

// The same text serves the slider's header and a screen reader: a size as a whole number, an
// opacity of 0.7 as "70%".
QString SketchBar::reading(const QString& slider) const
{
    if (!m_sketch) return {};
    const SketchKit& kit = m_sketch->kit();
    if (slider == u"slider:size") return rounded(kit.tool.isEraser() ? kit.eraserSize : kit.size);
    return rounded(kit.opacity * 100) + u'%';
}

// `at` is in widget points and matters to the sliders alone. Both the mouse and activate() come
// through here, so a disabled item does nothing either way.
void SketchBar::press(const Item& item, const QPointF& at)
{
    if (!m_sketch || !item.enabled) return;
    const QString& id = item.id;
    if (id == u"done") m_sketch->endTextEditing();
    else if (id == u"undo") m_sketch->undo();
    else if (id == u"redo") m_sketch->redo();
    else if (id == u"clear") m_sketch->clearDrawing();
    else if (id == u"text") m_sketch->setTextTool(!m_sketch->textTool());
    else if (id == u"size") m_sketch->setPanel(FileSketch::Panel::brush);
    else if (id == u"colour") m_sketch->setPanel(FileSketch::Panel::ink);
    // The free colour panel goes back to the swatches, the others to the pens.
    else if (id == u"back")
        m_sketch->setPanel(m_sketch->panel() == FileSketch::Panel::spectrum ? FileSketch::Panel::ink
                                                                            : FileSketch::Panel::tools);
    else if (id == u"any") m_sketch->setPanel(FileSketch::Panel::spectrum);
    else if (id == u"sample") {
        m_sampler->pick();
        // The button counts as active while the sampler is picking, so it is repainted now.
        update();
    }
    else if (id.startsWith(u"swatch:")) applyColour(id.mid(7));
    else if (id.startsWith(u"slider:")) {
        // From here moves of the mouse go to this slider until m_sliding is cleared; the press
        // itself already brings the knob to the pointer.
        m_sliding = id;
        slide(id, at.x());
    } else if (id == u"eraser" || Ink::penID(id)) {
        changeKit([&](SketchKit& kit) {
            kit.select(id == u"eraser" ? SketchKit::Tool::eraser() : SketchKit::Tool::of(*Ink::penID(id)));
        });
        // Taking up a pen or the eraser puts the text tool down, even when that pen was already
        // the kit's.
        m_sketch->setTextTool(false);
    }
}

void SketchBar::mousePressEvent(QMouseEvent* event)
{
    TooltipCenter::shared().dismiss();
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (const Item* item = itemAt(event->position())) press(*item, event->position());
    // Accepted also where no control was hit, so a press on the bar's bare ground is not passed on
    // to the widget behind it.
    event->accept();
}

void SketchBar::mouseMoveEvent(QMouseEvent* event)
{
    // During a drag the slider has the pointer to itself: hover and tooltips stay as they were,
    // and the pointer may leave the track.
    if (!m_sliding.isEmpty()) return slide(m_sliding, event->position().x());
    const Item* item = itemAt(event->position());
    const QString hover = item ? item->id : QString();
    // Moving about within one control changes nothing, so its tooltip is not taken away and asked
    // for again with each move.
    if (hover == m_hover) return;
    m_hover = hover;
    setCursor(item && item->enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    showTip(item);
    update();
}

void SketchBar::mouseReleaseEvent(QMouseEvent*)
{
    m_sliding.clear();
}

void SketchBar::leaveEvent(QEvent*)
{
    m_hover.clear();
    showTip(nullptr);
    update();
}

bool SketchBar::event(QEvent* event)
{
    // The application's own tooltips, above the bar; not the system's.
    if (event->type() == QEvent::ToolTip) return true;
    // A bar hidden under the pointer takes its tooltip down as it goes.
    if (event->type() == QEvent::Hide) showTip(nullptr);
    return QWidget::event(event);
}

void SketchBar::showTip(const Item* item)
{
    static const QStringList untipped{QStringLiteral("hex"), QStringLiteral("preview")};
    // The previous tooltip is let go before anything else, so a null item, or one that gets no
    // tip, simply clears it.
    if (m_tipShown) {
        TooltipCenter::shared().leave(*m_tipShown, false);
        m_tipShown.reset();
    }
    if (!item || item->label.isEmpty() || untipped.contains(item->id) || item->id.startsWith(u"swatch:") ||
        item->id.startsWith(u"slider:"))
        return;
    // A version 5 UUID follows from its two inputs, so a control has the same owner each time
    // within this bar, and bars with different m_tipOwner values do not share one.
    const QUuid owner = QUuid::createUuidV5(m_tipOwner, item->id);
    const QRectF bar = WindowServices::windowFrame(this);
    const double s = scale();
    const QRectF drawn = placement(*item).mapRect(item->box);
    // Taken from the drawn place, so the tip points at the control even while the panel is growing
    // or the capsule is moving.
    const QRectF anchor(bar.topLeft() + origin() + drawn.topLeft() * s, drawn.size() * s);
    // Shortcuts written with key glyphs ("⌘Z") read as this desktop's ("Ctrl+Z").
    const std::optional<QString> shortcut = item->shortcut ? std::optional(keyWords(*item->shortcut)) : std::nullopt;
    TooltipCenter::shared().hover({item->label, shortcut, TooltipSide::top, anchor, owner});
    m_tipShown = owner;
}

// Draws one item in bar units; the caller has already set the transform and clip, and has checked
// m_sketch. save() and restore() enclose the whole, so the branches may change the painter freely.
void SketchBar::paintItem(QPainter& p, const Item& item) const
{
    const SketchKit& kit = m_sketch->kit();
    const bool hover = m_hover == item.id && item.enabled;
    const QString& id = item.id;
    p.save();
    // Multiplied into the opacity already set, so a dimmed control in a fading panel fades along
    // with it.
    if (!item.enabled && !id.contains(u"divider"))
        p.setOpacity(p.opacity() * (id == u"undo" || id == u"redo" || id == u"clear" ? 0.4 : 0.28));
    if (id == u"divider" || id == u"bardivider") {
        p.fillRect(item.box, QColor(0, 0, 0, id == u"divider" ? 31 : 26));
    } else if (id == u"undo" || id == u"redo" || id == u"clear" || id == u"text") {
        if (hover || item.active) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xf2, 0xf2, 0xf7));
            p.drawRoundedRect(item.box, 11, 11);
        }
        const QColor glyph = hover || item.active ? QColor(0x1c, 0x1c, 0x1e) : QColor(0x48, 0x48, 0x4a);
        const QString symbol = id == u"undo" || id == u"redo" ? QStringLiteral("arrow.uturn.backward")
                               : id == u"clear"               ? QStringLiteral("trash")
                                                              : QStringLiteral("textformat");
        if (id == u"redo") {
            // The backward arrow, mirrored.
            p.translate(item.box.center());
            p.scale(-1, 1);
            p.translate(-item.box.center());
        }
        Symbols::draw(p, item.box, symbol, glyph, 16.5);
    } else if (id == u"preview") {
        // The colour in hand, as a small rounded square with a soft shadow.
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(item.box, 8.8, 8.8);
        Effects::shadow(p, square, QColor::fromRgbF(0, 0, 0, 0.16), 1.65, QPointF(0, 1.1));
        p.fillPath(square, sketchColor(kit.color));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.14), 1));
        p.drawRoundedRect(item.box.adjusted(0.5, 0.5, -0.5, -0.5), 8.3, 8.3);
    } else if (id == u"hex") {
        // A faint well holding "#" and the six digits.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.0231));
        p.drawRoundedRect(item.box, 8.8, 8.8);
        p.setFont(hexFont());
        p.setPen(ink);
        // Drawn by the bar, as the line edit holds the digits alone; the inset matches the one
        // placeHexField() starts from.
        p.drawText(QRectF(item.box.left() + 9.9, item.box.top(), hashWidth() + 1, item.box.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("#"));
    } else if (id == u"sample") {
        if (hover || item.active) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, item.active ? 22 : 14));
            p.drawEllipse(item.box);
        }
        Symbols::draw(p, item.box, QStringLiteral("eyedropper"), hover || item.active ? ink : QColor(0x48, 0x48, 0x4a),
                      15.4);
    } else if (id == u"any") {
        // A rainbow square in a white frame.
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = item.box;
        QConicalGradient rainbow(box.center(), 90);
        const char* stops[] = {"#FF383C", "#6155F5", "#0088FF", "#34C759", "#FFCC00", "#FF383C"};
        // The first and last stops are the same colour, so the cone closes without a visible seam.
        for (int i = 0; i < 6; ++i) rainbow.setColorAt(i / 5.0, QColor(QString::fromLatin1(stops[i])));
        QPainterPath square;
        square.addRoundedRect(box, 8.8, 8.8);
        p.fillPath(square, rainbow);
        p.setBrush(Qt::NoBrush);
        // A stroke lies half on each side of its path: 4.4 wide and moved in by 2.2, its outer
        // edge meets the box.
        p.setPen(QPen(Qt::white, 4.4));
        p.drawRoundedRect(box.adjusted(2.2, 2.2, -2.2, -2.2), 6.6, 6.6);
        p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.12), 1));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8.3, 8.3);
    } else if (id == u"size" || id == u"colour" || id == u"back") {
        if (hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 14));
            p.drawEllipse(item.box);
        }
        const QPointF c = item.box.center();
        p.setRenderHint(QPainter::Antialiasing);
        if (id == u"size") {
            const bool eraser = kit.tool.isEraser();
            const double d = eraser ? kit.eraserSize : kit.size;
            const double max = eraser ? SketchKit::largestEraser : SketchKit::largestPen;
            // Grows evenly with the size, from a little over 6.6 for the smallest to 24.2 for the
            // largest, so the dot stays within its round button of 39.6.
            const double diameter = ((d / max) * 16 + 6) * 1.1;
            QColor dot = eraser ? QColor(0xc9, 0xc7, 0xc2) : sketchColor(kit.color);
            // The dot shows the pen's opacity as well as its size; the eraser's is solid.
            p.setOpacity(p.opacity() * (eraser ? 1 : std::clamp(kit.opacity, 0.0, 1.0)));
            p.setBrush(dot);
            p.setPen(QPen(QColor(0, 0, 0, 56), 1));
            p.drawEllipse(c, diameter / 2, diameter / 2);
        } else if (id == u"colour") {
            QConicalGradient wheel(c, 90);
            const char* stops[] = {"#FF383C", "#D6336C", "#6155F5", "#0088FF", "#00C3D0", "#34C759", "#FFCC00", "#FF8D28", "#FF383C"};
            for (int i = 0; i < 9; ++i) wheel.setColorAt(i / 8.0, QColor(QString::fromLatin1(stops[i])));
            p.setBrush(wheel);
            p.setPen(QPen(QColor(0, 0, 0, 31), 0.5));
            p.drawEllipse(c, 14.3, 14.3);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(255, 255, 255, 128), 1));
            p.drawEllipse(c, 13.8, 13.8);
            {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0, 0, 0, 26));
                p.drawEllipse(c, 11, 11);
                p.setBrush(Qt::white);
                p.drawEllipse(c, 10.45, 10.45);
                p.setBrush(sketchColor(kit.color));
                p.drawEllipse(c, 7.15, 7.15);
            }
        } else {
            QPainterPath chevron;
            chevron.moveTo(c + QPointF(1.8, -4.4) * 1.1);
            chevron.lineTo(c + QPointF(-2.6, 0) * 1.1);
            chevron.lineTo(c + QPointF(1.8, 4.4) * 1.1);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(hover ? ink : QColor(0x8a, 0x8a, 0x8e), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(chevron);
        }
    } else if (id == u"done") {
        QPainterPath capsule;
        capsule.addRoundedRect(item.box, item.box.height() / 2, item.box.height() / 2);
        p.fillPath(capsule, hover ? QColor(0, 100, 204) : QColor(0, 113, 227));
        p.setFont(interFont(14.3, 500));
        p.setPen(Qt::white);
        p.drawText(item.box, Qt::AlignCenter, QStringLiteral("Done"));
    } else if (id.startsWith(u"swatch:")) {
        // The colour in hand stands a little larger and higher, lifted by
        // its shadow, with a check mark dark or light against it.
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = sketchColor(id.mid(7));
        // 0 at rest, 1 in hand, between the two while it changes.
        const double on = swatchShown(id.mid(7));
        // With the centre as the origin, the swatch grows about its own middle: in hand it is 1.1
        // higher and 28.6 × 1.08, about 30.9, wide.
        p.translate(item.box.center() + QPointF(0, -1.1 * on));
        p.scale(1 + 0.08 * on, 1 + 0.08 * on);
        const QRectF box(-swatch / 2, -swatch / 2, swatch, swatch);
        QPainterPath square;
        square.addRoundedRect(box, 8.8, 8.8);
        if (on > 0) Effects::shadow(p, square, QColor::fromRgbF(0, 0, 0, 0.24 * on), 4.4, QPointF(0, 3.3));
        p.fillPath(square, colour);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgbF(0, 0, 0, item.active ? 0.14 : 0.12), 1));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8.3, 8.3);
        if (on > 0) {
            // The mark fades in while growing from 0.55 to 1.1. Its points belong to a square of
            // 16, and taking off 8 centres them on the swatch.
            const double k = 0.55 + 0.55 * on;
            p.scale(k, k);
            QPainterPath check;
            check.moveTo(QPointF(3.6 - 8, 8.4 - 8));
            check.lineTo(QPointF(6.7 - 8, 11.5 - 8));
            check.lineTo(QPointF(12.4 - 8, 5.2 - 8));
            p.setOpacity(p.opacity() * on);
            p.setPen(QPen(isLight(colour) ? ink : Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(check);
        }
    } else if (id.startsWith(u"slider:")) {
        p.setRenderHint(QPainter::Antialiasing);
        const bool size = id == u"slider:size";
        const bool eraser = kit.tool.isEraser();
        const double t = knob(id);
        p.setFont(sliderFont());
        const QRectF header(item.box.left(), item.box.top(), item.box.width(), item.box.height() - 6.6 - trackHeight);
        p.setPen(QColor(0x6e, 0x6e, 0x73));
        p.drawText(header, Qt::AlignLeft | Qt::AlignBottom, size ? QStringLiteral("Size") : QStringLiteral("Opacity"));
        p.setPen(ink);
        p.drawText(header, Qt::AlignRight | Qt::AlignBottom, reading(id));
        const QRectF area = trackOf(item.box);
        const double travel = std::max(area.width() - trackHeight, 1.0);
        // The knob's centre from the track's left: 8.8 at the low end, 154 at the high end of a
        // track 162.8 wide. slide() undoes the same sum.
        const double c = t * travel + trackHeight / 2;
        const QRectF track(area.left(), area.center().y() - 6.6, area.width(), 13.2);
        QPainterPath bar;
        bar.addRoundedRect(track, 6.6, 6.6);
        p.fillPath(bar, QColor::fromRgbF(0, 0, 0, 0.055));
        if (!size) {
            // Squares behind the fill show how much of the page comes through.
            p.save();
            // Narrows the clip already set to the capsule; replacing it would let the squares show
            // outside a capsule that is still widening.
            p.setClipPath(bar, Qt::IntersectClip);
            QPainterPath squares;
            for (int row = 0; track.top() + 4.4 * row < track.bottom(); ++row)
                for (double x = track.left() + (row % 2 ? 4.4 : 0); x < track.right(); x += 8.8)
                    squares.addRect(QRectF(x, track.top() + 4.4 * row, 4.4, 4.4));
            p.fillPath(squares, QColor::fromRgbF(0, 0, 0, 0.10));
            p.restore();
        }
        QPainterPath fill;
        // Ends at the knob's centre, under the knob, so its rounded end is hidden and at the
        // lowest value there are still 8.8 of it to draw.
        fill.addRoundedRect(QRectF(track.topLeft(), QSizeF(c, track.height())), 6.6, 6.6);
        QColor tint = eraser ? QColor(0xc9, 0xc7, 0xc2) : sketchColor(kit.color);
        p.fillPath(fill, tint);
        QPainterPath knobPath;
        knobPath.addEllipse(QPointF(area.left() + c, area.center().y()), trackHeight / 2, trackHeight / 2);
        Effects::shadow(p, knobPath, QColor::fromRgbF(0, 0, 0, 0.16), 0.5, QPointF(0, 0));
        Effects::shadow(p, knobPath, QColor::fromRgbF(0, 0, 0, 0.22), 2.2, QPointF(0, 1.1));
        p.fillPath(knobPath, Qt::white);
    } else if (id == u"eraser" || Ink::penID(id)) {
        const double offset = penOffset(id);
        // Pens are shown in the colours the kit gives for them, not all in the one in hand. For
        // the eraser the value is passed along but paintPen() does not use it.
        const QString colour = id == u"eraser" ? kit.color : kit.colorFor(*Ink::penID(id));
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF art(item.box.left(), 17.6 + offset, 33, 96.8);
        // The pen in hand floats higher, its shadow deeper and softer.
        const double lift = std::clamp((resting - offset) / (resting - risen), 0.0, 1.0);
        Effects::shadow(p, penSilhouette(id, art), QColor::fromRgbF(0, 0, 0, 0.12 + 0.06 * lift), 0.55 + 2.75 * lift,
                        QPointF(0, 1.1 + 3.3 * lift));
        paintPen(p, id, sketchColor(colour), art);
    }
    p.restore();
}

// The shadows are blurred, which is costly, so they are kept as an image and drawn anew only when
// the key changes. The reference stays the member's own.
const QImage& SketchBar::shadows()
{
    // Where the widget's ancestors stop showing it: a host at the viewer's
    // foot leaves less room below than the shadows reach.
    QRect shown = rect();
    for (const QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        // Each ancestor's rectangle is brought into this widget's coordinates and cut from what is
        // visible. The walk ends at the window, since nothing above it clips the widget.
        shown &= QRect(mapFrom(up, QPoint(0, 0)), up->size());
        if (up->isWindow()) break;
    }
    const double s = scale();
    const qreal dpr = devicePixelRatioF();
    const QRectF capsule(origin() + body().topLeft() * s, body().size() * s);
    // Holds what the drawing below depends on. The capsule's top and height follow from the scale,
    // and of the visible part the lower edge is what matters. Anything new that the drawing reads
    // has to join the key, or an old image would be shown.
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                            .arg(width())
                            .arg(height())
                            .arg(capsule.left())
                            .arg(capsule.width())
                            .arg(s)
                            .arg(dpr)
                            .arg(shown.bottom());
    if (key == m_shadowsKey) return m_shadows;
    m_shadowsKey = key;
    // Sized in device pixels; with the pixel ratio set before the painter opens, the drawing below
    // can go on in points and stays sharp.
    m_shadows = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_shadows.setDevicePixelRatio(dpr);
    m_shadows.fill(Qt::transparent);
    QPainter p(&m_shadows);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(capsule.adjusted(0.25 * s, 0.25 * s, -0.25 * s, -0.25 * s), capsule.height() / 2, capsule.height() / 2);
    // A close contact shadow, a soft one below and a wide faint one further down.
    struct Layer {
        double alpha, radius, drop;
    };
    for (const Layer& layer : {Layer{0.05, 1.1, 1.1}, Layer{0.09, 6.6, 5.5}, Layer{0.06, 11, 9.9}})
        Effects::shadow(p, path, QColor::fromRgbF(0, 0, 0, layer.alpha), layer.radius * s, QPointF(0, layer.drop * s));
    // Cut short, the faint far end would end in a hard line: it fades out
    // over the last points before the cut instead.
    const double cut = shown.bottom() + 1;
    if (!shown.isEmpty() && cut < height()) {
        // Starts 8.8 scaled points before the cut, but no higher than the capsule's foot when
        // there is less room than that.
        const double from = std::max(capsule.bottom(), cut - 8.8 * s);
        QLinearGradient fade(0, from, 0, cut);
        fade.setColorAt(0, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        // Keeps what is already painted in proportion to the gradient's alpha: black leaves the
        // shadow whole, transparent erases it. Past its end the gradient holds its last colour, so
        // the rows below the cut are cleared too.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(QRectF(0, from, width(), height() - from), fade);
    }
    return m_shadows;
}

void SketchBar::paintEvent(QPaintEvent*)
{
    // Unmeasured, it would show at a size not its own: nothing until then.
    if (!m_sketch || (!(m_natural > 0) && room())) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origin());
    p.scale(scale(), scale());
    // The capsule stands centred in the widget while its width moves.
    const QRectF body = this->body();
    QPainterPath capsule;
    capsule.addRoundedRect(body.adjusted(0.25, 0.25, -0.25, -0.25), barHeight / 2, barHeight / 2);
    p.save();
    // The shadow image is in widget points with the capsule's offset and scale already in it, so
    // the bar's transform must not apply a second time.
    p.resetTransform();
    p.drawImage(QPointF(0, 0), shadows());
    p.restore();
    QLinearGradient ground(0, 0, 0, barHeight);
    ground.setColorAt(0, Qt::white);
    ground.setColorAt(1, QColor(0xf4, 0xf4, 0xf7));
    p.fillPath(capsule, ground);
    // Cuts the barrels off at the capsule's foot, and whatever does not fit into it while its
    // width moves.
    p.setClipPath(capsule);
    // The panel that went fades where it stood, under the one coming in.
    for (const Item& item : std::as_const(m_outgoing)) {
        p.save();
        // The old items move with the capsule's left edge alone. placement() would scale them with
        // the new panel's growth.
        p.translate(body.left(), 0);
        p.setOpacity(m_outgoingShown);
        paintItem(p, item);
        p.restore();
    }
    for (const Item& item : items()) {
        p.save();
        // Combined with the transform in force rather than replacing it, as that holds the origin
        // and the scale.
        p.setTransform(placement(item), true);
        if (item.part == Part::panel) p.setOpacity(m_panelShown);
        paintItem(p, item);
        p.restore();
    }
    // The rim's stroke and the keyboard's ring reach outside the capsule and would be cut.
    p.setClipping(false);
    // A lit top edge fading out by the middle, inside a faint dark rim.
    QLinearGradient lit(0, 0, 0, barHeight / 2);
    lit.setColorAt(0, QColor(255, 255, 255, 230));
    lit.setColorAt(1, QColor(255, 255, 255, 0));
    QPainterPath inner;
    inner.addRoundedRect(body.adjusted(1, 1, -1, -1), barHeight / 2 - 1, barHeight / 2 - 1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(lit), 1));
    p.drawPath(inner);
    p.setPen(QPen(QColor(0, 0, 0, 18), 0.5));
    p.drawPath(capsule);
    // The control the keyboard is on, ringed in the accent tint.
    if (const QString lit = keyLit(); !lit.isEmpty())
        for (const Item& item : items())
            if (item.id == lit) {
                p.save();
                p.setTransform(placement(item), true);
                const QRectF ring = item.box.adjusted(-2.2, -2.2, 2.2, 2.2);
                const double radius = std::min(ring.width(), ring.height()) / 2;
                p.setPen(QPen(QColor(0, 113, 227), 2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(ring, radius, radius);
                p.restore();
            }
}

// The items as the keyboard and assistive technology see them: things to act on, in the order of
// the row, with boxes in widget points as drawn now and a value for the sliders.
QList<SketchBar::Control> SketchBar::controls() const
{
    QList<Control> out;
    const double s = scale();
    for (const Item& item : items()) {
        // The field is a widget of its own; the preview only shows the colour.
        if (item.id.contains(u"divider") || item.id == u"end" || item.id == u"hex" || item.id == u"preview") continue;
        const QString value = item.id.startsWith(u"slider:") ? reading(item.id) : QString();
        const QRectF drawn = placement(item).mapRect(item.box);
        out.append({item.id, item.label, QRectF(origin() + drawn.topLeft() * s, drawn.size() * s), item.enabled,
                    item.active,
                    value});
    }
    return out;
}

// Presses a control by name, as a key or a screen reader does. An id not in the current row does
// nothing.
void SketchBar::activate(const QString& control)
{
    for (const Item& item : items())
        if (item.id == control) {
            press(item, origin() + item.box.center() * scale());
            // A press on a slider begins a drag, and here no release of the mouse will follow to
            // end it; without this the next move over the bar would drag the knob.
            m_sliding.clear();
            return;
        }
}

} // namespace corbelia
