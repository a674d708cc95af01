/*
 * Signals from watched fields and resizes of the scrolled content end in schedule, which puts off
 * the work to a zero-delay timer that runs follow. follow takes the window's focused field, picks
 * a position from its selection and the one seen last, measures the line there and moves the
 * vertical scroll bar if scrollTo asks for it. followed, scrollTo and caretLine are static and
 * keep no state; what lasts between runs is the pending flag and the last selection.
 */
#include "coworker/panel/CaretFollower.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <cmath>

namespace corbelia {

// The content widget is read here once, so the scroll area must already have its widget; follow
// gives up if another one is set later.
CaretFollower::CaretFollower(QScrollArea* scroll, double margin)
    : QObject(scroll)
    , m_scroll(scroll)
    , m_content(scroll->widget())
    , m_margin(margin)
{
    // The content growing or shrinking moves the caret's line too.
    if (m_content) m_content->installEventFilter(this);
}

void CaretFollower::watch(QTextEdit* field)
{
    connect(field, &QTextEdit::textChanged, this, &CaretFollower::schedule);
    connect(field, &QTextEdit::cursorPositionChanged, this, &CaretFollower::schedule);
    connect(field, &QTextEdit::selectionChanged, this, &CaretFollower::schedule);
}

bool CaretFollower::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false below lets the content handle its own resize as usual.
    if (event->type() == QEvent::Resize && watched == m_content) schedule();
    return false;
}

void CaretFollower::schedule()
{
    if (m_pending) return;
    m_pending = true;
    QPointer<CaretFollower> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // Cleared before follow runs, so that a change made while following can schedule another
        // run.
        self->m_pending = false;
        self->follow();
    });
}

int CaretFollower::followed(Range selection, Range last)
{
    if (selection.length == 0) return selection.location;
    // With {5, 2} seen last, {5, 4} grew forward and gives 9, while {3, 4} moved its start and
    // gives 3.
    if (last.location < 0 || selection.location == last.location) return selection.location + selection.length;
    return selection.location;
}

std::optional<double> CaretFollower::scrollTo(const Line& line, double contentHeight, const QRectF& visible,
                                              double margin)
{
    QRectF wanted = line.rect.adjusted(0, -margin, 0, margin);
    // The first and the last line take the content's edge with them, so
    // that typing there shows the field's own padding and any chips above.
    if (line.first) wanted.setTop(0);
    if (line.last) wanted.setBottom(contentHeight);
    // For a 200 high view at 100, a middle line from 290 to 316 with margin 10 wants 280 to 326,
    // which passes 300.5 and gives 126. The top is tested first, so it wins when the wanted span
    // is taller than the view.
    if (wanted.top() < visible.top() - 0.5) return wanted.top();
    if (wanted.bottom() > visible.bottom() + 0.5) return wanted.bottom() - visible.height();
    return std::nullopt;
}

std::optional<CaretFollower::Line> CaretFollower::caretLine(const QTextEdit* field, int location)
{
    const QTextDocument* document = field->document();
    if (document->isEmpty()) return std::nullopt;
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    // characterCount includes the closing paragraph separator, so the last valid position is one
    // less.
    const QTextBlock block = document->findBlock(std::clamp(location, 0, document->characterCount() - 1));
    QTextLayout* text = block.layout();
    if (!block.isValid() || !text || text->lineCount() == 0) return std::nullopt;
    QTextLine line = text->lineForTextPosition(location - block.position());
    if (!line.isValid()) line = text->lineAt(text->lineCount() - 1);
    const QRectF blockRect = layout->blockBoundingRect(block);
    const QTextBlockFormat format = block.blockFormat();
    double top = blockRect.top() + line.y();
    double height = line.height();
    if (format.lineHeightType() == QTextBlockFormat::FixedHeight) {
        // A line of fixed height is the whole band it stands on, centred
        // on its ink, not the box of its glyphs.
        const QRectF ink = QFontMetricsF(field->font()).tightBoundingRect(QStringLiteral("Hg"));
        height = format.lineHeight();
        // Ink is measured from the baseline with y downwards, so its centre is negative. With
        // ascent 15, ink centre -5 and height 26.4 the band starts 3.2 above the line's own y.
        top = blockRect.top() + line.y() + line.ascent() + ink.center().y() - height / 2;
    }
    Line found;
    found.first = block == document->firstBlock() && line.lineNumber() == 0;
    found.last = block == document->lastBlock() && line.lineNumber() == text->lineCount() - 1;
    // From the document into the field's own coordinates.
    const QPoint scrolled(field->horizontalScrollBar()->value(), field->verticalScrollBar()->value());
    const QPointF origin = QPointF(field->viewport()->geometry().topLeft()) - QPointF(scrolled);
    found.rect = QRectF(origin.x() + blockRect.left() + line.x(), origin.y() + top,
                        std::max(1.0, line.naturalTextWidth()), height);
    return found;
}

void CaretFollower::follow()
{
    QWidget* content = m_content;
    // The content may have been deleted, which empties the QPointer, or replaced in the scroll
    // area.
    if (!content || content != m_scroll->widget()) return;
    auto* field = qobject_cast<QTextEdit*>(m_scroll->window()->focusWidget());
    if (!field || !content->isAncestorOf(field)) return;
    const QTextCursor cursor = field->textCursor();
    const Range selection{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    const int location = followed(selection, m_last);
    // Stored only after followed has compared the new selection with the old one.
    m_last = selection;
    std::optional<Line> line = caretLine(field, location);
    if (!line) return;
    // The scroll bar's value counts in the content's coordinates, so the rectangle has to leave
    // the field's before scrollTo compares them.
    line->rect.translate(field->mapTo(content, QPoint(0, 0)));
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const QRectF visible(0, bar->value(), m_scroll->viewport()->width(), m_scroll->viewport()->height());
    if (const std::optional<double> to = scrollTo(*line, content->height(), visible, m_margin))
        bar->setValue(int(std::lround(*to)));
}

} // namespace corbelia
