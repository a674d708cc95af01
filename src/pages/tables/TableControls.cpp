/*
 * Shows the buttons around the table under the pointer and runs the row, column and table edits
 * they offer. Pointer moves over the page and over the controls themselves settle which table, row
 * and column are hovered, and that state places or hides two grips and two add strips. A grip
 * opens a menu of edits, and while it is open the hover state is frozen, so its anchor stays put.
 * Menu picks and strips share one path, which records an undo step, applies the edit and then
 * moves the focus. Edits and scrolling hide the controls, as their positions would be out of date.
 */
#include "pages/tables/TableControls.h"

#include "interface/Accessibility.h"
#include "interface/Effects.h"
#include "interface/MenuCenter.h"
#include "interface/Motion.h"
#include "interface/MenuEntry.h"
#include "interface/Symbols.h"
#include "pages/tables/LiveTableView.h"
#include "pages/tools/MenuAnchor.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageTable.h"
#include "pages/editor/PageTextView.h"
#include "platform/UndoManager.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QVariantAnimation>
#include <cmath>

namespace corbelia {

namespace {

const QColor blue(0x00, 0x71, 0xE3);
const QColor ink(0x1C, 0x1C, 0x1E);
const QColor grey(0x6E, 0x6E, 0x73);

QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

QPainterPath roundedPath(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

const char* controlsKey = "corbeliaTableControls";

// The grip's two soft shadows fall past its bounds, where the grip itself
// cannot draw: this sibling, just under it and a little larger, draws them
// and lets every pointer event through to what lies beneath.
class GripShadows : public QWidget {
public:
    static constexpr int margin = 9; // the wider shadow's offset and blur

    GripShadows(const TableGrip& grip, QWidget* parent)
        : QWidget(parent)
        , m_grip(grip)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    // Copies the grip's place, visibility and stacking. It has to run after each change of these,
    // or the shadows would stay behind or cover the grip.
    void follow()
    {
        // The frame grows by 9 on each side: a grip of 16 by 25 gets shadows of 34 by 43.
        const QRect frame = m_grip.geometry().adjusted(-margin, -margin, margin, margin);
        if (geometry() != frame) setGeometry(frame);
        const bool shown = !m_grip.isHidden();
        // Compares the widgets' own hidden flags, since visibility would also read false whenever
        // a parent is hidden.
        if (shown != !isHidden()) setVisible(shown);
        if (shown) stackUnder(const_cast<TableGrip*>(&m_grip));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // An open grip is a flat blue shape without shadows.
        if (m_grip.open()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // From here on the coordinates are the grip's own, so its body can be used as it is.
        p.translate(margin, margin);
        const double scale = m_grip.pressScale();
        // The same scaling about the centre as in the grip's painting; if the two differed, the
        // shadows would slip from the body during a press.
        if (scale != 1.0) {
            const QPointF centre = QRectF(m_grip.rect()).center();
            p.translate(centre);
            p.scale(scale, scale);
            p.translate(-centre);
        }
        const QPainterPath shape = roundedPath(m_grip.body(), 6.6);
        Effects::shadow(p, shape, QColor::fromRgbF(0, 0, 0, 0.04f), 4.4, QPointF(0, 2.2));
        Effects::shadow(p, shape, QColor::fromRgbF(0, 0, 0, 0.06f), 2.2, QPointF(0, 1.1));
    }

private:
    const TableGrip& m_grip;
};

} // namespace

// --- The grip and the strip ---

TableGrip::TableGrip(int columns, int rows, const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_columns(columns)
    , m_rows(rows)
    , m_shadows(new GripShadows(*this, parent))
{
    // Pressable before anything asks for its accessible element, which is
    // then made once and kept.
    Accessibility::makePressable(this, QAccessible::Button, [this] {
        // The action is read when pressed, as the controller sets it only after the grip is made.
        action();
        return true;
    });
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    hide();
}

void TableGrip::setPressed(bool pressed)
{
    if (pressed == m_pressed) return;
    m_pressed = pressed;
    update();
    // The shared press effect: down to 0.96 and back, eased out.
    if (m_press) m_press->stop();
    const Animation motion = motionCurve(0.15, QEasingCurve(QEasingCurve::OutCubic));
    const double to = pressed ? 0.96 : 1.0;
    // Without motion the scale stays at 1, and only the darker dots show the press.
    if (!motion.animates()) {
        m_scale = 1.0;
        update();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    // Starts from the present scale, so a release halfway through the press, say at 0.98, goes
    // back from there without a jump.
    animation->setStartValue(m_scale);
    animation->setEndValue(to);
    animation->setDuration(int(std::lround(motion.seconds * 1000)));
    animation->setEasingCurve(motion.curve);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_scale = v.toDouble();
        update();
        if (m_shadows) m_shadows->update();
    });
    m_press = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

TableGrip::~TableGrip()
{
    // The shadows belong to the grip's parent but live only as long as it.
    delete m_shadows.data();
}

void TableGrip::setOpen(bool open)
{
    if (open == m_open) return;
    m_open = open;
    update();
    if (m_shadows) m_shadows->update();
}

// One pixel is left free on each side for the outline that is drawn around the body.
QRectF TableGrip::body() const
{
    return QRectF(rect()).adjusted(1, 1, -1, -1);
}

// The base class handles the event first; then the shadows are brought in line with the grip's new
// state.
bool TableGrip::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        if (m_shadows) static_cast<GripShadows*>(m_shadows.data())->follow();
        break;
    default:
        break;
    }
    return handled;
}

void TableGrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_scale != 1.0) {
        const QPointF centre = QRectF(rect()).center();
        p.translate(centre);
        p.scale(m_scale, m_scale);
        p.translate(-centre);
    }
    const QRectF bounds = body();
    const QPainterPath shape = roundedPath(bounds, 6.6);
    if (m_open) {
        p.fillPath(shape, blue);
    } else {
        // The shadows are the sibling's, under this body.
        p.fillPath(shape, Qt::white);
        // The line is centred half a pixel outside the body, so it fills just the free pixel
        // around it, and its radius grows by the same half.
        p.setPen(QPen(QColor(0, 0, 0, 15), 1));
        p.drawPath(roundedPath(bounds.adjusted(-0.5, -0.5, 0.5, 0.5), 7.1));
    }
    const QColor dot = m_open ? QColor(Qt::white) : (m_hovered || m_pressed) ? ink : grey;
    const double s = 7.7 / 12;
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    const QPointF mid = bounds.center();
    // Dots are laid out row by row about the centre. With 2 columns and 3 rows, k = 3 gives column
    // 1 and row 1: right of the centre by half a step, and level with it.
    for (int k = 0; k < m_columns * m_rows; ++k) {
        const int c = k % m_columns;
        const int q = k / m_columns;
        const QPointF at(mid.x() + (c - (m_columns - 1) / 2.0) * 5 * s, mid.y() + (q - (m_rows - 1) / 2.0) * 5 * s);
        p.drawEllipse(at, 1.6 * s, 1.6 * s);
    }
}

void TableGrip::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void TableGrip::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void TableGrip::mousePressEvent(QMouseEvent* event)
{
    // A right click acts on the press and never sets the pressed state, so its release does
    // nothing more.
    if (event->button() == Qt::RightButton) {
        action();
        return;
    }
    setPressed(true);
}

// The action runs only if the pointer is still over the grip, so dragging off it cancels the
// press. The pressed state is cleared first, in either case.
void TableGrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed) return;
    setPressed(false);
    if (rect().contains(event->position().toPoint())) action();
}

TableAddStrip::TableAddStrip(const QString& name, QWidget* parent)
    : QWidget(parent)
{
    // Pressable before anything asks for its accessible element, which is
    // then made once and kept.
    Accessibility::makePressable(this, QAccessible::Button, [this] {
        action();
        return true;
    });
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    hide();
}

void TableAddStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedPath(rect(), 8.8), alpha(ink, m_pressed ? 0.12 : m_hovered ? 0.08 : 0.04));
    Symbols::draw(p, rect(), QStringLiteral("plus"), (m_hovered || m_pressed) ? ink : grey, 12.628);
}

void TableAddStrip::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void TableAddStrip::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void TableAddStrip::mousePressEvent(QMouseEvent* event)
{
    // A right click does nothing here, and opens no page menu either.
    if (event->button() != Qt::LeftButton) return;
    m_pressed = true;
    update();
}

void TableAddStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed) return;
    m_pressed = false;
    update();
    if (rect().contains(event->position().toPoint())) action();
}

// --- Running an edit ---

void performTableEdit(std::weak_ptr<PageTable> weak, const std::function<void()>& prepare,
                      const std::optional<QString>& undoName, UndoManager* undo, const std::function<void()>& edit,
                      std::optional<std::pair<int, int>> focus)
{
    // The lock also keeps the table alive until the end, even if the edit removes its block from
    // the page.
    const std::shared_ptr<PageTable> table = weak.lock();
    if (!table) return;
    // The order counts: the preparation closes the menu, the checkpoint records the table before
    // the change, and the edit follows. Without an undo name no checkpoint is made here.
    if (prepare) prepare();
    if (undoName) table->checkpoint(*undoName, undo);
    edit();
    // The focus comes last because the target cell may exist only after the edit.
    if (focus && table->madeView())
        if (auto* grid = qobject_cast<LiveTableView*>(table->madeView()->widget()))
            grid->focusCell(focus->first, focus->second);
}

// --- The controller ---

TableControls* TableControls::find(PageTextView& page)
{
    return page.findChild<TableControls*>(QString::fromLatin1(controlsKey), Qt::FindDirectChildrenOnly);
}

// The controller is made on first use as a child of the page, and its object name lets later calls
// find the same one.
TableControls& TableControls::of(PageTextView& page)
{
    if (TableControls* made = find(page)) return *made;
    auto* made = new TableControls(page);
    return *made;
}

TableControls::TableControls(PageTextView& page)
    : QObject(&page)
    , m_page(page)
    , m_addRow(new TableAddStrip(QStringLiteral("Add row"), page.viewport()))
    , m_addColumn(new TableAddStrip(QStringLiteral("Add column"), page.viewport()))
    , m_rowGrip(new TableGrip(2, 3, QStringLiteral("Open row menu"), page.viewport()))
    , m_colGrip(new TableGrip(3, 2, QStringLiteral("Open column menu"), page.viewport()))
    , m_viewport(page.viewport())
{
    setObjectName(QString::fromLatin1(controlsKey));
    // The controls belong to the viewport and not to this object, so their actions may outlast it
    // and hold a guarded pointer.
    QPointer<TableControls> self(this);
    m_rowGrip->action = [self] {
        if (self) self->openMenu(true);
    };
    m_colGrip->action = [self] {
        if (self) self->openMenu(false);
    };
    m_addRow->action = [self] {
        if (self) self->add(true);
    };
    m_addColumn->action = [self] {
        if (self) self->add(false);
    };
    // Without tracking, the viewport would report moves only while a button is held.
    page.viewport()->setMouseTracking(true);
    page.viewport()->installEventFilter(this);
    // Moves over a control go to the control and not to the viewport, so they are caught here too.
    for (QWidget* control : std::initializer_list<QWidget*>{m_addRow, m_addColumn, m_rowGrip, m_colGrip})
        control->installEventFilter(this);
    connect(&page, &QTextEdit::textChanged, this, &TableControls::refresh);
    connect(page.verticalScrollBar(), &QScrollBar::valueChanged, this, &TableControls::refresh);
}

bool TableControls::eventFilter(QObject* watched, QEvent* event)
{
    // Only the viewport pointer is used here: a page being taken down still
    // sends its viewport a leave while it is no longer a whole text view.
    if (watched == m_viewport) {
        if (event->type() == QEvent::MouseMove)
            pointerMoved(static_cast<QMouseEvent*>(event)->position());
        else if (event->type() == QEvent::Leave && !m_menu) {
            // Leaving the page for one of the controls keeps them.
            if (!m_viewport->rect().contains(m_viewport->mapFromGlobal(QCursor::pos()))) refresh();
        }
    } else if (event->type() == QEvent::MouseMove) {
        // The filter is installed only on the viewport and the four controls, so anything else is
        // one of those widgets. Its parent's coordinates are the viewport's, which pointerMoved
        // expects.
        auto* control = static_cast<QWidget*>(watched);
        pointerMoved(control->mapToParent(static_cast<QMouseEvent*>(event)->position()));
    }
    return QObject::eventFilter(watched, event);
}

// Finds the first table near the pointer and then its row and column. Nothing changes while a menu
// is open, and a read-only page shows no controls through here.
void TableControls::pointerMoved(const QPointF& at)
{
    if (m_menu || m_page.isReadOnly()) return;
    std::optional<Hover> found;
    for (const std::weak_ptr<PageBlockAttachment>& weak : tables()) {
        if (found) break;
        const std::shared_ptr<PageBlockAttachment> a = weak.lock();
        if (!a || !a->live() || !a->live()->madeView()) continue;
        auto* grid = qobject_cast<LiveTableView*>(a->live()->madeView()->widget());
        if (!grid || grid->parentWidget() != m_page.viewport() || !grid->isVisible()) continue;
        const QRectF r = grid->geometry();
        // The reach goes beyond the table so that the pointer can get to the controls: for a table
        // from x 100 to 500 it runs from 82.4 to 533.
        if (r.left() - 17.6 <= at.x() && at.x() <= r.right() + 33 && r.top() - 17.6 <= at.y() && at.y() <= r.bottom() + 33)
            found = Hover{a, grid, r, std::nullopt, std::nullopt};
    }
    if (!found) return setHover(std::nullopt);
    const QRectF r = found->frame;
    if (r.contains(at)) {
        const auto rows = found->grid->rowFrames();
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            const double top = r.top() + rows[static_cast<size_t>(i)].first;
            // The first row also takes points above it and the last one points below it. With rows
            // of 30 in a table whose top is 200, a pointer at 245 is in row 1, which spans 230 to
            // 260.
            if ((i == 0 || top <= at.y()) &&
                (at.y() < top + rows[static_cast<size_t>(i)].second || i == static_cast<int>(rows.size()) - 1)) {
                found->row = Line{i, rows[static_cast<size_t>(i)].first, rows[static_cast<size_t>(i)].second};
                break;
            }
        }
        const auto columns = found->grid->columnFrames();
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
            const auto& c = columns[static_cast<size_t>(i)];
            const double left = r.left() + c.x;
            if ((i == 0 || left <= at.x()) && (at.x() < left + c.width || i == static_cast<int>(columns.size()) - 1)) {
                // The frame's own column number is kept, not its place in the list, because the
                // menu's edits use it as the column index.
                found->col = Line{c.column, c.x, c.width};
                break;
            }
        }
    } else if (m_hover && m_hover->grid == found->grid) {
        // Outside the frame of the same table the last row and column stay, or a grip would vanish
        // as the pointer moves onto its outer half.
        found->row = m_hover->row;
        found->col = m_hover->col;
    }
    setHover(found);
}

const std::vector<std::weak_ptr<PageBlockAttachment>>& TableControls::tables()
{
    // The page's tables in text order, found again only after an edit:
    // the pointer moves far more often than the text changes.
    if (!m_tables || m_tables->first != m_page.generation()) {
        // The list holds weak pointers, so it keeps no removed table alive, and its users have to
        // lock each entry.
        std::vector<std::weak_ptr<PageBlockAttachment>> list;
        for (QTextBlock b = m_page.document()->begin(); b.isValid(); b = b.next()) {
            const std::shared_ptr<PageBlockAttachment> a = m_page.blockAttachment(b.position());
            if (a && a->kind() == PageBlockAttachment::Kind::table) list.push_back(a);
        }
        m_tables = std::pair(m_page.generation(), std::move(list));
    }
    return m_tables->second;
}

void TableControls::setHover(std::optional<Hover> hover)
{
    m_hover = hover;
    const auto place = [](QWidget* w, const std::optional<QRectF>& r) {
        if (!r) {
            if (!w->isHidden()) w->hide();
            return;
        }
        const QRect frame = r->toAlignedRect();
        // Unchanged geometry is not set again, as this runs on each pointer move.
        if (w->geometry() != frame) w->setGeometry(frame);
        if (w->isHidden()) w->show();
        w->raise();
    };
    if (!hover) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_addRow, m_addColumn, m_rowGrip, m_colGrip}) place(w, std::nullopt);
        return;
    }
    const QRectF r = hover->frame;
    // The strips lie 5.5 off the table: with its bottom at 300, the row strip runs from 305.5 to
    // 325.3.
    place(m_addRow, QRectF(r.left(), r.bottom() + 5.5, r.width(), 19.8));
    place(m_addColumn, QRectF(r.right() + 5.5, r.top(), 19.8, r.height()));
    // The grip is centred on the row: a row starting at 30 with height 40 in a table at 200 has
    // its middle at 250, so the grip runs from 237.9 to 262.1 and sits across the table's left
    // edge.
    if (hover->row)
        place(m_rowGrip, QRectF(r.left() - 7.7, r.top() + hover->row->start + hover->row->size / 2 - 12.1, 15.4, 24.2));
    else
        place(m_rowGrip, std::nullopt);
    if (hover->col) {
        const auto [lo, hi] = hover->grid ? hover->grid->visibleXRange() : std::pair<double, double>{0, r.width()};
        // The grip stays within the visible part of a wide table: for a column centre of 20 and a
        // visible range of 100 to 400, it is centred at 112.1. If the range is narrower than the
        // grip, the right limit wins.
        const double c = std::min(std::max(hover->col->start + hover->col->size / 2, lo + 12.1), hi - 12.1);
        place(m_colGrip, QRectF(r.left() + c - 12.1, r.top() - 7.7, 24.2, 15.4));
    } else {
        place(m_colGrip, std::nullopt);
    }
}

void TableControls::refresh()
{
    if (m_menu) return;
    setHover(std::nullopt);
}

// Null when nothing is hovered or the block has gone since, so callers check the result before
// they use the hover state.
std::shared_ptr<PageTable> TableControls::hoveredTable() const
{
    if (!m_hover) return nullptr;
    const std::shared_ptr<PageBlockAttachment> a = m_hover->attachment.lock();
    return a ? a->live() : nullptr;
}

// The sizes come from the table's present plan, not from the time of the hover. The result is
// empty if the row or column asked for is not hovered.
std::vector<TableEdit> TableControls::menuEdits(bool row) const
{
    const std::shared_ptr<PageTable> table = hoveredTable();
    if (!table) return {};
    const PageTable::Plan plan = table->plan();
    if (row && m_hover->row) return TableEdit::rowMenu(m_hover->row->index, plan.rows);
    if (!row && m_hover->col) return TableEdit::columnMenu(m_hover->col->index, plan.columns);
    return {};
}

void TableControls::choose(const TableEdit& edit)
{
    const std::shared_ptr<PageTable> table = hoveredTable();
    if (!table) return;
    // Copied now, because closing the menu clears the hover state before the edit runs.
    std::weak_ptr<PageBlockAttachment> attachment = m_hover->attachment;
    QPointer<TableControls> self(this);
    QPointer<PageTextView> page(&m_page);
    performTableEdit(
        table, [self] { if (self) self->closeMenu(); }, edit.undoName, m_page.pageHistory.data(),
        [edit, table, attachment, page] {
            // Deleting the table is an edit of the page: its whole block is removed, while other
            // edits change the table itself.
            if (edit.op != TableEdit::Op::deleteTable) return edit.apply(*table);
            if (const auto a = attachment.lock(); a && page) page->removeBlock(a.get());
        },
        edit.focus);
}

void TableControls::openMenu(bool row)
{
    // Pressing a grip while its menu is open closes the menu again.
    if (m_menu) {
        MenuCenter::shared().close();
        return;
    }
    const std::vector<TableEdit> edits = menuEdits(row);
    if (edits.empty()) return;
    // There are edits, so the hovered row or column is set and can be read.
    const int line = row ? m_hover->row->index : m_hover->col->index;
    m_hover->grid->setPicked(std::pair(row, line));
    // From here on, pointer moves and refreshes are ignored until the menu closes, which keeps the
    // grip in place as the menu's anchor.
    m_menu = Menu{row, line, m_hover->attachment};
    TableGrip* grip = row ? m_rowGrip : m_colGrip;
    grip->setOpen(true);
    grip->update();

    std::vector<MenuEntry> entries;
    QPointer<TableControls> self(this);
    for (size_t k = 0; k < edits.size(); ++k) {
        // The separator goes before the third edit and sets the first two apart.
        if (k == 2) entries.push_back(MenuEntry::separator(freshMenuID()));
        MenuItem item;
        item.id = freshMenuID();
        item.icon = edits[k].icon;
        item.title = edits[k].title;
        item.danger = edits[k].danger;
        item.disabled = edits[k].disabled;
        // Each action needs its own copy, as the list of edits is gone by the time it runs.
        const TableEdit edit = edits[k];
        item.action = [self, edit] {
            if (self) self->choose(edit);
        };
        entries.push_back(MenuEntry::makeItem(std::move(item)));
    }
    // Read before the entries are moved into the menu. The first entry is an item, since a
    // separator comes at the earliest after two of them.
    const QString first = entries.front().item.id;
    MenuCenter::shared().open(row ? QStringLiteral("table-row") : QStringLiteral("table-col"), menuAnchor(grip),
                              MenuPlacement::bottomStart, 220, std::move(entries), std::nullopt, false, false,
                              std::nullopt, [self] {
                                  if (self) self->menuDismissed();
                              });
    MenuCenter::shared().setHighlighted(first);
}

// Clears the picked line, the menu state and the hover. The grid is reached through the menu's own
// attachment, so a table that has gone is simply passed over.
void TableControls::closeMenu()
{
    if (m_menu)
        if (const auto a = m_menu->attachment.lock(); a && a->live() && a->live()->madeView())
            if (auto* grid = qobject_cast<LiveTableView*>(a->live()->madeView()->widget())) grid->setPicked(std::nullopt);
    m_menu.reset();
    m_rowGrip->setOpen(false);
    m_colGrip->setOpen(false);
    m_rowGrip->update();
    m_colGrip->update();
    setHover(std::nullopt);
}

void TableControls::menuDismissed()
{
    // A pick has already closed the menu through closeMenu, so a dismissal reported after it stops
    // here and does not take the focus from the edit.
    if (!m_menu) return;
    // Copied because closeMenu resets the menu state, which is still needed for the focus.
    const Menu was = *m_menu;
    closeMenu();
    // The focus returns to the start of the menu's line: row 2 gives cell (2, 0), column 3 gives
    // cell (0, 3).
    if (const auto a = was.attachment.lock(); a && a->live() && a->live()->madeView())
        if (auto* grid = qobject_cast<LiveTableView*>(a->live()->madeView()->widget()))
            grid->focusCell(was.row ? was.line : 0, was.row ? 0 : was.line);
}

void TableControls::add(bool row)
{
    const std::shared_ptr<PageTable> table = hoveredTable();
    if (!table) return;
    // The table is already held, so the hover can be dropped before the edit changes the layout
    // under the controls.
    setHover(std::nullopt);
    // The counts from before the edit are the indexes of the new line: with 3 rows, the new one
    // goes in at 3 and cell (3, 0) gets the focus.
    const PageTable::Plan plan = table->plan();
    if (row)
        performTableEdit(table, nullptr, QStringLiteral("Add Row"), m_page.pageHistory.data(),
                         [table, plan] { table->insertRow(plan.rows); }, std::pair(plan.rows, 0));
    else
        performTableEdit(table, nullptr, QStringLiteral("Add Column"), m_page.pageHistory.data(),
                         [table, plan] { table->insertColumn(plan.columns); }, std::pair(0, plan.columns));
}

} // namespace corbelia
