/*
 * Paints a row of the trash list and lays one real button, Restore, over its right end. The button
 * stays visible to Qt so that Tab can reach it, but its painting is swallowed and its mouse
 * handling is off until the pointer is over the row or the button has the focus; the date is
 * painted in the opposite case. Hover and focus changes meet in refreshButton(). Clicks leave
 * through the pick, restore and menu callbacks, which may be left unset.
 */
#include "trash/TrashRow.h"

#include "interface/Accessibility.h"
#include "interface/Buttons.h"
#include "interface/Fonts.h"
#include "interface/ItemKindIcon.h"
#include "interface/PressStyle.h"
#include "interface/SmallViews.h"
#include "interface/Theme.h"
#include "trash/TrashDetail.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace corbelia {

namespace {

// The Restore face: a clear capsule that darkens under the pointer.
class RestoreButton : public QAbstractButton {
public:
    explicit RestoreButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("TrashRowRestore"));
        // With this attribute Qt sends the hover events that event() turns into repaints; the fill
        // and the text colour both depend on underMouse().
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::TabFocus);
        m_press = new PressStyle(this);
        const double text = QFontMetricsF(interFont(14.3, 500)).horizontalAdvance(QStringLiteral("Restore"));
        // Edge, symbol, gap, text, edge: 47 plus the width of "Restore", rounded up. paintEvent()
        // uses the same offsets, so the two must change together.
        setFixedSize(int(std::ceil(13.2 * 2 + 14 + 6.6 + text)), 35);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_press->apply(p);
        const bool over = underMouse();
        if (over) {
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            p.fillPath(capsule, colorFromHex(0xE5E5EA));
        }
        const QColor color = over ? colorFromHex(0x1C1C1E) : colorFromHex(0x48484A);
        drawSymbolOrMark(p, QRectF(13.2, 0, 14, height()), QStringLiteral("arrow.counterclockwise"), color, 13.2);
        p.setFont(interFont(14.3, 500));
        p.setPen(color);
        p.drawText(QRectF(13.2 + 14 + 6.6, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Restore"));
    }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return QAbstractButton::event(e);
    }

private:
    PressStyle* m_press;
};

// Must equal the radius of the box that holds the rows, since paintEvent() clips to that outline;
// otherwise a filled first or last row shows past the corners.
constexpr double listRadius = 19.8;

QLocale english()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace

TrashRow::TrashRow(const Node& node, bool selected, QWidget* parent)
    : QWidget(parent)
    , m_node(node)
    , m_selected(selected)
    , m_restore(new RestoreButton(this))
{
    setObjectName(QStringLiteral("TrashRow"));
    // One item of the list, read as its title and its kind and day,
    // pressed to pick it; the Restore button over it is one of its own.
    Accessibility::makePressable(
        this, QAccessible::ListItem,
        [this] {
            // The result tells the accessible press whether anything was done; without a pick
            // callback it reports false.
            if (pick) pick(m_node, Qt::NoModifier);
            return bool(pick);
        },
        {.selected = [this] { return m_selected; }, .current = [this] { return m_current && m_selected; }});
    const QString title = m_node.title.isEmpty() ? QStringLiteral("Corbelia") : m_node.title;
    // Set once from the node given at construction. The node of a row does not change; TrashScreen
    // makes new rows when a node differs, and so the names stay right.
    setAccessibleName(title + QStringLiteral(", ") + label());
    handCursor(this, true);
    m_restore->setAccessibleName(QStringLiteral("Restore ") + title);
    m_restore->installEventFilter(this);
    connect(m_restore, &QAbstractButton::clicked, this, [this] {
        if (restore) restore(m_node);
    });
    refreshButton();
}

// The stored seconds become milliseconds since the epoch and are read in local time, as is the
// current year. A deletion on 31 December therefore shows its year from local midnight on.
QString TrashRow::shortDate(const std::optional<Date>& deletedAt)
{
    if (!deletedAt) return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(deletedAt->seconds * 1000));
    const bool thisYear = at.date().year() == QDate::currentDate().year();
    return english().toString(at, thisYear ? QStringLiteral("MMM d") : QStringLiteral("MMM d, yyyy"));
}

QString TrashRow::shortDate(const SlimOptional<Date>& deletedAt)
{
    return shortDate(deletedAt ? std::optional<Date>(*deletedAt) : std::nullopt);
}

QString TrashRow::label() const
{
    return TrashDetail::kindLabel(m_node.kind) + QStringLiteral(" · ") + shortDate(m_node.deletedAt);
}

QSize TrashRow::sizeHint() const
{
    return {400, int(std::lround(23.1 + 22))};
}

// An unchanged value returns early, so running over all rows after a pick repaints and announces
// just those whose state changed. The owner sets the current flag first, because the announcement
// may lead a reader to ask for it.
void TrashRow::setSelected(bool selected)
{
    if (selected == m_selected) return;
    m_selected = selected;
    update();
    Accessibility::selectionChanged(this);
}

void TrashRow::refreshButton()
{
    const bool shown = m_hover || m_restore->hasFocus();
    // Kept in the layout and only made transparent, so Tab still reaches it.
    m_restore->setProperty("shown", shown);
    // While unseen, the button lets the mouse through, so a click on that spot reaches the row
    // instead of restoring the item.
    m_restore->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    m_restore->setVisible(true);
    m_restore->update();
    update();
}

void TrashRow::enterEvent(QEnterEvent*)
{
    m_hover = true;
    refreshButton();
}

void TrashRow::leaveEvent(QEvent*)
{
    m_hover = false;
    refreshButton();
}

// Runs before the button handles its event. Qt has already moved the focus when it sends FocusIn
// or FocusOut, so hasFocus() gives the new state; returning true for a paint keeps the hidden
// button from drawing.
bool TrashRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_restore) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) refreshButton();
        if (event->type() == QEvent::Paint && !(m_hover || m_restore->hasFocus())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TrashRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (menu) menu(m_node, event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton && pick) pick(m_node, event->modifiers());
}

// Keeps the button 8.8 from the right edge and centred in height; its size is fixed, so only the
// position follows the row.
void TrashRow::resizeEvent(QResizeEvent*)
{
    m_restore->move(width() - m_restore->width() - 8.8, (height() - m_restore->height()) / 2);
}

void TrashRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The list's rounded corners clip the fill of its first and last rows.
    if (QWidget* list = parentWidget()) {
        QPainterPath rounded;
        // The list's rectangle is shifted into the row's own coordinates: for a row at (1, 47) the
        // outline starts at (-1, -47).
        rounded.addRoundedRect(QRectF(list->rect()).translated(-QPointF(pos())), listRadius, listRadius);
        p.setClipPath(rounded);
    }
    if (m_selected || m_hover) p.fillRect(rect(), colorFromHex(0xF2F2F7));
    const double left = 17.6;
    ItemKindIcon::paint(p, QRectF(left, (height() - 22) / 2.0, 22, 22), m_node);
    const QString date = label();
    const QFont small = interFont(14.3, 400);
    const double dateWidth = tabularLine(date, small).width();
    const double titleLeft = left + 22 + 13.2;
    // The date's width is taken off even while the button replaces it, so hovering does not change
    // where the title is cut. At a width of 400 with a date 90 wide, 230.8 is left; a row too
    // narrow gives 0, not a negative width.
    const double titleRoom = std::max(0.0, width() - 17.6 - dateWidth - 8.8 - titleLeft);
    const QFont titleFont = interFont(15.4, 500);
    const QString title = m_node.title.isEmpty() ? QStringLiteral("Corbelia") : m_node.title;
    // Cutting a file's title in the middle keeps its end, where the extension stands.
    const Qt::TextElideMode elide = m_node.kind == NodeKind::file ? Qt::ElideMiddle : Qt::ElideRight;
    p.setFont(titleFont);
    p.setPen(colorFromHex(0x1C1C1E));
    p.drawText(QRectF(titleLeft, 0, titleRoom, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(titleFont).elidedText(title, elide, titleRoom));
    if (!(m_hover || m_restore->hasFocus())) {
        p.setPen(colorFromHex(0x6E6E73));
        drawTabular(p, QRectF(width() - 17.6 - dateWidth, 0, dateWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                    date, small);
    }
}

} // namespace corbelia
