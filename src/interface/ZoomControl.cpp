/*
 * Builds the zoom pill and draws its rolling level. setLevel stores the level, hands the label to
 * ZoomLevelText, resizes the middle button and pokes the pump, which asks the text whether it is
 * still running; the button's label painter draws the stage reached. The text keeps only the old
 * string, the new one and a single progress from 0 to 1, and painting derives every character's
 * offset, opacity and blur from these.
 */
#include "interface/ZoomControl.h"

#include "interface/Announcer.h"
#include "interface/DisplayTicker.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"

#include <QPainter>
#include <QTimer>
#include <cmath>

namespace corbelia {

namespace {

QFont levelFont()
{
    return interFont(14.3, cssWeight(AppKitWeight::medium));
}

QString levelLabel(int percent, const std::optional<QString>& unit)
{
    // With a unit of "pt", 110 gives "110 pt"; without a unit it gives "110%".
    return unit ? QString::number(percent) + QLatin1Char(' ') + *unit : QString::number(percent) + QLatin1Char('%');
}

} // namespace

// The same text returns at once, so repeated calls with one label do not restart a roll. A change
// during a roll starts from the last full text, not from the half-rolled picture. For "Zoom 120%"
// to "Zoom 125%" the shared start is "Zoom 12"; its digits are given back, which leaves m_stay at
// 5.
void ZoomLevelText::set(const QString& text, double value, const Animation& animation)
{
    if (text == m_text) return;
    m_old = m_text;
    // Compared before m_value is overwritten below; an equal value counts as rising.
    m_up = value >= m_value;
    m_text = text;
    m_value = value;
    // Words before the number stay where they are, however long it grows;
    // digits at the end of that run still roll by the rule from the end.
    m_stay = 0;
    while (m_stay < m_text.size() && m_stay < m_old.size() && m_text.at(m_stay) == m_old.at(m_stay)) ++m_stay;
    while (m_stay > 0 && m_text.at(m_stay - 1).isDigit()) --m_stay;
    // Read once per change, so a transition under way keeps its style if the setting changes
    // meanwhile.
    m_fade = reduceMotion();
    m_progress.jump(0);
    m_progress.set(1, animation);
}

void ZoomLevelText::paint(QPainter& painter, const QRectF& box, const QFont& font, const QColor& color,
                          Qt::Alignment align) const
{
    // Clamped so that a value outside the range cannot give a negative opacity or carry a
    // character past its row.
    const double p = std::clamp(m_progress.value(), 0.0, 1.0);
    const auto leftOf = [&](const TabularLine& l) {
        // Anything but right alignment is centred.
        return align & Qt::AlignRight ? box.right() - l.width() : box.center().x() - l.width() / 2;
    };
    auto drawWhole = [&](const QString& text, double opacity) {
        if (text.isEmpty() || opacity <= 0) return;
        const TabularLine l = tabularLine(text, font);
        if (!l.line.isValid()) return;
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        painter.setPen(color);
        l.layout->draw(&painter, QPointF(leftOf(l), box.center().y() - l.line.height() / 2));
        painter.restore();
    };
    // The first text ever set has no predecessor and appears whole, without a roll.
    if (p >= 1 || m_old.isEmpty()) return drawWhole(m_text, 1);
    if (m_fade) {
        drawWhole(m_old, 1 - p);
        drawWhole(m_text, p);
        return;
    }
    // Per character, aligned from the end: the same character stays put
    // (drawn where the new text has it), a changed one rolls.
    const TabularLine now = tabularLine(m_text, font), was = tabularLine(m_old, font);
    if (!now.line.isValid() || !was.line.isValid()) return drawWhole(m_text, 1);
    const double h = now.line.height();
    const double dir = m_up ? 1 : -1;  // rising numbers roll upwards
    auto drawChar = [&](const TabularLine& l, const QString& text, qsizetype i, double dy, double opacity, double blur) {
        if (opacity <= 0) return;
        const double left = leftOf(l);
        // The position comes from the whole line's layout, so a character drawn alone lands where
        // the full text has it.
        const double x0 = left + l.line.cursorToX(int(i)), x1 = left + l.line.cursorToX(int(i + 1));
        const QRectF cell(x0, box.center().y() - h / 2 + dy, std::max(1.0, x1 - x0), h);
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        Effects::drawBlurred(painter, cell, blur, [&](QPainter& q) {
            q.setFont(font);
            q.setPen(color);
            q.drawText(QPointF(x0, cell.top() + l.line.ascent()), text.mid(i, 1));
        });
        painter.restore();
    };
    const qsizetype n = m_text.size(), o = m_old.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Subtracting n - o lines both texts up at their ends. From "99%" to "100%", n is 4 and o
        // is 3: i = 3 meets j = 2, both "%", and stays, while i = 0 gives j = -1 and rolls in. At
        // p = 0.25 a rising character sits 0.75 of a line below its place at a quarter of its
        // opacity.
        if (stays(i, i - (n - o))) drawChar(now, m_text, i, 0, 1, 0);
        else drawChar(now, m_text, i, dir * (1 - p) * h, p, 1.5 * (1 - p));
    }
    for (qsizetype j = 0; j < o; ++j) {
        const qsizetype i = j + (n - o);
        // A leading character that stays is drawn once, from the new text.
        if (j < m_stay) continue;
        // i is negative where the old text is longer: from "100%" to "99%" the "1" has i = -1 and
        // rolls out with no successor.
        if (i < 0 || m_old.at(j) != m_text.at(i)) drawChar(was, m_old, j, -dir * p * h, 1 - p, 1.5 * p);
    }
}

bool ZoomLevelText::stays(qsizetype i, qsizetype j) const
{
    // The test for j >= 0 must come before m_old.at(j), since a longer new text gives negative
    // indices.
    return i < m_stay || (j >= 0 && m_old.at(j) == m_text.at(i));
}

ZoomControl::ZoomControl(const Config& config, QWidget* parent)
    : GlassPill(false, false, parent)
    , m_config(config)
{
    const bool unit = m_config.unit.has_value();
    m_out = new GlassIconButton(QStringLiteral("minus"), unit ? QStringLiteral("Smaller text") : QStringLiteral("Zoom out"),
                                36, 32, 13.6, false, std::nullopt, m_config.tipSide, m_config.zoomOut);
    m_in = new GlassIconButton(QStringLiteral("plus"), unit ? QStringLiteral("Larger text") : QStringLiteral("Zoom in"), 36,
                               32, 13.6, false, std::nullopt, m_config.tipSide, m_config.zoomIn);
    m_level = new GlassButton(false, [](const QRectF& r) { return Effects::capsule(r); }, false);
    // Set without animation first, so the setLevel call at the end finds the same text and the
    // initial level does not roll.
    m_levelText.set(levelLabel(m_config.percent, m_config.unit), m_config.percent, Animation::none());
    m_level->setLabelPainter([this](QPainter& p, const QRectF& r) {
        // With showsLevel off the button keeps its size, its click and its accessible name, and
        // only the text is left out.
        if (m_config.showsLevel) m_levelText.paint(p, r, levelFont(), Theme::glassInk());
    });
    if (m_config.reset) connect(m_level, &QAbstractButton::clicked, this, [this] { m_config.reset(); });
    tooltip(m_level, m_config.resetLabel, m_config.resetShortcut, m_config.tipSide);
    // Has to exist before the setLevel call below, which pokes it.
    m_pump = new AnimationPump(m_level, [this] { return m_levelText.running(); });
    addItem(m_out);
    addItem(m_level);
    addItem(m_in);
    setLevel(m_config.percent, m_config.canZoomOut, m_config.canZoomIn);
}

void ZoomControl::sayLevelOnceSettled()
{
    if (!m_saying) {
        m_saying = new QTimer(this);
        m_saying->setSingleShot(true);
        m_saying->setInterval(120);
        // The level is read when the timer fires, not when the step was taken, so the one spoken
        // is the one in force then.
        connect(m_saying, &QTimer::timeout, this, [this] { Announcer::announce(levelString()); });
    }
    m_saying->start();
}

QString ZoomControl::levelString() const
{
    return levelLabel(m_config.percent, m_config.unit);
}

void ZoomControl::setLevel(int percent, bool canZoomOut, bool canZoomIn)
{
    m_config.percent = percent;
    m_config.canZoomOut = canZoomOut;
    m_config.canZoomIn = canZoomIn;
    m_levelText.set(levelLabel(percent, m_config.unit), percent, m_config.rolls ? motionSpring() : Animation::none());
    // The box keeps at least 61.6 and grows for four digits and more.
    const double w = std::max(61.6, tabularLine(levelLabel(percent, m_config.unit), levelFont()).width() + 2 * 8.8);
    // Text up to 44 wide leaves the box at its minimum, as 44 + 2 * 8.8 is 61.6.
    m_level->setDesignSize(QSizeF(w, 35.2));
    // Renamed only when the words change: a reader hears every rename, and a
    // zoom's animation sets the level many times over with the same words.
    if (const QString said = levelString() + QStringLiteral(", ") + m_config.resetLabel;
        m_level->accessibleName() != said)
        m_level->setAccessibleName(said);
    applyEnabled();
    updateGeometry();
    adjustSize();
    m_pump->poke();
    // Only an announcement already pending is pushed back, so a level set without
    // sayLevelOnceSettled stays silent. During a glide each frame restarts the 120 ms, and speech
    // follows the last one.
    if (m_saying && m_saying->isActive()) m_saying->start();
}

void ZoomControl::applyEnabled()
{
    for (auto [button, can] : {std::pair{m_out, m_config.canZoomOut}, std::pair{m_in, m_config.canZoomIn}}) {
        button->setEnabled(can);
        // A disabled button also lets the mouse through, so its events go to what lies beneath it.
        button->setAttribute(Qt::WA_TransparentForMouseEvents, !can);
        button->update();
    }
}

ZoomFitItem::ZoomFitItem(const QString& title, const QString& symbol, bool active, bool compact,
                         const std::optional<QString>& shortcut, TooltipSide tipSide, std::function<void()> action,
                         QWidget* parent)
    : GlassButton(active, [](const QRectF& r) { return Effects::capsule(r); }, false, parent)
    , m_title(title)
    , m_symbol(symbol)
    , m_compact(!compact) // so that setCompact below gives the item its size
{
    setAccessibleName(title);
    // m_compact is read at each paint, so setCompact needs only a new size and an update to switch
    // the form.
    setLabelPainter([this](QPainter& p, const QRectF& r) {
        if (m_compact) {
            Symbols::draw(p, r, m_symbol, Theme::glassInk(), 13.6 * 1.1);
            return;
        }
        GlassTextButton::paintLabel(p, r, m_symbol, m_title);
    });
    setCompact(compact);
    if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
    tooltip(this, title, shortcut, tipSide);
}

void ZoomFitItem::setCompact(bool compact)
{
    if (compact == m_compact) return;
    m_compact = compact;
    // The compact height, 32 * 1.1, is the same 35.2 as the full form's, so only the width
    // changes.
    setDesignSize(compact ? QSizeF(36 * 1.1, 32 * 1.1)
                          : QSizeF(GlassTextButton::labelWidth(m_symbol, m_title), 35.2));
    update();
}

} // namespace corbelia
