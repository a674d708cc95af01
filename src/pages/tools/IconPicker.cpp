/*
 * Lets the user pick an emoji or a named symbol for a page, search either list, or remove the
 * icon. A change of tab, text or size leads to refresh(), which fills the shown tab's list,
 * empties the other and has the grid lay out its cells again. The grid paints headers and cells
 * itself and reads the lists, the field and the current value through a reference to the view. A
 * click, Return, "Remove icon" or a screen reader's press ends in the same callback; the one
 * open() supplies closes the menu before it touches the library.
 */
#include "pages/tools/IconPicker.h"

#include "interface/Accessibility.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/PaintedElementsAccessible.h"
#include "interface/Symbols.h"
#include "library/Library.h"
#include "pages/document/PageEmoji.h"
#include "pages/document/SymbolCatalogue.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <cmath>

namespace corbelia {

namespace {

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

// Serves both as the space between cells and as the margin at the grid's left and right edges, so
// rebuild() subtracts it twice from the width.
constexpr double gap = 2.2;
constexpr int columns = 8;

} // namespace

QString IconPickerView::cellLabel(const QString& name)
{
    if (PageEmoji::isEmoji(name)) {
        // An emoji without a known name is labelled by the emoji itself, so the label is not left
        // empty. Otherwise only the first letter is raised: "red heart" becomes "Red heart".
        const QString spoken = PageEmoji::names().value(name);
        if (spoken.isEmpty()) return name;
        return spoken.left(1).toUpper() + spoken.mid(1);
    }
    // A symbol missing from the label table gets a label made from its own name.
    return SymbolCatalogue::symbolLabels().value(name, SymbolCatalogue::spacedSymbolLabel(name));
}

// One of the two tabs: a capsule, filled while shown or hovered.
class IconPickerView::TabButton : public QAbstractButton {
public:
    TabButton(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // A click on a tab leaves the keyboard focus in the search field, so typing can go on
        // after the switch.
        setFocusPolicy(Qt::NoFocus);
        // The title gets 13.2 of space on either side, and rounding up keeps it from being cut: a
        // title 40.5 wide gives 66.9, so a button of 67.
        const double w = std::ceil(QFontMetricsF(interFont(14.3, 500)).horizontalAdvance(title) + 26.4);
        setFixedSize(int(w), 31);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0, 0, width(), 30.8);
        // Checked wins over hovered, so the shown tab keeps its stronger fill under the mouse.
        if (isChecked() || underMouse()) p.fillPath(Effects::capsule(r), white(isChecked() ? 0.18 : 0.12));
        p.setFont(interFont(14.3, 500));
        p.setPen(white(isChecked() ? 0.95 : 0.80));
        p.drawText(r, Qt::AlignCenter, text());
    }
    // The fill depends on underMouse(), so entering and leaving must each ask for a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

// The sections' headers and their grids of emoji, drawn in one widget.
class IconPickerView::Grid : public QWidget {
public:
    explicit Grid(IconPickerView& picker)
        : QWidget(nullptr)
        , m_picker(picker)
    {
        // The accessibility factory in offerAccess() finds the grid by this exact name, so the two
        // must change together.
        setObjectName(QStringLiteral("IconPickerGrid"));
        offerAccess();
        // Without tracking, move events arrive only while a button is held, and neither the hover
        // fill nor the tooltips would follow the mouse.
        setMouseTracking(true);
    }
    struct Cell {
        QRectF rect;
        QString name;
    };
    struct Header {
        QRectF rect;
        QString title;
    };
    // A header or a cell, in reading order.
    struct Part {
        bool header = false;
        // An index into the headers or into the cells, depending on the flag above, and not the
        // place in reading order.
        int index = 0;
    };
    // Lays everything out anew from the picker's lists at the current width. All four lists are
    // cleared and refilled together, because parts and keys refer to headers and cells by index.
    void rebuild(bool headers)
    {
        m_cells.clear();
        m_headers.clear();
        m_order.clear();
        m_keys.clear();
        const double w = width() - 2 * gap;
        // Eight cells and the seven gaps between them fill the width. In a grid 320 wide, w is
        // 315.6 and a cell is (315.6 - 15.4) / 8 = 37.525.
        const double cell = (w - (columns - 1) * gap) / columns;
        double y = 0;
        bool first = true;
        std::vector<Section> listed = m_picker.m_sections;
        // The symbols are wrapped as one untitled section, so both tabs share the layout loop
        // below.
        if (m_picker.m_tab == Tab::icons) listed = {Section{QString(), m_picker.m_symbols}};
        for (const Section& s : listed) {
            // Skipped before any spacing is added, so an empty section leaves no blank band and
            // does not count as the first.
            if (s.emoji.isEmpty()) continue;
            if (!first) y += 6.6;
            first = false;
            if (headers && m_picker.m_tab == Tab::emoji) {
                y += 4.4;
                const double h = std::ceil(QFontMetricsF(interFont(12.1, 500)).height());
                // note() must come before the push: the size is then the index the new header is
                // about to get. The cells below follow the same order.
                note({true, int(m_headers.size())}, s.id);
                m_headers.push_back({QRectF(gap + 8.8, y, w - 17.6, h), s.id});
                y += h + 6.6;
            }
            for (int i = 0; i < s.emoji.size(); ++i) {
                // Cells fill row by row: the item at index 10 goes to row 1, column 2.
                const int row = i / columns;
                const int col = i % columns;
                note({false, int(m_cells.size())}, s.emoji[i]);
                m_cells.push_back({QRectF(gap + col * (cell + gap), y + row * (cell + gap), cell, cell), s.emoji[i]});
            }
            // Rounds up so that a part-filled last row counts: 17 items give (17 + 7) / 8 = 3
            // rows. The last row has no gap below it, hence rows - 1. The section is not empty
            // here, so there is at least one row.
            const int rows = (int(s.emoji.size()) + columns - 1) / columns;
            y += rows * cell + (rows - 1) * gap;
        }
        // This can set off another resize event, but with the width unchanged, so resizeEvent()
        // does not come back here. With three rows of 37.525 and no header, y is 116.975 and the
        // height becomes 122.
        setFixedHeight(int(std::ceil(y + 4.4)));
        update();
        // A screen reader reads the grid's elements afresh.
        if (QAccessible::isActive())
            if (QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(this)) {
                QAccessibleEvent reordered(grid, QAccessible::ObjectReorder);
                QAccessible::updateAccessibility(&reordered);
            }
    }
    const std::vector<Cell>& cells() const { return m_cells; }
    const std::vector<Header>& headers() const { return m_headers; }
    const std::vector<Part>& order() const { return m_order; }
    // Compares by name, so an emoji listed both under "Recent" and in its group shows as chosen in
    // both places. Without a current icon no cell is on.
    bool isOn(const Cell& cell) const { return m_picker.m_value && *m_picker.m_value == cell.name; }
    void pick(const Cell& cell) const
    {
        // The name is converted to a temporary optional for the call, so the callback does not
        // hold a reference into the cell list.
        if (m_picker.m_pick) m_picker.m_pick(cell.name);
    }
    // Gives the index of the cell under a point in the grid's own coordinates, or -1 over a
    // header, a gap or the space around the cells.
    int cellAt(QPointF at) const
    {
        for (size_t i = 0; i < m_cells.size(); ++i)
            if (m_cells[i].rect.contains(at)) return int(i);
        return -1;
    }
    // Each header and cell as a screen reader meets it, since the grid
    // paints them itself.
    class Element;
    class Access;
    static void offerAccess();
    // The parts' keys in reading order: each its place and what it shows,
    // so that an element whose place now shows another part goes.
    const QStringList& keys() const { return m_keys; }
    // Finds the part a key stands for, or nothing once a rebuild has put something else in its
    // place. The leading digits give the place, and the whole key must then equal the one now
    // stored there.
    std::optional<Part> partOf(const QString& key) const
    {
        bool ok = false;
        qsizetype end = 0;
        while (end < key.size() && key.at(end).isDigit()) ++end;
        const qsizetype n = key.left(end).toLongLong(&ok);
        // Only digits were read, so the number cannot be negative. A key without leading digits,
        // or with a number too large to convert, leaves ok false and is refused before the list is
        // indexed.
        if (!ok || n >= m_keys.size() || m_keys.at(n) != key) return std::nullopt;
        return m_order[size_t(n)];
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(interFont(12.1, 500));
        p.setPen(white(0.72));
        for (const Header& h : m_headers) p.drawText(h.rect, Qt::AlignLeft | Qt::AlignVCenter, h.title);
        const QFont glyphs = emojiFont(22);
        for (size_t i = 0; i < m_cells.size(); ++i) {
            const Cell& c = m_cells[i];
            // Cells outside the area to repaint are skipped, which spares drawing the whole list
            // when a strip of it scrolls into view.
            if (!c.rect.intersects(e->rect())) continue;
            const bool on = isOn(c);
            if (on || int(i) == m_hovered) {
                QPainterPath box;
                box.addRoundedRect(c.rect, 11, 11);
                p.fillPath(box, white(on ? 0.18 : 0.12));
                if (on) {
                    QPainterPath ring;
                    // Inset by half the pen's width so that the stroke stays inside the cell; the
                    // radius shrinks by the same half, from 11 to 10.5.
                    ring.addRoundedRect(c.rect.adjusted(0.5, 0.5, -0.5, -0.5), 10.5, 10.5);
                    p.setPen(QPen(white(0.08), 1));
                    p.drawPath(ring);
                }
            }
            if (PageEmoji::isEmoji(c.name)) {
                // Set again for each emoji because the painter still holds the header font at
                // first, and the ring may have changed the pen.
                p.setFont(glyphs);
                p.setPen(white(0.95));
                p.drawText(c.rect, Qt::AlignCenter, c.name);
            } else {
                // A name that resolves to no symbol is drawn as a plain document, so its cell is
                // not blank.
                const QString symbol = SymbolCatalogue::symbolName(c.name).value_or(QStringLiteral("doc.text"));
                Symbols::draw(p, c.rect, symbol, white(0.95), 16.5);
            }
        }
    }
    void resizeEvent(QResizeEvent* e) override
    {
        // Cell sizes depend on the width alone, so a change of height is ignored; rebuild() itself
        // changes the height. Headers are asked for only when the query is empty, the same rule
        // refresh() uses.
        if (e->oldSize().width() != width()) rebuild(m_picker.trimmedQuery(m_picker.m_field->text()).isEmpty());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const int hovered = cellAt(e->position());
        // Moves within one cell end here, so the tooltip and the repaint come only when the mouse
        // crosses into another cell or a gap.
        if (hovered == m_hovered) return;
        m_hovered = hovered;
        setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (hovered >= 0)
            QToolTip::showText(mapToGlobal(m_cells[size_t(hovered)].rect.bottomLeft().toPoint()),
                               cellLabel(m_cells[size_t(hovered)].name), this);
        update();
    }
    void leaveEvent(QEvent*) override
    {
        m_hovered = -1;
        update();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        const int at = cellAt(e->position());
        if (at >= 0) pick(m_cells[size_t(at)]);
    }

private:
    IconPickerView& m_picker;
    std::vector<Cell> m_cells;
    std::vector<Header> m_headers;
    // Runs parallel to the keys: entry n of both describes the same part. note() is the one place
    // that adds to either.
    std::vector<Part> m_order;
    QStringList m_keys;
    void note(Part part, const QString& shows)
    {
        // The place is the size before the push. A header "Recent" at place 0 becomes "0#Recent",
        // and a cell at place 3 becomes "3:" followed by its name. The mark between ends the
        // number, so a name that itself starts with a digit is not read as part of the place.
        m_keys.append(QString::number(m_order.size()) + (part.header ? u'#' : u':') + shows);
        m_order.push_back(part);
    }
    int m_hovered = -1;
};

// A header, read as a heading, or a cell, a button named by its label that
// is selected while it shows the page's icon and picks it when pressed.
class IconPickerView::Grid::Element : public PaintedElementAccessible, public QAccessibleActionInterface {
public:
    Element(Grid* grid, QString key)
        : PaintedElementAccessible(grid)
        , m_grid(grid)
        , m_key(std::move(key))
    {
    }
    // An element keeps its key rather than an index, so after a rebuild it either still means the
    // same part or reports itself invalid.
    bool isValid() const override { return part().has_value(); }
    QAccessible::Role role() const override
    {
        const std::optional<Part> p = part();
        return p && p->header ? QAccessible::Heading : QAccessible::Button;
    }
    QString text(QAccessible::Text t) const override
    {
        const std::optional<Part> p = part();
        // Only the name is supplied; other kinds of text, and a part that has gone, give an empty
        // string.
        if (!p || t != QAccessible::Name) return {};
        return p->header ? m_grid->headers()[size_t(p->index)].title : cellLabel(m_grid->cells()[size_t(p->index)].name);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const std::optional<Part> p = part();
        if (!p) {
            s.invalid = true;
            return s;
        }
        if (!p->header) {
            s.selectable = true;
            s.selected = m_grid->isOn(m_grid->cells()[size_t(p->index)]);
        }
        return s;
    }
    // Screen readers expect screen coordinates, while the layout is kept in the grid's own.
    QRect rect() const override
    {
        const std::optional<Part> p = part();
        if (!p) return {};
        const QRectF local =
            p->header ? m_grid->headers()[size_t(p->index)].rect : m_grid->cells()[size_t(p->index)].rect;
        return QRect(m_grid->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface && role() == QAccessible::Button)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override
    {
        const std::optional<Part> p = part();
        // The part is looked up again at the time of the press, so a request that arrives after a
        // rebuild cannot pick whatever took the old place.
        if (name == pressAction() && p && !p->header) m_grid->pick(m_grid->cells()[size_t(p->index)]);
    }

private:
    std::optional<Part> part() const { return m_grid ? m_grid->partOf(m_key) : std::nullopt; }
    // A guarded pointer, because an element may still be held by a reader when the grid is
    // destroyed; part() then finds nothing.
    QPointer<Grid> m_grid;
    QString m_key;
};

class IconPickerView::Grid::Access : public PaintedElementsAccessible {
public:
    explicit Access(Grid* grid)
        : PaintedElementsAccessible(grid, QAccessible::Grouping, QString(), false)
    {
    }

protected:
    QStringList partKeys() const override { return grid()->keys(); }
    QAccessibleInterface* makeElement(const QString& key) const override { return new Element(grid(), key); }
    // Turns a screen point into a key. The cell's index is not its place, since headers also take
    // places: after a header, three cells and a second header, the cell with index 3 is at place
    // 5. A point on a header gives nothing.
    std::optional<QString> partAt(QPoint global) const override
    {
        const int at = grid()->cellAt(grid()->mapFromGlobal(global));
        if (at < 0) return std::nullopt;
        for (size_t n = 0; n < grid()->order().size(); ++n)
            if (!grid()->order()[n].header && grid()->order()[n].index == at) return grid()->keys().at(qsizetype(n));
        return std::nullopt;
    }

private:
    // The cast holds because the factory creates this object only after a dynamic_cast to Grid has
    // succeeded.
    Grid* grid() const { return static_cast<Grid*>(widget()); }
};

void IconPickerView::Grid::offerAccess()
{
    // A static initialised once, so however many pickers are opened the factory is installed a
    // single time.
    static const bool installed = [] {
        // The grid is a plain widget to Qt's type system; its object name
        // tells it from the others.
        QAccessible::installFactory([](const QString& className, QObject* object) -> QAccessibleInterface* {
            if (className != QLatin1String("QWidget") || !Accessibility::isWidget(object) ||
                object->objectName() != QLatin1String("IconPickerGrid"))
                return nullptr;
            // The name alone does not prove the type, so the cast decides; a null result leaves
            // the object to Qt's other factories.
            auto* grid = dynamic_cast<Grid*>(object);
            return grid ? new Access(grid) : nullptr;
        });
        return true;
    }();
    (void)installed;
}

QString IconPickerView::trimmedQuery(const QString& query)
{
    return SymbolCatalogue::normalisedQuery(query);
}

IconPickerView::Tab IconPickerView::initialTab(const std::optional<QString>& icon)
{
    // An icon that is neither an emoji nor a resolvable symbol falls through to the emoji tab, as
    // does a page without an icon.
    if (icon && !PageEmoji::isEmoji(*icon) && SymbolCatalogue::symbolName(*icon)) return Tab::icons;
    return Tab::emoji;
}

std::vector<IconPickerView::Section> IconPickerView::emojiSections(const QString& query)
{
    const QString wanted = trimmedQuery(query);
    std::vector<Section> sections;
    if (wanted.isEmpty()) {
        const QStringList recent = PageEmoji::recent();
        // "Recent" is left out when there is nothing in it, so the first group then leads the
        // list.
        if (!recent.isEmpty()) sections.push_back({QStringLiteral("Recent"), recent});
        for (const PageEmoji::Group& group : PageEmoji::groups()) sections.push_back({group.id, group.emoji});
        return sections;
    }
    Section results{QStringLiteral("Results"), {}};
    for (const QString& emoji : PageEmoji::all()) {
        const QString name = PageEmoji::names().value(emoji);
        // Matches any part of the name, so "ear" finds "red heart". An emoji without a name cannot
        // be found by searching.
        if (!name.isEmpty() && name.contains(wanted)) results.emoji << emoji;
    }
    // Added even when nothing matched, so a list of sections that is not empty can still show
    // nothing; showsNothing() therefore looks inside them.
    sections.push_back(results);
    return sections;
}

IconPickerView::IconPickerView(std::optional<QString> value, std::function<void(const std::optional<QString>&)> pick,
                               Tab tab, QWidget* parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_pick(std::move(pick))
    , m_tab(tab)
{
    setObjectName(QStringLiteral("IconPicker"));
    m_emojiTab = new TabButton(QStringLiteral("Emoji"), this);
    m_emojiTab->setObjectName(QStringLiteral("EmojiTab"));
    m_iconsTab = new TabButton(QStringLiteral("Icons"), this);
    m_iconsTab->setObjectName(QStringLiteral("IconsTab"));
    // A click on the tab already shown unchecks it first, as checkable buttons do; setTab() then
    // checks it again, so one tab stays lit.
    connect(m_emojiTab, &QAbstractButton::clicked, this, [this] { setTab(Tab::emoji); });
    connect(m_iconsTab, &QAbstractButton::clicked, this, [this] { setTab(Tab::icons); });
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("IconSearch"));
    m_field->setFrame(false);
    m_field->setFont(interFont(14.3, 400));
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, white(0.95));
    pal.setColor(QPalette::PlaceholderText, white(0.72));
    m_field->setPalette(pal);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // Return and Enter are caught in eventFilter() before the field handles them.
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, &IconPickerView::refresh);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 0.25); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    // The view paints the "No results" message behind the scroll area, so the area and its
    // contents must be see-through.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_grid = new Grid(*this);
    m_scroll->setWidget(m_grid);
    m_remove = new GlassTextButton(QStringLiteral("Remove icon"), std::nullopt, false, false, [this] {
        // An empty optional tells the callback to remove the icon.
        if (m_pick) m_pick(std::nullopt);
    }, this);
    m_remove->setObjectName(QStringLiteral("removeIcon"));
    m_remove->setEnabled(m_value.has_value());
    m_clear = new GlassTextButton(QStringLiteral("Clear search"), std::nullopt, false, false, [this] {
        // Clearing changes the text, which runs refresh() and hides this button again. The focus
        // then returns to the field for a new search.
        m_field->clear();
        m_field->setFocus();
    }, this);
    m_clear->hide();
    resize(sizeHint());
    // Comes after all the children are made, because it also fills the grid through refresh(),
    // which uses the field, the grid and the clear button.
    setTab(tab);
    // Typing goes straight into the search.
    QPointer<QLineEdit> field(m_field);
    // Waits for the next turn of the event loop, when the constructor has returned and the caller
    // has had a chance to place the view.
    QTimer::singleShot(0, this, [field] {
        if (field) field->setFocus(Qt::OtherFocusReason);
    });
}

QSize IconPickerView::sizeHint() const
{
    // The heights and gaps of resizeEvent() from top to bottom: tabs, search, grid and remove
    // button. They add up to 448.8, so 449; a change in one place must be made in the other.
    return QSize(320, int(std::ceil(30.8 + 8.8 + 35.2 + 8.8 + 321.2 + 8.8 + 35.2)));
}

void IconPickerView::setTab(Tab tab)
{
    m_tab = tab;
    m_emojiTab->setChecked(tab == Tab::emoji);
    m_iconsTab->setChecked(tab == Tab::icons);
    const QString search = tab == Tab::emoji ? QStringLiteral("Search emoji") : QStringLiteral("Search icons");
    m_field->setPlaceholderText(search);
    m_field->setAccessibleName(search);
    refresh();
    // Reset after refresh(), once the new grid has its height.
    m_scroll->verticalScrollBar()->setValue(0);
}

bool IconPickerView::showsNothing() const
{
    if (m_tab == Tab::icons) return m_symbols.isEmpty();
    // True for no sections at all as well as for sections that are all empty.
    return std::all_of(m_sections.begin(), m_sections.end(), [](const Section& s) { return s.emoji.isEmpty(); });
}

void IconPickerView::refresh()
{
    m_sections = m_tab == Tab::emoji ? emojiSections(m_field->text()) : std::vector<Section>();
    m_symbols = m_tab == Tab::icons ? SymbolCatalogue::search(m_field->text()) : QStringList();
    const bool empty = showsNothing();
    m_clear->setVisible(empty);
    m_grid->setVisible(!empty);
    // Rebuilt even while hidden, so that no cells or accessible elements of the previous list
    // remain.
    m_grid->rebuild(trimmedQuery(m_field->text()).isEmpty());
    // The grid repaints itself, but the "No results" text belongs to this view and quotes the
    // query, which changes with each key.
    update();
}

void IconPickerView::submit()
{
    if (!m_pick) return;
    if (m_tab == Tab::icons) {
        if (!m_symbols.isEmpty()) m_pick(m_symbols.front());
        return;
    }
    // With no query this is the first recent emoji, or the first of the first group when there are
    // none; with a query it is the first match.
    if (!m_sections.empty() && !m_sections.front().emoji.isEmpty()) m_pick(m_sections.front().emoji.front());
}

bool IconPickerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            submit();
            // Stops the key here, even when nothing could be picked, so the field does not also
            // act on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void IconPickerView::resizeEvent(QResizeEvent*)
{
    // The running y stays fractional and is rounded only where a child is placed, so rounding
    // errors do not add up: the field lands at 40 (39.6), the grid at 84 (83.6) and the remove
    // button at 414 (413.6).
    const int w = width();
    double y = 0;
    m_emojiTab->move(0, 0);
    m_iconsTab->move(int(std::lround(m_emojiTab->width() + 2.2)), 0);
    y += 30.8 + 8.8;
    m_field->setGeometry(int(35.2), int(std::lround(y)), int(w - 35.2 - 13.2), 35);
    y += 35.2 + 8.8;
    m_scroll->setGeometry(0, int(std::lround(y)), w, int(std::lround(321.2)));
    m_clear->move((w - m_clear->width()) / 2, int(std::lround(y + 44 + 30)));
    y += 321.2 + 8.8;
    m_remove->move(int(w - 2.2 - m_remove->width()), int(std::lround(y)));
    refresh();
}

void IconPickerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The search capsule.
    const QRectF search(0, 30.8 + 8.8, width(), 35.2);
    p.fillPath(Effects::capsule(search), white(0.12));
    Symbols::draw(p, QRectF(search.left(), search.top(), 35.2, 35.2), QStringLiteral("magnifyingglass"), white(0.72), 13.2);
    if (m_clear->isVisible()) {
        p.setFont(interFont(14.3, 400));
        p.setPen(white(0.72));
        // Ends at 151.6, just above the clear button, which resizeEvent() puts at 158.
        const QRectF area(0, search.bottom() + 8.8 + 44, width(), 24);
        // Trimmed as the search is, but in the case it was typed.
        const QString query = SymbolCatalogue::trimBlanks(m_field->text());
        p.drawText(area, Qt::AlignCenter, QStringLiteral("No results for \u201C") + query + QStringLiteral("\u201D"));
    }
}

void IconPickerView::open(Library& library, const QString& pageID, const std::optional<QString>& icon,
                          const QRectF& anchor)
{
    const QString id = QStringLiteral("page-icon:") + pageID;
    // The library is held by a guarded pointer and the page by its ID, so the callback can run
    // after the library has gone and then changes nothing.
    auto pick = [items = QPointer<Library>(&library), pageID](const std::optional<QString>& value) {
        MenuCenter::shared().close();
        if (value) PageEmoji::noteRecent(*value);
        if (items) items->setIcon(pageID, value);
    };
    const Tab tab = initialTab(icon);
    // The view is built when the menu calls this function, with the icon and tab as they stood
    // when open() ran.
    std::vector<MenuEntry> entries = {MenuEntry::custom(QStringLiteral("picker"), [icon, pick, tab] {
        return new IconPickerView(icon, pick, tab);
    })};
    MenuCenter::shared().open(id, anchor, MenuPlacement::bottomStart, 344, std::move(entries));
}

} // namespace corbelia
