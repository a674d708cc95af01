#include "pages/screen/PageTitleField.h"

#include "interface/Fonts.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace corbelia {

namespace {

const QColor titleInk(28, 28, 30);
const QColor placeholderGrey(110, 110, 115);
const QString untitledName = QStringLiteral("Corbelia");
// The room the line edit leaves between its contents' edges and its text.
constexpr int lineMargin = 2;

// The line spacing of every title, whatever its font: the same rhythm for
// standard, serif and mono pages.
double titleSpacing()
{
    static const double spacing = 43.01 - inkHeight(interFont(37.4, 400));
    return spacing;
}

QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(text.at(from))) ++from;
    while (to > from && blank(text.at(to - 1))) --to;
    return text.mid(from, to - from);
}

} // namespace

PageTitleField::PageTitleField(QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("PageTitleField"));
    setFrame(false);
    // The grey name an untitled page shows is drawn here, not set as the
    // line edit's placeholder: assistive technologies would read that as
    // the field's description, on every page, titled or not.
    setAccessibleName(QStringLiteral("Page title"));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString flat = flattened(text);
        if (flat == text) return;
        const int at = cursorPosition();
        setText(flat);
        setCursorPosition(std::min(at, int(flat.size())));
    });
    restyle();
}

QFont PageTitleField::titleFont(PageSettings::Font font)
{
    QFont f;
    switch (font) {
    case PageSettings::Font::standard:
        f = interFont(37.4, 700);
        break;
    case PageSettings::Font::serif:
        f = QFont(displaySerifFamily());
        f.setPointSizeF(fontPoints(37.4));
        f.setWeight(QFont::Bold);
        break;
    case PageSettings::Font::mono:
        f = monoFont(true, false, 37.4);
        break;
    }
    f.setLetterSpacing(QFont::AbsoluteSpacing, titleTracking(font));
    return f;
}

double PageTitleField::titleTracking(PageSettings::Font font)
{
    switch (font) {
    case PageSettings::Font::standard: return -0.935;
    case PageSettings::Font::serif: return -0.374;
    case PageSettings::Font::mono: return -0.748;
    }
    return 0;
}

QString PageTitleField::flattened(const QString& title)
{
    if (!title.contains(u'\n') && !title.contains(u'\r')) return title;
    QString flat = title;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    flat.replace(u'\n', u' ');
    flat.replace(u'\r', u' ');
    return flat;
}

std::pair<QString, QString> PageTitleField::split(const QString& title, int at)
{
    const int point = std::clamp(at, 0, int(title.size()));
    const QString carry = trimmedSpacesAndTabs(title.mid(point));
    if (carry.isEmpty()) return {title, QString()};
    return {trimmedSpacesAndTabs(title.left(point)), carry};
}

void PageTitleField::setPageFont(PageSettings::Font font)
{
    if (m_font == font) return;
    m_font = font;
    restyle();
}

void PageTitleField::setLocked(bool locked)
{
    if (m_locked == locked) return;
    m_locked = locked;
    setReadOnly(locked);
    restyle();
}

double PageTitleField::fieldHeight() const
{
    return QFontMetricsF(font()).height() + titleSpacing();
}

void PageTitleField::restyle()
{
    setFont(titleFont(m_font));
    const int half = int(std::lround(titleSpacing() / 2));
    setTextMargins(0, half, 0, half);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, titleInk);
    p.setColor(QPalette::PlaceholderText, placeholderGrey);
    setPalette(p);
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    setFixedHeight(int(std::ceil(fieldHeight())));
    update();
}

void PageTitleField::keyPressEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_locked && onReturn) onReturn();
        return;
    case Qt::Key_Down:
        // One line: the caret is always on the last one.
        if (plain && !hasSelectedText() && onEnterText) {
            onEnterText();
            return;
        }
        break;
    case Qt::Key_Right:
        if (plain && !hasSelectedText() && cursorPosition() >= text().size() && onEnterText) {
            onEnterText();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (onEscape) onEscape();
        return;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

bool PageTitleField::event(QEvent* event)
{
    // Tab always moves into the text, never to the next widget.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab &&
        !(static_cast<QKeyEvent*>(event)->modifiers() & Qt::ShiftModifier)) {
        if (onEnterText) onEnterText();
        return true;
    }
    return QLineEdit::event(event);
}

void PageTitleField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (onFocusOut) onFocusOut();
}

void PageTitleField::inputMethodEvent(QInputMethodEvent* event)
{
    // While a composition stands in the field the grey name gives way to it.
    m_composing = !event->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(event);
}

void PageTitleField::paintEvent(QPaintEvent* event)
{
    if (m_locked && text().isEmpty()) {
        // A locked page with no title still shows the placeholder name.
        QPainter p(this);
        p.setFont(font());
        p.setPen(placeholderGrey);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, untitledName);
        return;
    }
    QLineEdit::paintEvent(event);
    if (text().isEmpty() && !m_composing) paintUntitledName();
}

void PageTitleField::paintUntitledName()
{
    // Where the line edit would draw a placeholder of its own: its contents
    // less the text margins, the line centred in them.
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents =
        style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    const QFontMetrics metrics = fontMetrics();
    const int height = std::max(metrics.boundingRect(untitledName).height(), metrics.height());
    const QRect line(contents.x() + lineMargin, contents.y() + (contents.height() - height + 1) / 2,
                     contents.width() - 2 * lineMargin, height);
    QPainter p(this);
    p.setClipRect(contents);
    p.setPen(palette().placeholderText().color());
    p.drawText(line, QStyle::visualAlignment(Qt::LeftToRight, alignment()),
               metrics.elidedText(untitledName, Qt::ElideRight, line.width()));
}

} // namespace corbelia
