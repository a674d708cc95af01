/*
 * Lays a toast out once, in the constructor, and paints it from the stored result. Text is first
 * measured on one line to find the card's width, then wrapped into what the icon, action and
 * padding leave, and the wrapped lines set the height. The stored rectangles are relative to the
 * card's corner; paint() only shifts them to the given frame. Fonts and line heights must
 * therefore stay the same in both steps, and a changed toast needs a new view.
 */
#include "interface/ToastView.h"

#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace corbelia {

// The lower bound is applied last and so wins over both limits: with max 396, min 100 and `fixed`
// off, an ideal of 500 and a proposal of 80 go 396, 80, 100.
double CappedWidth::cappedWidth(double ideal, std::optional<double> proposed) const
{
    double w = std::min(ideal, max);
    if (!fixed && proposed) w = std::min(w, *proposed);
    return std::max(w, min);
}

namespace {

constexpr double kPadH = 17.6, kSpacing = 8.8, kActionPad = 13.2, kActionHeight = 30.8, kIconSize = 13.2;

QFont titleFont()
{
    QFont f = interFont(14.3, 500);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.143);
    return f;
}

QFont descriptionFont()
{
    return interFont(13.2, 400);
}

// Wraps to at most two lines; a third line's worth ends the second with an
// ellipsis.
QStringList wrapLines(const QString& text, const QFont& font, double width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(monospacedDigits(font, text));
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The line has no length until its width is set, and the next createLine() continues from
        // where this one ends.
        line.setLineWidth(width);
        // The second line takes the whole rest of the text, not just what fits, so that
        // elidedText() can see the overflow; a rest that fits comes back unchanged.
        if (lines.size() == 1) {
            lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void drawLines(QPainter& p, const QStringList& lines, const QFont& font, const QColor& color, const QRectF& rect,
               double lineHeight)
{
    p.setFont(font);
    const double ink = inkHeight(font);
    for (int i = 0; i < lines.size(); ++i) {
        // Centres the ink in its line slot: a slot of 20.02 with ink 16 high starts drawing 2.01
        // below the slot's top.
        const double top = rect.top() + i * lineHeight + (lineHeight - ink) / 2;
        const TabularLine l = tabularLine(lines[i], font);
        if (!l.line.isValid()) continue;
        p.setPen(color);
        l.layout->draw(&p, QPointF(rect.left(), top));
    }
}

} // namespace

ToastView::ToastView(const Toasts::Toast& toast)
    : m_toast(toast)
{
    const bool hasIcon = toast.icon.has_value();
    const bool hasAction = toast.action.has_value();
    // With an action the button sets the minimum: 30.8 + 2 * 6.6 is exactly the 44 used as the
    // least height below.
    const double padV = hasAction ? 6.6 : 12.1;
    const double iconW = hasIcon ? kIconSize * 1.2 : 0;
    double actionW = 0;
    if (hasAction) actionW = tabularLine(toast.action->label, interFont(14.3, 500)).width() + 2 * kActionPad;

    const double titleIdeal = tabularLine(toast.title, titleFont()).width();
    const double descIdeal = toast.description ? tabularLine(*toast.description, descriptionFont()).width() : 0;
    // Rounded up so that a short text is not wrapped over a fraction of a pixel: 120.3 becomes
    // 121.
    const double textIdeal = std::ceil(std::max(titleIdeal, descIdeal));
    // The row: icon, text, action with its trailing padding of -11.
    const double fixedParts = (hasIcon ? iconW + kSpacing : 0) + (hasAction ? kSpacing + actionW - 11 : 0);
    // With no icon and an action 70 wide, the fixed parts are 8.8 + 70 - 11 = 67.8. A text of 200
    // then gives a card of 303; a text of 400 hits the cap of 396 and wraps at 293.
    const double ideal = textIdeal + fixedParts + 2 * kPadH;
    const double width = CappedWidth{396, 0, true}.cappedWidth(ideal, std::nullopt);
    // A long action label can use up the whole card, so the wrap width is kept positive.
    const double textW = std::max(1.0, width - 2 * kPadH - fixedParts);

    m_titleLines = wrapLines(toast.title, titleFont(), textW);
    if (toast.description) m_descriptionLines = wrapLines(*toast.description, descriptionFont(), textW);
    const double textH = m_titleLines.size() * titleLineHeight + m_descriptionLines.size() * descriptionLineHeight;
    const double rowH = std::max({textH, hasAction ? kActionHeight : 0.0, hasIcon ? kIconSize * 1.2 : 0.0});
    const double height = std::max(44.0, rowH + 2 * padV);
    m_size = QSizeF(width, height);

    const double midY = height / 2;
    double x = kPadH;
    if (hasIcon) {
        m_icon = QRectF(x, midY - iconW / 2, iconW, iconW);
        x += iconW + kSpacing;
    }
    m_title = QRectF(x, midY - textH / 2, textW, m_titleLines.size() * titleLineHeight);
    if (toast.description)
        m_description = QRectF(x, m_title.bottom(), textW, m_descriptionLines.size() * descriptionLineHeight);
    // The 6.6 at the trailing edge is kPadH less the 11 taken off in `fixedParts`; changing one
    // without the other breaks the gap between text and button.
    if (hasAction) m_action = QRectF(width - 6.6 - actionW, midY - kActionHeight / 2, actionW, kActionHeight);
}

void ToastView::paint(QPainter& p, const QWidget* host, const QRectF& frame, double contentOpacity, bool actionHover,
                      bool actionDown) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = Effects::continuousRect(frame, cornerRadius);
    // Shadow, glass and sheen are painted in this order, each over the last, and do not depend on
    // `contentOpacity`.
    Effects::shadow(p, shape, QColor::fromRgbF(0, 0, 0, 0.16f), 18, QPointF(0, 8));
    GlassBackground::paint(p, host, shape, true);
    QLinearGradient sheen(frame.topLeft(), frame.bottomLeft());
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.054f));
    sheen.setColorAt(0.3, QColor::fromRgbF(1, 1, 1, 0));
    p.fillPath(shape, sheen);
    if (contentOpacity > 0) {
        // The frame can be smaller than the natural size the content was laid out for, so the
        // content is clipped to the card.
        p.setClipPath(shape);
        // Multiplied, so a fade already set on the painter still counts: 0.5 with a content
        // opacity of 0.4 draws at 0.2.
        p.setOpacity(p.opacity() * contentOpacity);
        const QPointF o = frame.topLeft();
        if (m_toast.icon) Symbols::draw(p, m_icon.translated(o), *m_toast.icon, Theme::panelInk(), kIconSize);
        drawLines(p, m_titleLines, titleFont(), Theme::panelInk(), m_title.translated(o), titleLineHeight);
        drawLines(p, m_descriptionLines, descriptionFont(), Theme::panelInkMuted(), m_description.translated(o),
                  descriptionLineHeight);
        if (m_toast.action) {
            const QRectF a = m_action.translated(o);
            const double s = (actionDown && !reduceMotion()) ? 0.96 : 1.0;
            // Shrinks about the centre: a button 100 wide becomes 96, moved in by 2 on each side,
            // and the label's font shrinks with it.
            const QRectF pressed(a.center() - QPointF(a.width() * s / 2, a.height() * s / 2), a.size() * s);
            const double fill = actionDown ? 0.26 : (actionHover ? 0.2 : 0.12);
            p.fillPath(Effects::capsule(pressed), QColor::fromRgbF(1, 1, 1, float(fill)));
            p.setFont(interFont(14.3 * s, 500));
            p.setPen(Theme::glassInk());
            p.drawText(pressed, Qt::AlignCenter, m_toast.action->label);
        }
    }
    p.restore();
}

} // namespace corbelia
