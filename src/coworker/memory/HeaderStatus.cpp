/*
 * Draws one line of status text and, on request, cross-fades it with the text it replaces. A
 * single animated value running from 0 to 1 drives both opacities, so they add up to one during a
 * fade. setText starts the fade, and paintEvent drops the old text once it has ended.
 */
#include "coworker/memory/HeaderStatus.h"

#include "coworker/memory/MemoryLook.h"
#include "interface/DisplayTicker.h"
#include "interface/Fonts.h"

#include <QPainter>

#include <cmath>

namespace corbelia {

namespace {

// One line with tabular digits, its ink centred on the widget's height.
void drawLine(QPainter& painter, const QString& text, const QFont& font, double height, double opacity)
{
    if (text.isEmpty() || opacity <= 0) return;
    const TabularLine line = tabularLine(text, font);
    if (!line.line.isValid()) return;
    painter.save();
    painter.setOpacity(opacity);
    painter.setPen(MemoryLook::secondaryWhite());
    line.line.draw(&painter, QPointF(0, (height - line.line.height()) / 2));
    painter.restore();
}

} // namespace

HeaderStatus::HeaderStatus(QWidget* parent)
    : QWidget(parent)
    , m_pump(new AnimationPump(this, [this] { return m_in.running(); }))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The width is fixed to the size hint, so each change of text has to call updateGeometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void HeaderStatus::setText(const QString& text, const QFont& font, bool fade)
{
    // Setting the same text and font again leaves a running fade undisturbed, even with fade set.
    if (text == m_text && font == m_font) return;
    if (fade) {
        m_old = m_text;
        m_oldFont = m_font;
        // Back to 0 first, since after an earlier fade the value already rests at 1. If a fade is
        // still running, its incoming text becomes the old one, at full strength.
        m_in.jump(0);
        m_in.set(1, Animation::timed(fadeSeconds, timingCurve(0.22, 1, 0.36, 1)));
        m_pump->poke();
    } else if (!fading()) {
        m_old.clear();
    }
    // Else a change on top of a running fade becomes its incoming text.
    m_text = text;
    m_font = font;
    updateGeometry();
    update();
}

QSize HeaderStatus::sizeHint() const
{
    // While the old text fades it keeps its room.
    const double width =
        std::max(tabularLine(m_text, m_font).width(), fading() ? tabularLine(m_old, m_oldFont).width() : 0.0);
    return {int(std::ceil(width)) + 1, int(std::ceil(QFontMetricsF(m_font).height()))};
}

void HeaderStatus::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (fading()) drawLine(painter, m_old, m_oldFont, height(), oldOpacity());
    drawLine(painter, m_text, m_font, height(), newOpacity());
    // The first paint after the fade releases the room sizeHint kept for the old text; clearing it
    // makes this happen once per fade.
    if (!fading() && !m_old.isEmpty()) {
        m_old.clear();
        updateGeometry();
    }
}

} // namespace corbelia
