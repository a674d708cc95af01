/*
 * Lays out, paints and animates a glass pill of five toggle buttons. The host owns the state and
 * does all the painting: a button only tracks hover, press and its checked flag, then asks its
 * parent to repaint. A click goes to the bar's callback, and the lit marks change when a new bar
 * comes in through setBar. One animated value between 0 and 1 drives both the fade and the scale.
 */
#include "pages/tools/BubbleBar.h"

#include "interface/DisplayTicker.h"
#include "interface/Effects.h"
#include "interface/Glass.h"
#include "interface/SmallViews.h"
#include "interface/Symbols.h"
#include "interface/TooltipCenter.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corbelia {

namespace {

constexpr double spacing = 2.2;
constexpr double dividerRoom = 4.4 + 1 + 4.4;

struct ToolSpec {
    BubbleBar::Action action;
    const char* symbol;
    const char* label;
    const char* shortcut;
    BubbleTool::Edge edge;
};

// The order must match the Action enum, since tool() uses the enum value as an index into the
// buttons built from this table. The link must also stay last: toolX puts the divider before index
// 4, and setBar takes the last button for the link's tip.
const ToolSpec specs[] = {
    {BubbleBar::Action::bold, "bold", "Bold", "Ctrl+B", BubbleTool::Edge::leading},
    {BubbleBar::Action::italic, "italic", "Italic", "Ctrl+I", BubbleTool::Edge::none},
    {BubbleBar::Action::strike, "strikethrough", "Strikethrough", "Shift+Ctrl+S", BubbleTool::Edge::none},
    {BubbleBar::Action::code, "chevron.left.forwardslash.chevron.right", "Inline code", "Ctrl+E",
     BubbleTool::Edge::none},
    {BubbleBar::Action::link, "link", "Link", "Ctrl+K", BubbleTool::Edge::trailing},
};

bool marked(const BubbleBar::Marks& marks, BubbleBar::Action action)
{
    switch (action) {
    case BubbleBar::Action::bold: return marks.bold;
    case BubbleBar::Action::italic: return marks.italic;
    case BubbleBar::Action::strike: return marks.strike;
    case BubbleBar::Action::code: return marks.code;
    case BubbleBar::Action::link: return marks.link;
    }
    return false;
}

// Left edge of a tool before rounding. Each step is 35.2 + 2.2 = 37.4, so the fourth tool starts
// at 118.8. The link gets 9.8 + 2.2 more and starts at 168.2.
double toolX(size_t index)
{
    // The divider sits between the fourth tool and the link.
    return BubbleBar::inset + double(index) * (BubbleBar::toolSize + spacing) + (index >= 4 ? dividerRoom + spacing : 0);
}

} // namespace

// BubbleTool ------------------------------------------------------------------

BubbleTool::BubbleTool(const QString& symbol, const QString& label, Edge edge, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_edge(edge)
{
    // The checked flag carries the lit state. The parent must not be null, because the toggle and
    // hover handlers call it unchecked.
    setCheckable(true);
    // Clicking a tool leaves the keyboard with the text.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    handCursor(this, true);
    // The lit state is the bar's to set, never the click's.
    connect(this, &QAbstractButton::toggled, this, [this](bool) { parentWidget()->update(); });
}

QSize BubbleTool::sizeHint() const
{
    const int side = int(std::lround(BubbleBar::toolSize));
    return {side, side};
}

QPainterPath BubbleTool::shape(const QRectF& rect, Edge edge)
{
    // The big radius is half of toolSize, so the first and last tools end in almost a half circle
    // on their outer side.
    const double big = 17.6, small = 11;
    const double tl = edge == Edge::leading ? big : small;
    const double tr = edge == Edge::trailing ? big : small;
    QPainterPath path;
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    // Qt measures angles counterclockwise from three o'clock, so a sweep of -90 turns clockwise,
    // the way the outline runs. This arc goes from the top of its circle to its right.
    path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - tr);
    path.arcTo(QRectF(rect.right() - 2 * tr, rect.bottom() - 2 * tr, 2 * tr, 2 * tr), 0, -90);
    path.lineTo(rect.left() + tl, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * tl, 2 * tl, 2 * tl), 270, -90);
    path.lineTo(rect.left(), rect.top() + tl);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

void BubbleTool::paintFace(QPainter& painter, const QRectF& rect) const
{
    if (lit()) painter.fillPath(shape(rect, m_edge), QColor::fromRgbF(1, 1, 1, 0.12f));
    // A pressed tool sinks a little, as every small control does.
    QRectF face = rect;
    // Going back 0.48 of the size from the centre and taking 0.96 of it keeps the smaller
    // rectangle centred: a side of 35 becomes 33.6. The highlight above keeps the full rectangle.
    if (isDown()) face = QRectF(rect.center() - QPointF(rect.width(), rect.height()) * 0.48, rect.size() * 0.96);
    Symbols::draw(painter, face, m_symbol, QColor::fromRgbF(1, 1, 1, lit() ? 0.95f : 0.8f), 13.31);
}

void BubbleTool::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    // The button's own paintEvent is empty, so the change shows only once the host repaints.
    parentWidget()->update();
    QAbstractButton::enterEvent(event);
}

void BubbleTool::leaveEvent(QEvent* event)
{
    m_hover = false;
    parentWidget()->update();
    QAbstractButton::leaveEvent(event);
}

bool BubbleTool::hitButton(const QPoint& pos) const
{
    // Presses in the cut-off corners don't count as hits, though hover still follows the whole
    // rectangle.
    return shape(QRectF(rect()), m_edge).contains(QPointF(pos));
}

// BubbleHost ------------------------------------------------------------------

BubbleHost::BubbleHost(const BubbleBar& bar, QWidget* parent)
    : QWidget(parent)
    , m_bar(bar)
{
    setObjectName(QStringLiteral("BubbleHost"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    m_pump = new AnimationPump(this, [this] { return m_shown.running(); });
    for (size_t i = 0; i < std::size(specs); ++i) {
        const ToolSpec& spec = specs[i];
        auto* tool = new BubbleTool(QString::fromLatin1(spec.symbol), QString::fromLatin1(spec.label), spec.edge, this);
        // Rounding to whole pixels puts the tools at x = 7, 44, 81, 119 and 168, each 35 wide, so
        // the gaps between the first four are 2 or 3 pixels.
        tool->setGeometry(int(std::lround(toolX(i))), int(std::lround(BubbleBar::inset)),
                          int(std::lround(BubbleBar::toolSize)), int(std::lround(BubbleBar::toolSize)));
        const BubbleBar::Action action = spec.action;
        connect(tool, &QAbstractButton::clicked, this, [this, tool, action] {
            // The click toggled the button; the bar says what is lit.
            tool->setChecked(marked(m_bar.marks, action));
            if (m_bar.act) m_bar.act(action);
        });
        tooltip(tool, tool->accessibleName(), QString::fromUtf8(spec.shortcut), TooltipSide::top);
        m_tools.push_back(tool);
    }
    resize(sizeHint());
    // Needs the tools in place, as it reads the last one. m_bar already equals this bar, so setBar
    // sees no new turn and appear() has to be called separately.
    setBar(bar);
    appear();
}

QSize BubbleHost::sizeHint() const
{
    return {int(std::ceil(toolX(std::size(specs) - 1) + BubbleBar::toolSize + BubbleBar::inset)),
            int(std::ceil(BubbleBar::height))};
}

BubbleTool* BubbleHost::tool(BubbleBar::Action action) const
{
    return m_tools[size_t(action)];
}

void BubbleHost::setBar(const BubbleBar& bar)
{
    // Both comparisons need the old bar, so they come before the assignment. Further closing bars
    // don't restart the fade, and a bar that returns after closing needs a new turn, since nothing
    // else here brings the shown value back to 1.
    const bool newTurn = bar.turn != m_bar.turn;
    const bool nowClosing = bar.closing && !m_bar.closing;
    m_bar = bar;
    for (size_t i = 0; i < m_tools.size(); ++i) m_tools[i]->setChecked(marked(bar.marks, specs[i].action));
    if (auto* tip = m_tools.back()->findChild<TooltipAttachment*>())
        tip->setShortcut(bar.linkKey ? std::optional<QString>(QStringLiteral("Ctrl+K")) : std::nullopt);
    if (newTurn && !bar.closing) appear();
    if (nowClosing) {
        m_shown.set(0, Animation::timed(0.09 * slowMotion(), curveA()));
        m_pump->poke();
    }
    update();
}

void BubbleHost::appear()
{
    m_shown.set(1, Animation::timed(0.13 * slowMotion(), curveA()));
    m_pump->poke();
}

void BubbleHost::paintEvent(QPaintEvent*)
{
    // The clamp keeps opacity and scale in range whatever the curve yields.
    const double shown = std::clamp(m_shown.value(), 0.0, 1.0);
    if (shown <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(shown);
    // Reduced motion leaves only the fade.
    const double s = reduceMotion() ? 1.0 : 0.97 + 0.03 * shown;
    const QPointF anchor(width() / 2.0, height());
    // Moving the anchor to the origin, scaling and moving back holds the bottom centre still.
    // Halfway through, the scale is 0.985.
    p.translate(anchor);
    p.scale(s, s);
    p.translate(-anchor);
    const QRectF box(0, 0, width(), height());
    paintBubbleGlass(p, this, box, BubbleBar::radius);
    for (BubbleTool* tool : m_tools) tool->paintFace(p, QRectF(tool->geometry()));
    // Past the fourth tool, the usual gap and the divider's left margin: 118.8 + 35.2 + 2.2 + 4.4
    // = 160.6.
    const double x = toolX(3) + BubbleBar::toolSize + spacing + 4.4;
    p.fillRect(QRectF(x, (height() - 17.6) / 2, 1, 17.6), QColor::fromRgbF(1, 1, 1, 0.1f));
}

} // namespace corbelia
