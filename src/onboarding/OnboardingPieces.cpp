#include "onboarding/OnboardingPieces.h"

#include "interface/Accessibility.h"
#include "interface/DisplayTicker.h"
#include "interface/Fonts.h"
#include "interface/GlassField.h"
#include "interface/Motion.h"
#include "interface/SmallViews.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "library/NodeText.h"

#include <QEvent>
#include <QKeyEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace corbelia {

namespace {


// The lines of `text` laid out at `width`; the height they take.
double layOut(QTextLayout& layout, double width, double spacing, int maxLines, QList<QTextLine>* lines)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    int count = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1.0, width));
        if (count > 0) y += spacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (lines) lines->append(line);
        if (maxLines > 0 && ++count >= maxLines) break;
        if (maxLines == 0) ++count;
    }
    layout.endLayout();
    return y;
}

} // namespace

QColor mixColor(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

WrappedText::WrappedText(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment,
                         QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
    , m_color(color)
    , m_alignment(alignment)
{
    setAccessibleName(text);
    // Read as the words it draws, not as a place of the page.
    Accessibility::setTraits(this, {QAccessible::StaticText});
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WrappedText::readAsHeading()
{
    Accessibility::setTraits(this, {QAccessible::Heading});
}

void WrappedText::setText(const QString& text)
{
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void WrappedText::rollTo(const QString& text)
{
    if (text == m_text) return;
    if (!m_pump) {
        m_roll.setText(m_text);
        m_roll.settle();
        m_pump = new AnimationPump(this, [this] { return m_roll.running(); });
    }
    m_roll.setText(text);
    setText(text);
    m_pump->poke();
}

void WrappedText::setColor(const QColor& color)
{
    if (color == m_color) return;
    m_color = color;
    update();
}

void WrappedText::setLineSpacing(double spacing)
{
    m_lineSpacing = spacing;
    updateGeometry();
}

void WrappedText::setMaxLines(int lines)
{
    m_maxLines = lines;
    updateGeometry();
}

int WrappedText::heightForWidth(int width) const
{
    QTextLayout layout(m_text, m_font);
    return int(std::ceil(layOut(layout, width, m_lineSpacing, m_maxLines, nullptr)));
}

QSize WrappedText::sizeHint() const
{
    const int natural = int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(m_text))) + 1;
    return {natural, heightForWidth(natural)};
}

QSize WrappedText::minimumSizeHint() const
{
    return {0, heightForWidth(width() > 0 ? width() : sizeHint().width())};
}

void WrappedText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (m_roll.running())
        m_roll.paint(p, QRectF(rect()), m_color,
                     [this](QPainter& painter, const QString& text, const QRectF& box, const QColor& color) {
                         drawLines(painter, text, box, color);
                     });
    else
        drawLines(p, m_text, QRectF(rect()), m_color);
}

void WrappedText::drawLines(QPainter& p, const QString& text, const QRectF& box, const QColor& color) const
{
    QTextLayout layout(text, m_font);
    QList<QTextLine> lines;
    layOut(layout, box.width(), m_lineSpacing, m_maxLines, &lines);
    p.setPen(color);
    p.setFont(m_font);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QTextLine& line = lines[i];
        const bool last = i == lines.size() - 1;
        const bool cut = last && line.textStart() + line.textLength() < text.size();
        const double lineWidth = cut ? box.width() : line.naturalTextWidth();
        double x = box.x();
        if (m_alignment & Qt::AlignHCenter) x += (box.width() - lineWidth) / 2;
        else if (m_alignment & Qt::AlignRight) x += box.width() - lineWidth;
        if (cut) {
            // The last line kept ends in an ellipsis over what is left out.
            const QString rest = text.mid(line.textStart());
            const QString elided = QFontMetricsF(m_font).elidedText(rest, Qt::ElideRight, box.width());
            p.drawText(QPointF(x, box.y() + line.y() + line.ascent()), elided);
        } else {
            line.draw(&p, QPointF(x, box.y()));
        }
    }
}

void staggerIn(QWidget* block, int order)
{
    auto* effect = new QGraphicsOpacityEffect(block);
    effect->setOpacity(0);
    block->setGraphicsEffect(effect);
    auto* fade = new QVariantAnimation(block);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(int(std::lround(300 * slowMotion())));
    fade->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QGraphicsOpacityEffect> weak(effect);
    QObject::connect(fade, &QVariantAnimation::valueChanged, block, [weak](const QVariant& value) {
        if (weak) weak->setOpacity(value.toDouble());
    });
    // Once shown the block is an ordinary widget again: an effect left on
    // it would draw it through an offscreen picture for as long as it lives.
    QObject::connect(fade, &QVariantAnimation::finished, block, [block] { block->setGraphicsEffect(nullptr); });
    const int delay = int(std::lround((order * 0.1 + 0.1) * 1000 * slowMotion()));
    QTimer::singleShot(delay, fade, [fade] { fade->start(QAbstractAnimation::DeleteWhenStopped); });
}

ShowFade::ShowFade(QWidget* widget)
    : QObject(widget)
    , m_widget(widget)
    , m_effect(new QGraphicsOpacityEffect(widget))
{
    // Drawn through the effect only while it fades.
    m_effect->setEnabled(false);
    widget->setGraphicsEffect(m_effect);
    m_pump = new AnimationPump(widget, [this] {
        if (m_opacity.running()) {
            m_effect->setOpacity(m_opacity.value());
            return true;
        }
        if (m_effect->isEnabled()) settle();
        return false;
    });
}

void ShowFade::setShown(bool shown, bool animated)
{
    if (shown == m_shown && (fading() || m_widget->isHidden() != shown)) return;
    m_shown = shown;
    const double from = m_widget->isHidden() ? 0.0 : m_effect->isEnabled() ? m_effect->opacity() : 1.0;
    if (!animated) {
        m_opacity.jump(shown ? 1 : 0);
        settle();
        return;
    }
    m_widget->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    m_effect->setOpacity(from);
    m_effect->setEnabled(true);
    m_widget->show();
    m_opacity.jump(from);
    m_opacity.set(shown ? 1.0 : 0.0, Animation::timed(0.15, QEasingCurve::OutCubic));
    m_pump->poke();
}

void ShowFade::settle()
{
    m_effect->setEnabled(false);
    m_effect->setOpacity(1);
    m_widget->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_widget->setVisible(m_shown);
}

Avatar::Avatar(const QString& name, double size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_pump(new AnimationPump(this, [this] { return m_letter.running(); }))
{
    m_letter.setText(initial(name));
    m_letter.settle();
    setFixedSize(int(std::round(size)), int(std::round(size)));
    setAccessibleName(QString());
}

QString Avatar::initial(const QString& name)
{
    QString trimmed = name;
    while (!trimmed.isEmpty() && (trimmed.front() == u' ' || trimmed.front() == u'\t')) trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t')) trimmed.chop(1);
    if (trimmed.isEmpty()) return QStringLiteral("?");
    return firstCharacters(trimmed, 1).toUpper();
}

void Avatar::setName(const QString& name)
{
    const QString letter = initial(name);
    if (letter == m_letter.text()) return;
    m_letter.setText(letter);
    m_pump->poke();
    update();
}

void Avatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf1, 0xf1, 0xef));
    const QRectF box(0, 0, m_size, m_size);
    p.drawEllipse(box);
    // The letters roll through a band one line high across the middle.
    const QFont font = interFont(letterSize(m_size), 600);
    const double line = QFontMetricsF(font).height();
    const QRectF band(0, (m_size - line) / 2, m_size, line);
    m_letter.paint(p, band, Theme::inkSecondary(),
                   [&font](QPainter& painter, const QString& text, const QRectF& at, const QColor& color) {
                       painter.setFont(font);
                       painter.setPen(color);
                       painter.drawText(at, Qt::AlignCenter, text);
                   });
}

Progress::Progress(int at, QWidget* parent)
    : QWidget(parent)
    , m_at(at)
    , m_fill(fillWidth(at))
    , m_pump(new AnimationPump(this, [this] { return m_fill.running(); }))
{
    setFixedSize(56, 4);
    setAccessibleName(label(at));
    // A reader hears the step as a line of text, not as an empty pane.
    Accessibility::setTraits(this, {QAccessible::StaticText});
}

QString Progress::label(int at)
{
    return QStringLiteral("Step %1 of %2").arg(at + 1).arg(4);
}

void Progress::setAt(int at, double delay)
{
    if (at == m_at) return;
    m_at = at;
    setAccessibleName(label(at));
    m_fill.set(fillWidth(at), motionCurve(0.3, QEasingCurve::OutCubic), delay);
    m_pump->poke();
    update();
}

void Progress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(std::round(0.08 * 255))));
    p.drawRoundedRect(QRectF(0, 0, 56, 4), 2, 2);
    QColor fill = Theme::ink();
    fill.setAlphaF(0.75f);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, m_fill.value(), 4), 2, 2);
}

Field::Field(const QString& label, const QString& text, std::function<void(const QString&)> edited,
             std::function<void()> submit, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(text))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* caption = new WrappedText(label, interFont(13.75, 500), Theme::inkSecondary(), Qt::AlignLeft);
    caption->setContentsMargins(0, 0, 0, 0);
    // The field says its caption as its name: read beside it, it would be
    // heard twice.
    Accessibility::hide(caption);
    auto* captionRow = new QHBoxLayout;
    captionRow->setContentsMargins(15, 0, 0, 0);
    captionRow->addWidget(caption);
    column->addLayout(captionRow);
    m_edit->setAccessibleName(label);
    QPointer<QLineEdit> edit(m_edit);
    auto* chrome = new GlassField(m_edit, std::nullopt, 15.4, 15.4, [edit] {
        if (edit) edit->setFocus(Qt::MouseFocusReason);
    });
    column->addWidget(chrome);
    if (edited) connect(m_edit, &QLineEdit::textEdited, this, [edited = std::move(edited)](const QString& t) { edited(t); });
    if (submit) connect(m_edit, &QLineEdit::returnPressed, this, [submit = std::move(submit)] { submit(); });
}

void Field::setText(const QString& text)
{
    if (m_edit->text() != text) m_edit->setText(text);
}

void pressesAsClick(QAbstractButton* row, QAccessible::Role role, std::function<bool()> on)
{
    Accessibility::makePressable(row, role,
                                 [row] {
                                     if (!row->isEnabled()) return false;
                                     row->click();
                                     return true;
                                 },
                                 {.selected = nullptr, .checked = std::move(on)});
}

OptionRow::OptionRow(const QString& symbol, const QString& title, const QString& detail, bool on, bool compact,
                     std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_on(on)
    , m_compact(compact)
    , m_title(new WrappedText(title, interFont(15.4, 500), Theme::ink(), Qt::AlignLeft, this))
    , m_detail(new WrappedText(detail, interFont(13.75, 400), Theme::inkMuted(), Qt::AlignLeft, this))
    , m_tick(on ? 1 : 0)
    , m_pump(new AnimationPump(this, [this] { return m_tick.running(); }))
{
    m_detail->setMaxLines(2);
    setAccessibleName(title);
    setAccessibleDescription(detail);
    // One choice of its page's group: a radio button, read with its
    // checked state by its title and detail, which are not read again.
    Accessibility::hide(m_title);
    Accessibility::hide(m_detail);
    // Not auto-exclusive: the flow decides which row is chosen and sets each
    // from it, so every row whose check changes is heard once, with its new
    // state, only after the flow holds it.
    setCheckable(true);
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (action) connect(this, &QAbstractButton::clicked, this, std::move(action));
    pressesAsClick(this, QAccessible::RadioButton, [this] { return m_on; });
}

void OptionRow::keyPressEvent(QKeyEvent* event)
{
    // The arrows choose through the screen's own keys, as its key table
    // says; a radio button's own arrow moves would choose a second time.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: event->ignore(); return;
    default: QAbstractButton::keyPressEvent(event);
    }
}

void OptionRow::nextCheckState()
{
    // A click flips nothing itself: the flow chooses and sets the rows.
}

void OptionRow::setOn(bool on)
{
    if (on == m_on) return;
    m_on = on;
    setChecked(on);
    // A fixed 0.15 s, not slowed down with the rest.
    m_tick.set(on ? 1 : 0, Animation::timed(0.15, QEasingCurve::OutCubic));
    m_pump->poke();
    update();
}

int OptionRow::heightForWidth(int width) const
{
    const double textWidth = std::max(0.0, width - 32.0 - 28 - 14);
    const double text = m_title->heightForWidth(int(textWidth)) + 2 + m_detail->heightForWidth(int(textWidth));
    return int(std::ceil(std::max(m_compact ? 54.0 : 60.0, text + 16)));
}

QSize OptionRow::sizeHint() const
{
    return {400, heightForWidth(400)};
}

void OptionRow::resizeEvent(QResizeEvent*)
{
    place();
}

void OptionRow::place()
{
    const int textLeft = 16 + 28 + 14;
    const int textWidth = std::max(0, width() - textLeft - 16);
    const int titleHeight = m_title->heightForWidth(textWidth);
    const int detailHeight = m_detail->heightForWidth(textWidth);
    const int top = (height() - titleHeight - 2 - detailHeight) / 2;
    m_title->setGeometry(textLeft, top, textWidth, titleHeight);
    m_detail->setGeometry(textLeft, top + titleHeight + 2, textWidth, detailHeight);
}

void OptionRow::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void OptionRow::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void OptionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_tick.value();
    const auto mix = [t](const QColor& off, const QColor& on) { return mixColor(off, on, t); };
    const double borderWidth = 1 + 0.5 * t;
    const QRectF box = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QColor wash = Theme::accent();
    wash.setAlphaF(0.05f);
    // Over white, the 5 % wash of blue is the same as this opaque tint.
    const QColor washOnWhite = QColor::fromRgbF(1 - 0.05 * (1 - wash.redF()), 1 - 0.05 * (1 - wash.greenF()),
                                                1 - 0.05 * (1 - wash.blueF()));
    p.setBrush(mix(Qt::white, washOnWhite));
    p.setPen(QPen(mix(QColor(0, 0, 0, m_hover ? 51 : 26), Theme::accent()), borderWidth));
    p.drawRoundedRect(box, 10, 10);
    if (hasFocus()) {
        // The keyboard's row: ringed inside its border.
        QColor ring = Theme::accent();
        ring.setAlphaF(0.45f);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), 8, 8);
    }
    Symbols::draw(p, QRectF(16, 0, 28, height()), m_symbol, mix(Theme::inkSecondary(), Theme::accent()), 17);
}

Point::Point(const QString& symbol, QWidget* text, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(32, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(text, 1);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QFont Point::textFont()
{
    return interFont(15.4, 400);
}

void Point::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The symbol sits level with the first line of the sentence.
    const double line = QFontMetricsF(textFont()).height();
    Symbols::draw(p, QRectF(0, 0, 20, line), m_symbol, color(), 14);
}

} // namespace corbelia
