/*
 * Draws one memory entry as a list row and turns pointer, keyboard and menu actions on it into
 * calls on the shared CoworkerMemory. The row holds its own copy of the entry but no highlight or
 * editing state: it writes those to the shared memory and reads the highlight back when it paints.
 * A change of highlight comes back as a signal that repaints the row. The last pointer position is
 * shared through a pointer handed in at construction, which lets a row tell real movement from a
 * list sliding under a still pointer.
 */
#include "coworker/memory/MemoryRow.h"

#include "coworker/memory/CoworkerMemory.h"
#include "coworker/memory/MemoryLook.h"
#include "coworker/memory/MemoryPrompt.h"
#include "interface/Accessibility.h"
#include "interface/MenuCenter.h"
#include "interface/MenuEntry.h"
#include "interface/SmallViews.h"
#include "interface/WindowServices.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace corbelia {

using namespace MemoryLook;

namespace {

constexpr double sidePad = 17.6, verticalPad = 8.8, lineGap = 2.2, dateGap = 13.2, radius = 23.1;

QFont titleFont()
{
    return inter(15.4, AppKitWeight::medium);
}
QFont summaryFont()
{
    return inter(14.3);
}
QFont dateFont()
{
    return inter(13.2);
}

} // namespace

MemoryRow::MemoryRow(const MemoryEntry& entry, std::shared_ptr<std::optional<QPointF>> pointer, QWidget* parent)
    : QWidget(parent)
    , m_entry(entry)
    , m_pointer(std::move(pointer))
{
    // Without tracking, move events would come only while a button is held, and passing over a row
    // could not light it.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    handCursor(this, true);
    setAccessibleName(entry.title);
    setAccessibleDescription(entry.summary);
    // The arrows give the lit row the keyboard, so that Return opens what a
    // reader hears; Tab passes it by, as the list is walked with the arrows.
    setFocusPolicy(Qt::ClickFocus);
    const QString id = entry.id;
    // Pressing through a screen reader takes the same path as a click, and the state it hears is
    // read from the shared highlight when asked, so it can't lag behind what is painted.
    Accessibility::makePressable(
        this, QAccessible::ListItem,
        [this] {
            startEditing();
            return true;
        },
        {[id] { return CoworkerMemory::shared().highlight() == id; }});
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A row isn't told which entry lost or gained the highlight, so it repaints on any change and
    // decides in paintEvent.
    connect(&CoworkerMemory::shared(), &CoworkerMemory::highlightChanged, this, qOverload<>(&QWidget::update));
}

// The paddings give 17.6 and the title its font height; a summary adds 2.2 and its own font
// height. An empty summary adds nothing, so paintEvent has to leave that line out under the same
// condition.
double MemoryRow::exactHeight() const
{
    double height = 2 * verticalPad + QFontMetricsF(titleFont()).height();
    if (!m_entry.summary.isEmpty()) height += lineGap + QFontMetricsF(summaryFont()).height();
    return height;
}

QSize MemoryRow::sizeHint() const
{
    // Rounded up so that the whole-pixel widget is never shorter than the fractional height drawn
    // inside it.
    return QSize(300, qCeil(exactHeight()));
}

void MemoryRow::startEditing()
{
    // The highlight moves first, so the entry is already the lit one when editing begins.
    CoworkerMemory::shared().setHighlight(m_entry.id);
    CoworkerMemory::shared().setEditing(m_entry.id);
}

void MemoryRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn at its exact place in the list, inside the whole pixels around it.
    const QRectF exact = exactRect(rect());
    // From here on coordinates count from the row's exact corner, not the widget's.
    painter.translate(exact.topLeft());
    const QRectF box(QPointF(0, 0), exact.size());
    if (CoworkerMemory::shared().highlight() == m_entry.id) {
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        painter.fillPath(shape, white(0.08));
    }
    // The date's digits are tabular, so that dates of one length line up.
    const TabularLine date = tabularLine(QStringLiteral("Updated ") + shortDate(m_entry.updatedAt), dateFont());
    const double dateWidth = date.width();
    // Title and summary both end here, clear of the date. In a box 400 wide with a date 100 wide,
    // the edge is 400 - 17.6 - 100 - 13.2 = 269.2, which leaves 251.6 for text after the left
    // padding.
    const double textRight = box.width() - sidePad - dateWidth - std::max(8.8, dateGap);
    const QFontMetricsF titleMetrics(titleFont());
    double y = verticalPad;
    painter.setFont(titleFont());
    painter.setPen(primaryWhite());
    painter.drawText(QPointF(sidePad, y + titleMetrics.ascent()),
                     titleMetrics.elidedText(m_entry.title, Qt::ElideRight, textRight - sidePad));
    // The date sits on the title's first baseline.
    painter.setPen(secondaryWhite());
    if (date.line.isValid())
        date.line.draw(&painter, QPointF(box.width() - sidePad - dateWidth,
                                         y + titleMetrics.ascent() - date.line.ascent()));
    y += titleMetrics.height() + lineGap;
    if (!m_entry.summary.isEmpty()) {
        const QFontMetricsF summaryMetrics(summaryFont());
        painter.setFont(summaryFont());
        // Line breaks in the summary become spaces first, as the row has one line for it; the
        // limit of 10000 is only a ceiling, and the eliding does the visible cut.
        painter.drawText(
            QPointF(sidePad, y + summaryMetrics.ascent()),
            summaryMetrics.elidedText(oneLine(m_entry.summary, 10000), Qt::ElideRight, textRight - sidePad));
    }
}

void MemoryRow::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->globalPosition();
    CoworkerMemory& memory = CoworkerMemory::shared();
    // Positions are compared in global coordinates, since a local one would change whenever the
    // row itself moves. The first move after the shared position is empty only records it, so a
    // list that opens under the pointer keeps its highlight.
    if (*m_pointer && **m_pointer != at && memory.highlight() != m_entry.id) memory.setHighlight(m_entry.id);
    *m_pointer = at;
    QWidget::mouseMoveEvent(event);
}

void MemoryRow::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes this row receive the release, where the click is completed.
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        return;
    }
    // A left press with the control modifier gets here and acts as a right click, opening the menu
    // on the press.
    if (event->button() == Qt::LeftButton) {
        openMenu(event->position());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MemoryRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the row cancels the click, and one with the control modifier belongs to
    // the menu, so neither starts editing.
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ControlModifier) &&
        rect().contains(event->position().toPoint())) {
        startEditing();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void MemoryRow::contextMenuEvent(QContextMenuEvent* event)
{
    openMenu(event->pos());
}

void MemoryRow::openMenu(QPointF at)
{
    // The menu is placed in window coordinates, so the row's corner in the window is added to the
    // local point.
    const QPointF inWindow = WindowServices::windowFrame(this).topLeft() + at;
    MenuItem edit;
    edit.id = freshMenuID();
    edit.icon = QStringLiteral("pencil");
    edit.title = QStringLiteral("Edit");
    // The menu can outlast the row if the list is rebuilt meanwhile, so Edit checks a guarded
    // pointer. Forget needs no row and works from its own copy of the entry.
    const QPointer<MemoryRow> self(this);
    edit.action = [self] {
        if (self) self->startEditing();
    };
    MenuItem forget;
    forget.id = freshMenuID();
    forget.icon = QStringLiteral("trash");
    forget.title = QStringLiteral("Forget");
    forget.hint = QStringLiteral("⌫");
    forget.danger = true;
    const MemoryEntry entry = m_entry;
    forget.action = [entry] { CoworkerMemory::shared().forgetWithUndo(entry); };
    // A rectangle of no size anchors the menu at the point itself. The entry's id in the menu's
    // name keeps the menus of different rows apart.
    MenuCenter::shared().open(
        QStringLiteral("memory:") + m_entry.id, QRectF(inWindow, QSizeF(0, 0)), MenuPlacement::at, 200,
        {MenuEntry::makeItem(edit), MenuEntry::separator(freshMenuID()), MenuEntry::makeItem(forget)});
}

} // namespace corbelia
