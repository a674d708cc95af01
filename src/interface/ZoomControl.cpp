#include "interface/ZoomControl.h"

#include "interface/DisplayTicker.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"

#include <QPainter>
#include <cmath>

namespace corbelia {

namespace {

QFont levelFont()
{
    return interFont(14.3, cssWeight(AppKitWeight::medium));
}

QString levelText(int percent, const std::optional<QString>& unit)
{
    return unit ? QString::number(percent) + QLatin1Char(' ') + *unit : QString::number(percent) + QLatin1Char('%');
}

double textWidth(const QString& text)
{
    QTextLayout layout(text, levelFont());
    layout.setFormats(monospacedDigits(levelFont(), text));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}

} // namespace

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
    m_shownPercent.jump(m_config.percent);
    m_level->setLabelPainter([this](QPainter& p, const QRectF& r) {
        if (!m_config.showsLevel) return;
        // The digits roll to the new level with the spring.
        const int shown = int(std::lround(m_shownPercent.value()));
        const QString text = levelText(shown, m_config.unit);
        QTextLayout layout(text, levelFont());
        layout.setFormats(monospacedDigits(levelFont(), text));
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        const double w = line.naturalTextWidth();
        p.setPen(Theme::glassInk());
        layout.draw(&p, QPointF(r.center().x() - w / 2, r.center().y() - line.height() / 2));
    });
    if (m_config.reset) connect(m_level, &QAbstractButton::clicked, this, [this] { m_config.reset(); });
    tooltip(m_level, m_config.resetLabel, m_config.resetShortcut, m_config.tipSide);
    m_pump = new AnimationPump(m_level, [this] { return m_shownPercent.running(); });
    addItem(m_out);
    addItem(m_level);
    addItem(m_in);
    setLevel(m_config.percent, m_config.canZoomOut, m_config.canZoomIn);
}

QString ZoomControl::levelString() const
{
    return levelText(m_config.percent, m_config.unit);
}

void ZoomControl::setLevel(int percent, bool canZoomOut, bool canZoomIn)
{
    m_config.percent = percent;
    m_config.canZoomOut = canZoomOut;
    m_config.canZoomIn = canZoomIn;
    m_shownPercent.set(percent, m_config.rolls ? motionSpring() : Animation::none());
    // The box keeps at least 61.6 and grows for four digits and more.
    const double w = std::max(61.6, textWidth(levelText(percent, m_config.unit)) + 2 * 8.8);
    m_level->setDesignSize(QSizeF(w, 35.2));
    m_level->setAccessibleName(levelString() + QStringLiteral(", ") + m_config.resetLabel);
    applyEnabled();
    updateGeometry();
    adjustSize();
    m_pump->poke();
}

void ZoomControl::applyEnabled()
{
    for (auto [button, can] : {std::pair{m_out, m_config.canZoomOut}, std::pair{m_in, m_config.canZoomIn}}) {
        button->setEnabled(can);
        button->setAttribute(Qt::WA_TransparentForMouseEvents, !can);
        button->update();
    }
}

ZoomFitItem::ZoomFitItem(const QString& title, const QString& symbol, bool active, bool compact,
                         const std::optional<QString>& shortcut, TooltipSide tipSide, std::function<void()> action,
                         QWidget* parent)
    : GlassButton(active, [](const QRectF& r) { return Effects::capsule(r); }, false, parent)
{
    const QFont f = interFont(14.3, 500);
    const double w = compact ? 36 * 1.1 : QFontMetricsF(f).horizontalAdvance(title) + 14.3 * 1.2 + 6.6 + 2 * 11;
    setDesignSize(QSizeF(w, compact ? 32 * 1.1 : 35.2));
    setAccessibleName(title);
    setLabelPainter([=](QPainter& p, const QRectF& r) {
        if (compact) {
            Symbols::draw(p, r, symbol, Theme::glassInk(), 13.6 * 1.1);
            return;
        }
        const double iw = 14.3 * 1.2;
        Symbols::draw(p, QRectF(r.left() + 11, r.top(), iw, r.height()), symbol, Theme::glassInk(), 14.3);
        p.setFont(f);
        p.setPen(Theme::glassInk());
        p.drawText(QRectF(r.left() + 11 + iw + 6.6, r.top(), r.width(), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   title);
    });
    if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
    tooltip(this, title, shortcut, tipSide);
}

} // namespace corbelia
