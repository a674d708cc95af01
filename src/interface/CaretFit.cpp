/*
 * Draws a caret of its own over text views and tints the caret and selection of line edits. For
 * text views, follow attaches a CaretFollower whose signals and events all lead to fit, which
 * works everything out from the view's present state. For line edits, the filter set up by install
 * sends window activations through watch to fitFieldEditor, and left presses to
 * endEditingOnOutsideClick. Reactions to raw events and focus changes are mostly put off by a zero
 * timer, so that Qt finishes its own handling first, and they check the focus again when they run.
 */
#include "interface/CaretFit.h"

#include "interface/FieldAreaMarker.h"
#include "interface/TextViewParts.h"
#include "interface/Theme.h"
#include "interface/WindowServices.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <cmath>
#include <tuple>

namespace corbelia {

namespace {

QWidget* overlayParent(QWidget* textView)
{
    TextViewParts parts(textView);
    return parts.valid() ? parts.viewport() : textView;
}

// How long the caret must rest, in milliseconds, before it blinks again.
constexpr int kSettleMs = 500;

} // namespace

CaretFit::Caret::Caret(QWidget* parent)
    : QWidget(parent)
    , m_settle(new QTimer(this))
    , m_blink(new QTimer(this))
{
    // Clicks on the caret pass through to the viewport, so they still place the text cursor.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMs);
    connect(m_settle, &QTimer::timeout, this, [this] { setDisplayMode(DisplayMode::automatic); });
    connect(m_blink, &QTimer::timeout, this, [this] {
        m_blinkOn = !m_blinkOn;
        update();
    });
}

// Each change of mode starts with the bar lit. The flash time covers a whole on and off cycle, so
// 1000 ms toggles the bar every 500. With a flash time of 0 or less the timer stays off and the
// automatic caret is simply steady.
void CaretFit::Caret::setDisplayMode(DisplayMode mode)
{
    if (mode == m_mode) return;
    m_mode = mode;
    m_blinkOn = true;
    const int flash = QApplication::cursorFlashTime();
    if (mode == DisplayMode::automatic && flash > 0) m_blink->start(flash / 2);
    else m_blink->stop();
    update();
}

bool CaretFit::Caret::lit() const
{
    if (isHidden() || m_mode == DisplayMode::hidden) return false;
    return m_mode == DisplayMode::visible || m_blinkOn;
}

void CaretFit::Caret::setColor(const QColor& color)
{
    m_color = color;
    update();
}

// Widget geometry is in whole pixels, so the box grows outwards around the 2 wide bar centred on
// `x`. With x 10.5, y 4 and height 17 the bar spans 9.5 to 11.5 and the box covers columns 9 to 11
// and rows 4 to 20. The -1 is there because QRect's two-point form includes its last pixel.
void CaretFit::Caret::setFrame(const QRectF& frame)
{
    m_frame = frame;
    const double half = barWidth / 2;
    const QRect box(QPoint(int(std::floor(frame.x() - half)), int(std::floor(frame.y()))),
                    QPoint(int(std::ceil(frame.x() + half)) - 1, int(std::ceil(frame.bottom())) - 1));
    setGeometry(box);
}

void CaretFit::Caret::paintEvent(QPaintEvent*)
{
    if (!lit()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame is in the viewport's coordinates and the painter in the caret's own. In the
    // example above the bar is drawn from 0.5 to 2.5.
    const QPointF at = m_frame.topLeft() - QPointF(pos());
    p.fillRect(QRectF(at.x() - barWidth / 2, at.y(), barWidth, m_frame.height()), m_color);
}

// One set shared by all text views. Its functions start out empty, so fit tests each one before
// calling it.
CaretFit::PageHooks& CaretFit::pageHooks()
{
    static PageHooks hooks;
    return hooks;
}

// Caret has no Q_OBJECT macro, so it is found by dynamic_cast. The viewport's child list is the
// only record of it.
CaretFit::Caret* CaretFit::caret(const QWidget* textView)
{
    TextViewParts parts(textView);
    if (!parts.valid()) return nullptr;
    for (QObject* child : parts.viewport()->children())
        if (auto* c = dynamic_cast<Caret*>(child)) return c;
    return nullptr;
}

std::optional<QRectF> CaretFit::caretRect(const QWidget* textView)
{
    TextViewParts parts(textView);
    if (!parts.valid()) return std::nullopt;
    QTextCursor c = parts.cursor();
    // The count includes the closing paragraph separator: "hello" counts 6 and its last position
    // is 5. The clamp moves only this copy of the cursor, not the view's.
    const int length = parts.document()->characterCount() - 1;
    c.setPosition(std::min(std::max(length, 0), c.position()));
    const QRectF line = parts.cursorRect(c);
    // A line this flat cannot hold a caret; fit hides the caret when it gets none.
    if (line.height() <= 2) return std::nullopt;
    return line;
}

QRectF CaretFit::caretFrame(const QRectF& line, double ascender, double descender, bool replaced)
{
    const double h = std::min(line.height(), std::ceil(ascender - descender));
    double y = replaced ? line.top() : line.center().y() - h / 2;
    y = std::round(y);
    return {line.left(), y, 0, h};
}

void CaretFit::fit(QWidget* textView)
{
    TextViewParts parts(textView);
    if (!parts.valid()) return;
    // The view's own cursor gives way to the fitted one.
    if (parts.cursorWidth() != 0) parts.setCursorWidth(0);
    Caret* existing = caret(textView);

    const QWidget* window = textView->window();
    const QTextCursor cursor = parts.cursor();
    const PageHooks& hooks = pageHooks();
    const bool page = hooks.isPageTextView && hooks.isPageTextView(textView);
    std::optional<QRectF> line;
    // A window remembers its focus widget while inactive, so the active test is needed as well.
    // The assignment to `line` comes last, so `line` has a value whenever `due` is true.
    const bool due = (window->isActiveWindow() || WindowServices::keyWindowOverride()) &&
                     window->focusWidget() == textView &&
                     !(page && hooks.blockBeginsParagraph && hooks.blockBeginsParagraph(textView, cursor.position())) &&
                     !cursor.hasSelection() && !parts.readOnly() && (line = caretRect(textView));
    if (!due) {
        if (existing) {
            // Stopped first, or a pending timeout would put the hidden caret back into its
            // blinking mode.
            existing->settle()->stop();
            existing->setDisplayMode(Caret::DisplayMode::hidden);
            if (!existing->isHidden()) existing->hide();
        }
        return;
    }
    Caret* c = existing;
    if (!c) {
        c = new Caret(parts.viewport());
        c->setDisplayMode(Caret::DisplayMode::hidden);
        c->hide();
    }

    // Attributes the typing format leaves unset come from the document's default font.
    QFont font = parts.typing().font().resolve(parts.document()->defaultFont());
    bool replaced = false;
    if (page && QFontInfo(font).pointSizeF() < 4 && hooks.paragraphFont) {
        font = hooks.paragraphFont(textView);
        replaced = true;
    }
    const QFontMetricsF metrics(font, textView);
    const QRectF frame = caretFrame(*line, metrics.ascent(), -metrics.descent(), replaced);
    // Taken before setFrame and show, since either would erase the difference. A new caret is
    // still hidden here, so it counts as moved and starts solid.
    const bool moved = c->frame() != frame || c->isHidden();
    if (c->frame() != frame) c->setFrame(frame);
    const QColor color = textView->palette().color(QPalette::Text);
    if (c->color() != color) c->setColor(color);
    if (c->isHidden()) c->show();
    raiseIndicators(c, textView);
    if (moved) {
        // Solid while it moves; back to blinking once it has rested.
        c->setDisplayMode(Caret::DisplayMode::visible);
        // Starting a running timer begins its wait again, so blinking resumes half a second after
        // the last move.
        c->settle()->start();
    } else if (c->displayMode() == Caret::DisplayMode::hidden) {
        c->setDisplayMode(Caret::DisplayMode::automatic);
    }
}

namespace {

// A child of its text view, so it goes when the view goes. The view must be a QTextEdit or a
// QPlainTextEdit, which follow checks beforehand.
class CaretFollower : public QObject {
public:
    explicit CaretFollower(QWidget* textView)
        : QObject(textView)
        , m_view(textView)
    {
        TextViewParts parts(textView);
        const auto fit = [this] { CaretFit::fit(m_view); };
        if (parts.rich) {
            connect(parts.rich, &QTextEdit::cursorPositionChanged, this, fit);
            connect(parts.rich, &QTextEdit::selectionChanged, this, fit);
            connect(parts.rich, &QTextEdit::textChanged, this, fit);
        } else {
            connect(parts.plain, &QPlainTextEdit::cursorPositionChanged, this, fit);
            connect(parts.plain, &QPlainTextEdit::selectionChanged, this, fit);
            connect(parts.plain, &QPlainTextEdit::textChanged, this, fit);
        }
        auto* area = static_cast<QAbstractScrollArea*>(textView);
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, fit);
        connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, fit);
        textView->installEventFilter(this);
        parts.viewport()->installEventFilter(this);
    }

protected:
    // A filter runs before the watched object handles the event, so the view's state is still the
    // old one here. Returning false lets the event go on.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Resize:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::ReadOnlyChange:
            // After the view has handled it (layout, focus state).
            QTimer::singleShot(0, this, [this] { CaretFit::fit(m_view); });
            break;
        default: break;
        }
        return false;
    }

private:
    QWidget* m_view;
};

} // namespace

// Each call adds another follower, so call it once for a view.
void CaretFit::follow(QWidget* textView)
{
    if (!TextViewParts(textView).valid()) return;
    new CaretFollower(textView);
    fit(textView);
}

// Later children are stacked higher, so only siblings after the overlay matter. Overlays and
// hidden widgets above it are passed over; one visible content widget is enough to raise it.
// Raising reorders the list being walked, hence the return straight after.
void CaretFit::raiseIndicators(QWidget* overlay, QWidget* textView)
{
    QWidget* container = overlayParent(textView);
    if (overlay->parentWidget() != container) {
        overlay->setParent(container);
        // setParent hides a widget, so it has to be shown again; it also lands last among the
        // children and needs no raising.
        overlay->show();
        return;
    }
    const QObjectList& kids = container->children();
    const qsizetype at = kids.indexOf(overlay);
    for (qsizetype i = at + 1; i < kids.size(); ++i) {
        auto* w = qobject_cast<QWidget*>(kids[i]);
        if (!w || dynamic_cast<TextOverlay*>(w) || w->isHidden()) continue;
        overlay->raise();
        return;
    }
}

// Walks from the top of the stack down, so the first hit is the topmost. The caret is passed over,
// or it would mask an overlay beneath it.
QWidget* CaretFit::topOverlay(const QPointF& point, const QWidget* textView)
{
    QWidget* container = overlayParent(const_cast<QWidget*>(textView));
    const QObjectList& kids = container->children();
    for (qsizetype i = kids.size() - 1; i >= 0; --i) {
        auto* w = qobject_cast<QWidget*>(kids[i]);
        if (!w || !dynamic_cast<TextOverlay*>(w) || dynamic_cast<Caret*>(w) || w->isHidden()) continue;
        if (QRectF(w->geometry()).contains(point)) return w;
    }
    return nullptr;
}

namespace {

// Keyed by window address. An entry means the window's focus is already watched, and it is removed
// when the window is destroyed.
QHash<const QWidget*, QMetaObject::Connection>& watchTable()
{
    static QHash<const QWidget*, QMetaObject::Connection> table;
    return table;
}

QLineEdit* editedField(const QWidget* window)
{
    auto* field = qobject_cast<QLineEdit*>(window ? window->focusWidget() : nullptr);
    return field && !field->isReadOnly() ? field : nullptr;
}

// The application-wide watch of windows becoming active and of left
// presses. It never swallows an event.
class Watch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        // Child widgets receive WindowActivate as well; only the window itself counts.
        if (event->type() == QEvent::WindowActivate && widget->isWindow()) CaretFit::noticeTextView(widget);
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A press travels up the parents one widget at a time; act once.
            const auto key = std::make_tuple(mouse->timestamp(), mouse->globalPosition(), mouse->button());
            if (mouse->button() == Qt::LeftButton && key != m_last) {
                m_last = key;
                QWidget* window = widget->window();
                CaretFit::endEditingOnOutsideClick(window, window->mapFromGlobal(mouse->globalPosition()));
            }
        }
        return false;
    }

private:
    // No button matches this start value, so the first left press is always acted on.
    std::tuple<quint64, QPointF, Qt::MouseButton> m_last{0, QPointF(-1e9, -1e9), Qt::NoButton};
};

} // namespace

// The static makes further calls do nothing. The application object must exist first, as it owns
// the watch.
void CaretFit::install()
{
    static Watch* watch = [] {
        auto* w = new Watch(qApp);
        qApp->installEventFilter(w);
        return w;
    }();
    (void)watch;
}

void CaretFit::noticeTextView(QWidget* window)
{
    if (window && window->isWindow()) watch(window);
}

const QHash<const QWidget*, QMetaObject::Connection>& CaretFit::watches()
{
    return watchTable();
}

void CaretFit::watch(QWidget* window)
{
    auto& table = watchTable();
    if (table.contains(window)) return;
    QPointer<QWidget> guard(window);
    // `now` is null when the focus leaves the application. The window is the connection's context,
    // so the connection ends with it.
    table.insert(window, QObject::connect(qApp, &QApplication::focusChanged, window, [guard](QWidget*, QWidget* now) {
                     if (guard && now && now->window() == guard) fitFieldEditor(guard);
                 }));
    // A new window may later take a gone window's address.
    QObject::connect(window, &QObject::destroyed, qApp, [window] { watchTable().remove(window); });
    // A field that had the focus before the watch began gets its tint now.
    fitFieldEditor(window);
}

void CaretFit::fitFieldEditor(QWidget* window)
{
    QLineEdit* field = editedField(window);
    if (!field) return;
    QPointer<QLineEdit> f(field);
    QPointer<QWidget> w(window);
    QTimer::singleShot(0, field, [f, w] {
        if (f && w) tintFieldEditor(f, w);
    });
}

void CaretFit::tintFieldEditor(QLineEdit* field, QWidget* window)
{
    if (!field || !window || window->focusWidget() != field) return;
    QPalette palette = field->palette();
    QColor text = palette.color(QPalette::Text);
    // The line edit draws its caret in its text colour.
    text.setAlphaF(1);
    palette.setColor(QPalette::Text, text);
    const QColor rgb = text.toRgb();
    const double luminance = 0.299 * rgb.redF() + 0.587 * rgb.greenF() + 0.114 * rgb.blueF();
    // White text has a luminance of 1 and gets the pale wash, as does yellow at 0.886. Pure green
    // reaches only 0.587 and takes the accent wash.
    if (luminance > 0.6) {
        palette.setColor(QPalette::Highlight, QColor::fromRgbF(1, 1, 1, 0.3f));
        palette.setColor(QPalette::HighlightedText, Qt::white);
    } else {
        palette.setColor(QPalette::Highlight, Theme::accentWash());
        // Only the background changes: the selected text keeps its colour.
        palette.setColor(QPalette::HighlightedText, text);
    }
    // Setting a palette sends a change event, so an equal one is not set again.
    if (palette != field->palette()) field->setPalette(palette);
}

// `point` is in the window's coordinates. A press in a marked area that also holds the field's
// centre keeps the edit going, and so does one within 2 of the field's frame: for a left edge at
// 10, a press at 8.5 counts as inside and one at 7 as outside.
void CaretFit::endEditingOnOutsideClick(QWidget* window, const QPointF& point)
{
    QLineEdit* field = editedField(window);
    if (!field) return;
    const QRectF frame = WindowServices::windowFrame(field);
    for (const QRectF& marker : FieldAreaMarker::frames(window))
        if (marker.contains(point) && marker.contains(frame.center())) return;
    if (frame.adjusted(-2, -2, 2, 2).contains(point)) return;
    QPointer<QWidget> w(window);
    QPointer<QLineEdit> f(field);
    // The press has not been delivered yet. If it moves the focus itself, endEditing finds the
    // field without it and does nothing.
    QTimer::singleShot(0, qApp, [w, f] {
        if (w && f) endEditing(w, f);
    });
}

void CaretFit::endEditing(QWidget* window, QLineEdit* field)
{
    // Losing the focus ends the edit and commits it.
    if (window->focusWidget() == field) field->clearFocus();
}

} // namespace corbelia
