/*
 * Builds and updates the page and zoom controls of a PDF. Buttons and the page field call into
 * PDFState, and its change signals lead back to sync(), which rewrites the controls from the state
 * and ends in arrange(). The page field is the exception: while it has focus it keeps the typed
 * draft, which filterDraft() trims at each edit and submit() reads on Return. Whether the two
 * groups stand side by side or stacked depends on the width last given, and sizeHint() must agree
 * with arrange() on that.
 */
#include "viewers/pdf/PDFControls.h"

#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/TabularLabel.h"
#include "interface/ZoomControl.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/PDFState.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>
#include <cmath>
#include <utility>

namespace corbelia {

namespace {

// The page field: shows the current page until focused, then the draft,
// which keeps only what filterDraft lets through.
class PageField : public QLineEdit {
public:
    // focusChanged is called without a test at each focus change, so it must not be empty.
    PageField(std::function<void(bool)> focusChanged, QWidget* parent)
        : QLineEdit(parent)
        , m_focusChanged(std::move(focusChanged))
    {
        m_blink.callOnTimeout(this, [this] {
            m_caretShown = !m_caretShown;
            update();
        });
        // Any edit or caret move shows the caret steadily again, as a text
        // field does while it is typed in.
        connect(this, &QLineEdit::cursorPositionChanged, this, &PageField::restartBlink);
        connect(this, &QLineEdit::textChanged, this, &PageField::restartBlink);
        connect(this, &QLineEdit::selectionChanged, this, &PageField::restartBlink);
        // A new system flash time takes effect at once, even while the field has focus.
        connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this, &PageField::restartBlink);
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QLineEdit::focusInEvent(event);
        m_focusChanged(true);
        restartBlink();
        // Waits for the event loop: when a click gives the focus, its press comes right after this
        // event and would set the caret, undoing a selection made here.
        QTimer::singleShot(0, this, [this] { selectAll(); });
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        m_focusChanged(false);
        m_blink.stop();
    }
    // The line edit places a click by its own proportional layout, which is
    // not the one drawn; a click goes to the gap between drawn digits
    // nearest to it.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return QLineEdit::mousePressEvent(event);
        const int position = positionAt(event->position().x());
        if (event->modifiers() & Qt::ShiftModifier) {
            // Shift-click keeps the end of the selection that is away from the caret. With 1 to 3
            // selected and the caret at 3, the anchor is 1, and a click at 0 selects 0 to 1
            // through a length of -1.
            const int anchor = hasSelectedText()
                                   ? (cursorPosition() == selectionStart() ? selectionEnd() : selectionStart())
                                   : cursorPosition();
            m_anchor = anchor;
            setSelection(anchor, position - anchor);
        } else {
            m_anchor = position;
            setCursorPosition(position);
        }
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton)) return QLineEdit::mouseMoveEvent(event);
        const int position = positionAt(event->position().x());
        // Back at the anchor there is nothing to select; setting the caret clears the selection.
        if (position == m_anchor)
            setCursorPosition(position);
        else
            setSelection(m_anchor, position - m_anchor);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base class was not told of the left press, so it is not told of its release either.
        if (event->button() != Qt::LeftButton) return QLineEdit::mouseReleaseEvent(event);
        event->accept();
    }
    // The line edit of this Qt cannot switch to tabular digits, so the field
    // draws its number itself, each digit in a cell of the widest one, with
    // the selection and the caret at the same places, so that the number
    // keeps its width as pages turn.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const Drawn d = drawn();
        const double h = QFontMetricsF(font()).height();
        const double top = d.box.center().y() - h / 2;
        // The highlight is filled before the digits are drawn, or it would cover them.
        if (hasSelectedText())
            painter.fillRect(QRectF(QPointF(d.x(selectionStart()), top), QPointF(d.x(selectionEnd()), top + h)),
                             palette().color(QPalette::Highlight));
        painter.setPen(palette().color(QPalette::Text));
        if (d.l.line.isValid()) d.l.layout->draw(&painter, QPointF(d.left, top));
        // No caret shows beside a selection. After the last digit its place is the right edge of
        // the box, so it is held back by 1 to stay inside.
        if (hasFocus() && !hasSelectedText() && m_caretShown)
            painter.fillRect(QRectF(std::min(d.x(cursorPosition()), d.box.right() - 1), top, 1, h),
                             palette().color(QPalette::Text));
    }

private:
    // The number as paintEvent lays it out, right-aligned in the box.
    struct Drawn {
        QRectF box;
        TabularLine l;
        double left;
        // Without a valid line, every position falls on the right edge of the box.
        double x(int position) const { return l.line.isValid() ? left + l.line.cursorToX(position) : box.right(); }
    };
    Drawn drawn() const
    {
        Drawn d{QRectF(contentsRect()).marginsRemoved(QMarginsF(textMargins())), tabularLine(text(), font()), 0};
        // Set last because it needs the width of the line just laid out.
        d.left = d.box.right() - d.l.width();
        return d;
    }
    // Compares the distance to each gap, from before the first digit to after the last. With gaps
    // at 10, 20 and 30, x = 24 gives position 1, and the tie at 25 also stays at 1. An empty text
    // gives 0.
    int positionAt(double x) const
    {
        const Drawn d = drawn();
        int nearest = 0;
        for (int position = 1; position <= text().size(); ++position)
            if (std::abs(d.x(position) - x) < std::abs(d.x(nearest) - x)) nearest = position;
        return nearest;
    }
    // Half the platform's flash time on, half off; a flash time of 0 keeps
    // the caret steady.
    void restartBlink()
    {
        m_caretShown = true;
        // A flash time of 1060 ms gives 530 ms shown and 530 ms hidden. Starting a running timer
        // begins its count anew, so steady typing keeps the caret visible.
        const int half = QGuiApplication::styleHints()->cursorFlashTime() / 2;
        if (half > 0 && hasFocus())
            m_blink.start(half);
        else
            m_blink.stop();
        update();
    }

    std::function<void(bool)> m_focusChanged;
    QTimer m_blink;
    bool m_caretShown = true;
    // Where the last left press fixed the selection's start; a drag selects from here to the
    // pointer.
    int m_anchor = 0;
};

// The row of the field and the count: a light capsule stands behind it
// while the page number is being typed.
class TypingCapsule : public QWidget {
public:
    void setTyping(bool typing)
    {
        if (typing == m_typing) return;
        m_typing = typing;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_typing) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 56));
        const QRectF box(rect());
        // A radius of half the height rounds the ends into half circles.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }

private:
    bool m_typing = false;
};

} // namespace

// The number of digits the largest page number takes: 128 gives 3, while 0 and negative counts
// give 1.
int PDFControls::digits(int count)
{
    return std::max(1, static_cast<int>(QString::number(std::max(count, 0)).size()));
}

// With 128 pages, "1a2345" first becomes "12345" and is then cut to "123". isNumber() lets
// numerals of other scripts through; submit() refuses those.
QString PDFControls::filterDraft(const QString& typed, int count)
{
    QString kept;
    for (const QChar c : typed)
        if (c.isNumber()) kept += c;
    return kept.left(digits(count));
}

// Returns whether the draft read as a number, not whether the page exists. An empty draft, or one
// too large for 64 bits, gives false and leaves the page alone.
bool PDFControls::submit(const QString& draft)
{
    bool ok = false;
    // Decimal digits only: numerals of other scripts do not read as a page.
    const qlonglong number = draft.toLongLong(&ok, 10);
    // toLongLong() also accepts a sign or leading spaces, as in "-3", so each character is checked
    // as well.
    bool isAscii = !draft.isEmpty();
    for (const QChar c : draft) isAscii = isAscii && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    // Clamped before narrowing to int, which could otherwise turn a long number into an unrelated
    // one: 9999999999 is passed on as 1000000000.
    if (ok && isAscii && m_state) m_state->goTo(static_cast<int>(std::clamp<qlonglong>(number, -1000000000, 1000000000)));
    return ok && isAscii;
}

PDFControls::PDFControls(PDFState& state, double width, QWidget* parent)
    : QWidget(parent)
    , m_state(&state)
    , m_width(width)
{
    m_pageGroup = new GlassPill(false, false, this);
    auto* pill = static_cast<GlassPill*>(m_pageGroup);
    m_previous = new GlassIconButton(QStringLiteral("chevron.left"), QStringLiteral("Previous page"), 36, 32, 13.6,
                                     false, std::nullopt, TooltipSide::top, [this] {
                                         if (m_state) m_state->go(-1);
                                     });
    m_next = new GlassIconButton(QStringLiteral("chevron.right"), QStringLiteral("Next page"), 36, 32, 13.6, false,
                                 std::nullopt, TooltipSide::top, [this] {
                                     if (m_state) m_state->go(1);
                                 });
    auto* fieldRow = new TypingCapsule;
    auto* row = new QHBoxLayout(fieldRow);
    row->setContentsMargins(9, 0, 9, 0);
    row->setSpacing(4);
    m_field = new PageField(
        [this, fieldRow](bool typing) {
            if (typing && m_state) m_field->setText(QString::number(m_state->page()));
            // Once the field has lost focus, sync() writes the current page over a draft that was
            // not submitted.
            if (!typing) sync();
            fieldRow->setTyping(typing);
        },
        fieldRow);
    m_field->setFrame(false);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field->setFont(interFont(14.3, 500));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: rgba(255,255,255,245); "
                                          "selection-background-color: rgba(255,255,255,77); }"));
    m_field->setAccessibleName(QStringLiteral("Page"));
    m_count = new TabularLabel(fieldRow);
    m_count->setFont(interFont(14.3, 500));
    m_count->setStyleSheet(QStringLiteral("color: rgba(255,255,255,158);"));
    row->addWidget(m_field);
    row->addWidget(m_count);
    // textEdited comes from the user's edits only, so the setText() here does not call this again.
    // Text that passes unchanged is not set, which would move the caret to the end.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString kept = filterDraft(text, m_state ? m_state->count() : 0);
        if (kept != text) m_field->setText(kept);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        submit(m_field->text());
        // Focus moves to the pages before sync(), since sync() leaves a focused field alone. The
        // field then shows the page the state is on, also after a refused draft.
        if (m_state && m_state->view()) m_state->view()->setFocus();
        sync();
    });
    pill->addItem(m_previous);
    pill->addItem(fieldRow);
    pill->addItem(m_next);

    ZoomControl::Config config;
    config.rolls = false;
    config.resetLabel = QStringLiteral("Actual size");
    config.zoomOut = [this] {
        // 0.8 and the 1.25 of zoomIn are reciprocals: 0.8 times 1.25 is 1.
        if (m_state) m_state->zoom(0.8);
    };
    config.zoomIn = [this] {
        if (m_state) m_state->zoom(1.25);
    };
    config.reset = [this] {
        if (m_state) m_state->actualSize();
    };
    m_zoom = new ZoomControl(config, this);
    m_fit = new ZoomFitItem(QStringLiteral("Fit width"), QStringLiteral("arrow.left.and.right"), state.fitWidth(),
                            width < compactBelow, QStringLiteral("Ctrl+0"), TooltipSide::top, [this] {
                                if (m_state) m_state->fitToWidth();
                            });
    m_zoom->addExtra(m_fit);
    // The braced list takes one pointer type, so a signal added here must have the same signature
    // as the others.
    for (auto signal : {&PDFState::pageChanged, &PDFState::countChanged, &PDFState::scaleChanged,
                        &PDFState::loadedChanged, &PDFState::failedChanged, &PDFState::headingChanged,
                        &PDFState::fitWidthChanged})
        connect(&state, signal, this, &PDFControls::sync);
    connect(&state, &PDFState::zoomStepped, m_zoom, &ZoomControl::sayLevelOnceSettled);
    arrange();
    sync();
}

// Compactness can change the zoom control's size hint, so it is set before arrange() reads that
// hint.
void PDFControls::setWidth(double width)
{
    m_width = width;
    m_fit->setCompact(width < compactBelow);
    m_zoom->adjustSize();
    arrange();
}

void PDFControls::arrange()
{
    // Written as a negation so that a width that is not a number stacks too.
    m_stacked = !(m_width >= stackBelow);
    const QSize page = m_pageGroup->sizeHint(), zoom = m_zoom->sizeHint();
    if (m_stacked) {
        const int w = std::max(page.width(), zoom.width());
        // Stacked, both groups end at the right edge of the wider one: with widths of 180 and 150
        // the zoom control starts at x = 30.
        m_pageGroup->setGeometry(w - page.width(), 0, page.width(), page.height());
        m_zoom->setGeometry(w - zoom.width(), page.height() + 9, zoom.width(), zoom.height());
    } else {
        const int h = std::max(page.height(), zoom.height());
        m_pageGroup->setGeometry(0, (h - page.height()) / 2, page.width(), page.height());
        m_zoom->setGeometry(page.width() + 9, (h - zoom.height()) / 2, zoom.width(), zoom.height());
    }
    // The size hint may have changed with the stacking or the groups, and a parent layout has to
    // ask for it again.
    updateGeometry();
}

// Repeats the sums of arrange(), including its gap of 9; a change to one has to be made in the
// other.
QSize PDFControls::sizeHint() const
{
    const QSize page = m_pageGroup->sizeHint(), zoom = m_zoom->sizeHint();
    if (m_stacked) return {std::max(page.width(), zoom.width()), page.height() + 9 + zoom.height()};
    return {page.width() + 9 + zoom.width(), std::max(page.height(), zoom.height())};
}

// Can run at any time and as often as wanted, since it reads everything from the state and keeps
// nothing of its own.
void PDFControls::sync()
{
    if (!m_state) return;
    const bool enabled = m_state->loaded() && !m_state->failed();
    const int count = m_state->count();
    // A page button with nowhere to go is no Tab stop, and tells a reader
    // it cannot take the keyboard either.
    for (const auto& [button, can] :
         {std::pair{m_previous, m_state->page() >= 2}, std::pair{m_next, m_state->page() < count}}) {
        // On page 1 of 5 only the next button is enabled, on page 5 only the previous one, and in
        // a document of one page neither.
        button->setEnabled(can);
        button->setFocusPolicy(can ? Qt::TabFocus : Qt::NoFocus);
    }
    // A draft being typed must survive zoom steps and page changes, which also end up here.
    if (!m_field->hasFocus()) m_field->setText(QString::number(m_state->page()));
    // Sized by the page count, not the current page, so the count beside it stays put as pages
    // turn. With digits 9.1 wide and 128 pages: 27.3 is rounded up to 28, and 30.2 is cut to 30.
    m_field->setFixedSize(static_cast<int>(std::ceil(digitAdvance(m_field->font()) * digits(count)) + 2.2), 35);
    m_count->setText(QStringLiteral("/ ") + QString::number(count));
    // Renamed only when the words change: a reader hears every rename, and
    // each zoom step syncs the controls.
    if (const QString said = QStringLiteral("of ") + QString::number(count); m_count->accessibleName() != said)
        m_count->setAccessibleName(said);
    m_field->setVisible(true);
    auto* opacity = m_field->parentWidget();
    // The parent is the row holding both field and count, so this enables or disables the two
    // together.
    opacity->setEnabled(enabled);
    m_field->setStyleSheet(enabled
                               ? QStringLiteral("QLineEdit { background: transparent; color: rgba(255,255,255,245); "
                                                "selection-background-color: rgba(255,255,255,77); }")
                               : QStringLiteral("QLineEdit { background: transparent; color: transparent; }"));
    // Until a document is loaded, or after a failure, the text turns transparent instead of being
    // hidden, so the row keeps its width.
    m_count->setStyleSheet(enabled ? QStringLiteral("color: rgba(255,255,255,158);")
                                   : QStringLiteral("color: transparent;"));
    const int percent = m_state->percent();
    // Zooming out ends at 25 percent and zooming in at 400: at exactly 400 only zooming out is
    // left.
    m_zoom->setLevel(percent, enabled && percent > 25, enabled && percent < 400);
    m_fit->setActive(m_state->fitWidth());
    // A new page count can widen the field and the count label, so the groups are placed again.
    arrange();
}

} // namespace corbelia
