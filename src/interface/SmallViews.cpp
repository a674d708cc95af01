/*
 * Draws text and symbols that animate from an old value to a new one, and gives widgets a
 * pointing-hand cursor. Each face keeps both values with a progress t for each, where 0 is in
 * place and 1 is away. Setting a different value restarts both, and painting derives alpha,
 * movement and blur from them. The two widgets wrap a face and poke a pump after a change; an
 * owner that paints a face itself has to keep repainting while the face reports that it is
 * running.
 */
#include "interface/SmallViews.h"

#include "interface/DisplayTicker.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Symbols.h"

#include <QEvent>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>

namespace corbelia {

namespace {

// A child of its widget, so it is deleted with it and can be found again among its children.
class HandCursorFilter : public QObject {
public:
    HandCursorFilter(QWidget* w, bool on)
        : QObject(w)
        , m_on(on)
    {
        w->installEventFilter(this);
        apply(w);
    }
    void setOn(QWidget* w, bool on)
    {
        m_on = on;
        apply(w);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::EnabledChange) apply(static_cast<QWidget*>(o));
        // False lets the event go on to the widget.
        return false;
    }

private:
    void apply(QWidget* w)
    {
        if (m_on && w->isEnabled()) w->setCursor(Qt::PointingHandCursor);
        else w->unsetCursor();
    }
    bool m_on;
};

} // namespace

void handCursor(QWidget* widget, bool on)
{
    // One filter per widget: a later call switches the existing one. The filter class has no
    // Q_OBJECT, so it is found with dynamic_cast rather than qobject_cast.
    for (QObject* child : widget->children())
        if (auto* f = dynamic_cast<HandCursorFilter*>(child)) {
            f->setOn(widget, on);
            return;
        }
    new HandCursorFilter(widget, on);
}

std::optional<int> headingLevel(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^heading\\.([0-9]+)$"));
    const QRegularExpressionMatch m = re.match(name);
    if (!m.hasMatch()) return std::nullopt;
    // "heading.2" gives 2; a run of digits too long for an int fails to convert and counts as no
    // heading.
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

void drawSymbolOrMark(QPainter& painter, const QRectF& box, const QString& name, const QColor& color, double size)
{
    // The mark has a font size of its own, so `size` matters for symbols only.
    if (const std::optional<int> level = headingLevel(name)) {
        painter.save();
        QFont f = systemFont(13.2, AppKitWeight::semibold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
        painter.setFont(f);
        painter.setPen(color);
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("H") + QString::number(*level));
        painter.restore();
        return;
    }
    Symbols::draw(painter, box, name, color, size);
}

// SwapTextFace ---------------------------------------------------------------

void SwapTextFace::setText(const QString& text)
{
    if (text == m_text) return;
    // A change in the middle of a roll drops the earlier old text; the text that was arriving
    // becomes the old one and leaves from its full place.
    m_old = m_text;
    m_text = text;
    const double f = slowMotion();
    m_in.jump(1);
    m_in.set(0, Animation::spring(0.3 * f));
    m_out.jump(0);
    m_out.set(1, Animation::spring(0.2 * f));
}

void SwapTextFace::paint(QPainter& painter, const QRectF& line, const QFont& font, const QColor& color) const
{
    paint(painter, line, color, [&font](QPainter& p, const QString& text, const QRectF& at, const QColor& c) {
        p.setFont(font);
        p.setPen(c);
        p.drawText(at, Qt::AlignLeft | Qt::AlignVCenter, text);
    });
}

void SwapTextFace::paint(QPainter& painter, const QRectF& band, const QColor& color, const DrawText& drawText) const
{
    painter.save();
    // Clipped just outside its own band, never sideways.
    painter.setClipRect(band.adjusted(-2000, -4, 2000, 4), Qt::IntersectClip);
    const bool reduce = reduceMotion();
    auto draw = [&](const QString& text, double t, bool up) {
        if (text.isEmpty() || t >= 1) return;
        QColor c = color;
        c.setAlphaF(float(color.alphaF() * (1 - t)));
        // With a band 20 high, an old text at t = 0.25 sits 5 above its place with three quarters
        // of its alpha, and a new text at t = 0.75 sits 15 below with a quarter.
        const double dy = reduce ? 0 : (up ? -1 : 1) * t * band.height();
        const QRectF at = band.translated(0, dy);
        Effects::drawBlurred(painter, at, reduce ? 0 : 1.5 * t, [&](QPainter& p) { drawText(p, text, at, c); });
    };
    draw(m_old, m_out.value(), true);
    draw(m_text, m_in.value(), false);
    painter.restore();
}

void SwapIconFace::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol) return;
    m_old = m_symbol;
    m_symbol = symbol;
    const Animation a = Animation::spring(0.3 * slowMotion());
    m_in.jump(1);
    m_in.set(0, a);
    m_out.jump(0);
    m_out.set(1, a);
}

void SwapIconFace::paint(QPainter& painter, const QRectF& box, const QColor& color, double size) const
{
    paint(painter, box,
          [&color, size](QPainter& p, const QString& name, const QRectF& at) { drawSymbolOrMark(p, at, name, color, size); });
}

void SwapIconFace::paint(QPainter& painter, const QRectF& box, const DrawSymbol& drawSymbol) const
{
    const bool reduce = reduceMotion();
    auto draw = [&](const QString& name, double t) {
        // At rest the old symbol has t = 1, so only the current one is drawn.
        if (name.isEmpty() || t >= 1) return;
        painter.save();
        painter.setOpacity(painter.opacity() * (1 - t));
        if (!reduce) {
            // The scale runs from 1 in place to 0.25 away; at t = 0.5 it is 0.625, with half the
            // opacity and a blur of 2.
            const double s = 1 - 0.75 * t;
            painter.translate(box.center());
            painter.scale(s, s);
            painter.translate(-box.center());
        }
        Effects::drawBlurred(painter, box, reduce ? 0 : 4 * t, [&](QPainter& p) { drawSymbol(p, name, box); });
        painter.restore();
    };
    draw(m_old, m_out.value());
    draw(m_symbol, m_in.value());
}

// Widgets ----------------------------------------------------------------------

SwapText::SwapText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_font(font)
    , m_color(color)
{
    m_face.setText(text);
    // Setting the first text starts a roll; settling ends it, so the widget first appears at rest.
    m_face.settle();
    m_pump = new AnimationPump(this, [this] { return m_face.running(); });
}

void SwapText::setText(const QString& text)
{
    m_face.setText(text);
    // The size hint follows the new text, so the layout has to ask again; the old text rolls out
    // in the new geometry.
    updateGeometry();
    m_pump->poke();
}

QSize SwapText::sizeHint() const
{
    const QFontMetricsF m(m_font);
    // Rounded up so a fractional width is not cut: 40.2 asks for 41.
    return QSize(int(std::ceil(m.horizontalAdvance(m_face.text()))), int(std::ceil(m.height())));
}

void SwapText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_face.paint(p, QRectF(rect()), m_font, m_color);
}

SwapIcon::SwapIcon(const QString& symbol, const QColor& color, double size, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_size(size)
{
    m_face.setSymbol(symbol);
    m_face.settle();
    m_pump = new AnimationPump(this, [this] { return m_face.running(); });
}

void SwapIcon::setSymbol(const QString& symbol)
{
    m_face.setSymbol(symbol);
    m_pump->poke();
}

QSize SwapIcon::sizeHint() const
{
    // Fixed, whatever size the symbol is drawn at.
    return QSize(22, 22);
}

void SwapIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_face.paint(p, QRectF(rect()), m_color, m_size);
}

} // namespace corbelia
