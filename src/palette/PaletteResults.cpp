/*
 * Lays out, paints and hit-tests the palette's results, and shows a message with offers when there
 * are no rows. Palette signals drive it: new results run rebuild, which flattens the groups into
 * items with rectangles, and painting, pointer lookup and scrolling then read those same items, so
 * layout has to come first after a change of rows. Clicks and hovers go back to the palette as
 * calls, and the view changes when the palette signals again. The same signals lead to
 * hearSelection and PaletteEmpty::hear, which remember what was last said so that repeated signals
 * are not read out twice.
 */
#include "palette/PaletteResults.h"

#include "interface/Announcer.h"
#include "interface/Fonts.h"
#include "interface/LineHeight.h"
#include "interface/Motion.h"
#include "library/Library.h"
#include "palette/PaletteControls.h"
#include "palette/PaletteIcons.h"
#include "palette/PaletteList.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>

namespace corbelia {

namespace {

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha));
}

// Space around the whole list: layoutItems starts at this height, insets items by it on both sides
// and adds it once more below the last row.
constexpr double listPad = 8.8;
constexpr double headerMultiple = 1.4;
constexpr double headerLine = 13.2 * headerMultiple;

// The first header has less space above its text: 6.6 + 18.48 + 4.4 = 29.48, against 36.08 for
// later ones.
double headerHeight(bool first)
{
    return (first ? 6.6 : 13.2) + headerLine + 4.4;
}

QPalette palette_()
{
    QPalette clear;
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    return clear;
}

QString shownTitle(const Node& node)
{
    return node.title.isEmpty() ? QStringLiteral("Corbelia") : node.title;
}

} // namespace

PaletteResults::List::List(Palette& palette, PaletteResults* owner)
    : QWidget(owner)
    , m_palette(palette)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("PaletteList"));
    // Without tracking, move events would come only while a button is held, and hovering could not
    // reach mouseMoveEvent.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    installListAccessibility();
}

// Stacks headers and rows downwards in the list's own coordinates, which do not change with
// scrolling. For one group holding one row without a snippet, the header starts at 8.8 and is
// 29.48 high, the row starts at 38.28 and is 44 high, and the padding below brings the height to
// 91.08, so the widget is 92 high.
void PaletteResults::List::layoutItems(double width)
{
    m_items.clear();
    double y = listPad;
    const QList<Palette::Group>& groups = m_palette.groups();
    for (int g = 0; g < groups.size(); ++g) {
        const double h = headerHeight(g == 0);
        // A header carries its group's id for headerRect and the row number -1; lookups go by the
        // header flag, so that -1 is never used as an index.
        m_items.push_back({true, groups[g].id, groups[g].label, -1, QRectF(listPad, y, width - 2 * listPad, h)});
        y += h;
        for (const Palette::Row& row : groups[g].rows) {
            const double rh = rowHeight(row);
            m_items.push_back({false, groups[g].id, {}, row.index, QRectF(listPad, y, width - 2 * listPad, rh)});
            y += rh;
        }
    }
    // With no rows the list shrinks to nothing, so neither the padding nor an empty group's header
    // takes room behind the empty state.
    m_height = m_palette.rows().isEmpty() ? 0 : y + listPad;
    resize(static_cast<int>(width), static_cast<int>(std::ceil(m_height)));
    // Each row redraws when its own light turns; nothing else repaints it.
    for (const QMetaObject::Connection& c : m_lightLinks) disconnect(c);
    m_lightLinks.clear();
    for (const Palette::Row& row : m_palette.rows()) {
        PaletteLight* light = m_palette.light(row.id);
        // The link remembers a position, not a row, so the links are dropped and made again with
        // each layout; an old one would repaint whatever row now sits at that number.
        const int index = row.index;
        m_lightLinks.append(connect(light, &PaletteLight::changed, this, [this, index] {
            // The rectangle is looked up when the light turns, and grown by a pixel on each side
            // to take in the soft edge of the rounded highlight.
            update(m_owner->rowRect(index).toAlignedRect().adjusted(-1, -1, 1, 1));
        }));
    }
    update();
}

void PaletteResults::List::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString query = m_palette.shownQuery();
    const QFont headerFont = interFont(13.2, 500);
    const double pad = LineHeight::spacing(13.2, headerMultiple) / 2;
    for (const Item& item : m_items) {
        // Rows touch: a row redrawn alone must not count its neighbours.
        if (!event->region().intersects(item.rect.adjusted(2, 2, -2, -2).toRect())) continue;
        if (item.header) {
            p.setFont(headerFont);
            p.setPen(white(0.72));
            // The label hangs from the bottom of the header, so the differing header heights
            // change the space above the text and not its distance to the first row.
            const QRectF text(item.rect.left() + 13.2, item.rect.bottom() - 4.4 - headerLine, item.rect.width(),
                              headerLine);
            p.drawText(text.adjusted(0, pad - 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item.label);
            continue;
        }
        // The item's number indexes the palette's current rows with no range check, which is why a
        // change of results has to run layoutItems before the next paint.
        const Palette::Row& row = m_palette.rows()[item.row];
        paintRow(p, item.rect, row, query, m_palette.light(row.id)->on());
    }
}

void PaletteResults::List::mouseMoveEvent(QMouseEvent* event)
{
    const int row = m_owner->rowAt(event->position());
    // Headers and padding give -1 and are passed over, so crossing them leaves the selection where
    // it was.
    if (row < 0) return;
    // Window coordinates stay the same when the list scrolls beneath a resting pointer, whereas
    // list coordinates would change as if the pointer had moved.
    const QPointF inWindow = mapTo(window(), event->position());
    m_palette.pointerMoved(inWindow, row);
}

void PaletteResults::List::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const int index = m_owner->rowAt(event->position());
    if (index < 0 || index >= m_palette.rows().size()) return;
    // Held as a copy, so that the node and page stay valid even if opening the row changes the
    // list of rows.
    const Palette::Row row = m_palette.rows()[index];
    // Other modifier bits, such as the keypad's, are masked out so that they cannot spoil the
    // exact comparison below. Ctrl alone or Alt alone opens beside; Ctrl with Shift matches
    // neither and goes to choose.
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers() &
                                       (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::ControlModifier || mods == Qt::AltModifier) m_palette.openBeside(row.node, row.page);
    else m_palette.choose(row.node, row.page);
}

PaletteResults::PaletteResults(Palette& palette, QWidget* parent)
    : QScrollArea(parent)
    , m_palette(palette)
{
    setObjectName(QStringLiteral("PaletteResults"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still holds the scroll position: follow and the return to the top work
    // through its value.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list sets its own size in layoutItems; a resizable area would stretch it to the viewport
    // instead.
    setWidgetResizable(false);
    // The field keeps the keyboard and the list its selected row: the area
    // around them is no place a reader is put on.
    setFocusPolicy(Qt::NoFocus);
    // The glass of the sheet shows through the list.
    QPalette clear = palette_();
    setPalette(clear);
    viewport()->setPalette(clear);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    m_list = new List(palette, this);
    m_list->setPalette(clear);
    m_list->setAutoFillBackground(false);
    setWidget(m_list);
    // A child of the viewport rather than of the list, so it stays put when the list scrolls and
    // remains there when the list has no height.
    m_empty = new PaletteEmpty(palette, viewport());
    // Qt runs slots in the order they were connected, so the items are laid out anew before
    // hearSelection, connected to the same signal further down, tells of the selection.
    connect(&palette, &Palette::resultsChanged, this, &PaletteResults::rebuild);
    // A new query shown changes the highlighting and not the heights, so a repaint is enough.
    connect(&palette, &Palette::shownQueryChanged, this, [this] { m_list->update(); });
    // Searching or not only changes what shows without rows: the rows keep
    // their places.
    connect(&palette, &Palette::searchingChanged, this, &PaletteResults::refreshEmpty);
    // Other rows under the same selected place are a new selected row too.
    connect(&palette, &Palette::resultsChanged, this, &PaletteResults::hearSelection);
    // Scrolling comes first, so that the row is already in view when it is told as the focused
    // one.
    connect(&palette, &Palette::selectedChanged, this, [this] {
        follow();
        hearSelection();
    });
    connect(&palette, &Palette::listTurnChanged, this, [this] {
        // With no groups there is nothing to bring to the top, and the scroll position is left
        // alone.
        if (!m_palette.groups().isEmpty()) verticalScrollBar()->setValue(0);
        hearSelection();
    });
    // The library watch: only changes of the tree while the palette is open
    // bring the results up to date.
    connect(&palette.library(), &Library::revisionChanged, this, [this] { m_palette.libraryChanged(); });
    // The palette may already hold results, for which no signal would come.
    rebuild();
}

void PaletteResults::rebuild()
{
    const double width = viewport()->width();
    m_list->layoutItems(width);
    refreshEmpty();
}

// The order matters: visibility is set first because refresh ends in hear, which stays silent for
// a hidden widget, and the geometry comes last because heightFor measures the message and state
// that refresh has just set.
void PaletteResults::refreshEmpty()
{
    const double width = viewport()->width();
    const bool empty = m_palette.rows().isEmpty();
    m_empty->setVisible(empty);
    m_empty->refresh();
    // Measuring its message lays it out: only a shown one is placed.
    if (empty)
        m_empty->setGeometry(0, 0, static_cast<int>(width), std::max(m_empty->heightFor(static_cast<int>(width)), 10));
}

// Runs after each signal that may have changed the selected row and compares it with what was last
// told. Another row, or the same row in a new result list, counts as a move; the same row in the
// same list is at most a rename. Without a selected row the record is left as it was.
void PaletteResults::hearSelection()
{
    const std::optional<Palette::Row> row = m_palette.selectedRow();
    if (!row) return;
    const QString text = List::spokenText(*row);
    if (row->id == m_heardRow && m_palette.listTurn() == m_heardTurn) {
        // The same row read otherwise (a snippet that the query now finds)
        // is told again, or the reader keeps the old words.
        if (text != m_heardText && listSelectionRenamed(m_list)) m_heardText = text;
        return;
    }
    // A move that was not told is not recorded, so the next signal tries it again. The rename
    // above keeps its old text in the same way.
    if (!listSelectionMoved(m_list)) return;
    m_heardRow = row->id;
    m_heardText = text;
    m_heardTurn = m_palette.listTurn();
}

// The item rectangles span the viewport's width, so a new width needs a new layout even though no
// row changes its height.
void PaletteResults::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    rebuild();
}

// The result is in list coordinates, regardless of scrolling, and is an empty rectangle when no
// such group is laid out.
QRectF PaletteResults::headerRect(const QString& groupID) const
{
    for (const List::Item& item : m_list->items())
        if (item.header && item.groupID == groupID) return item.rect;
    return {};
}

QRectF PaletteResults::rowRect(int index) const
{
    for (const List::Item& item : m_list->items())
        if (!item.header && item.row == index) return item.rect;
    return {};
}

// Takes a point in list coordinates. Rows touch and a rectangle contains its own edges, so a point
// exactly on a shared border belongs to the upper row. Headers, padding and the space outside give
// -1.
int PaletteResults::rowAt(QPointF point) const
{
    for (const List::Item& item : m_list->items())
        if (!item.header && item.rect.contains(point)) return item.row;
    return -1;
}

// Scrolls just for moves made with the keyboard: a row the pointer selects is already under it,
// and scrolling would pull it away.
void PaletteResults::follow()
{
    const int i = m_palette.selected();
    if (!m_palette.movedByKey() || i < 0 || i >= m_palette.rows().size()) return;
    QScrollBar* bar = verticalScrollBar();
    // Moves by the least amount that shows the rectangle, rounding outwards so that no fraction is
    // cut off. In a viewport 300 high, a row ending at 410.3 needs 110.3 and sets the bar to 111;
    // a rectangle already in view moves nothing.
    const auto show = [&](const QRectF& rect) {
        if (rect.top() < bar->value()) bar->setValue(static_cast<int>(rect.top()));
        else if (rect.bottom() > bar->value() + viewport()->height())
            bar->setValue(static_cast<int>(std::ceil(rect.bottom() - viewport()->height())));
    };
    const QList<Palette::Group>& groups = m_palette.groups();
    if (i == 0 && !groups.isEmpty()) {
        // The first row always brings its header to the top edge, even when the row itself is
        // already in view.
        bar->setValue(static_cast<int>(headerRect(groups.first().id).top()));
        return;
    }
    // The first row of a later group shows its header as well. The row is shown afterwards, so it
    // wins if the two do not fit together.
    for (const Palette::Group& group : groups)
        if (!group.rows.isEmpty() && group.rows.first().index == i) show(headerRect(group.id));
    show(rowRect(i));
}

// Depends on whether there is a snippet and not on its words, so layout measures no text. A title
// alone needs 23.1 + 17.6 = 40.7 and is raised to 44; with a snippet it is 23.1 + 20.735 + 17.6 =
// 61.435.
double PaletteResults::rowHeight(const Palette::Row& row)
{
    const double title = 14 * 1.1 * 1.5;
    const double snippet = row.snippet ? 13 * 1.1 * 1.45 : 0;
    return std::max(44.0, title + snippet + 17.6);
}

// Works inwards from both ends: the picture or icon moves x to the right, the date or page chip
// moves right to the left, and the text gets what remains between them.
void PaletteResults::paintRow(QPainter& p, const QRectF& rect, const Palette::Row& row, const QString& query,
                              bool selected)
{
    // One painter serves all rows in turn, so its state is put back at the end of each.
    p.save();
    if (selected) {
        QPainterPath shape;
        shape.addRoundedRect(rect, 22, 22);
        p.fillPath(shape, white(0.12));
    }
    const QRectF inner = rect.adjusted(13.2, 8.8, -13.2, -8.8);
    double x = inner.left();
    // Image files found by meaning get a thumbnail in place of the icon, which starts their text
    // 52.8 from the inner edge instead of 39.6.
    if (row.meaning && row.node.kind == NodeKind::file && row.node.isImage()) {
        PaletteThumbs::paint(p, QRectF(x, rect.center().y() - 19.8, 39.6, 39.6), row.node);
        x += 39.6 + 13.2;
    } else {
        ItemIcon::paint(p, QRectF(x, rect.center().y() - 13.2, 26.4, 26.4), row.node, 22, white(0.8));
        x += 26.4 + 13.2;
    }
    // The trailing date or page chip.
    double right = inner.right();
    // The date comes first: a row with both a date and a page shows no chip.
    if (row.date) {
        const QFont font = interFont(13.2, 400);
        const double w = QFontMetricsF(font).horizontalAdvance(*row.date);
        p.setFont(font);
        p.setPen(white(0.72));
        p.drawText(QRectF(right - w, rect.top(), w + 1, rect.height()), Qt::AlignVCenter | Qt::AlignRight, *row.date);
        right -= w + 13.2;
    } else if (row.page && row.node.kind == NodeKind::file) {
        const QFont font = interFont(13.2, 500);
        const QString chip = QStringLiteral("p. ") + QString::number(*row.page);
        const double w = QFontMetricsF(font).horizontalAdvance(chip) + 15.4;
        const QRectF capsule(right - w, rect.center().y() - 11, w, 22);
        QPainterPath shape;
        shape.addRoundedRect(capsule, 11, 11);
        p.fillPath(shape, white(selected ? 0.1 : 0.06));
        p.setFont(font);
        p.setPen(white(0.72));
        p.drawText(capsule, Qt::AlignCenter, chip);
        right -= w + 13.2;
    }
    // These are the same line heights that rowHeight adds up; the two have to change together or
    // the text no longer fits its row.
    const double lines = 14 * 1.1 * 1.5 + (row.snippet ? 13 * 1.1 * 1.45 : 0);
    const double top = rect.center().y() - lines / 2;
    // A wide date in a narrow list could leave less than nothing, so the width is held to at least
    // 1.
    const QRectF textBox(x, top, std::max(1.0, right - x), lines);
    Highlighted title{shownTitle(row.node), query, 14, white(0.95), white(0.95), std::nullopt};
    const std::optional<Node> parent = Library::shared().node(std::optional<QString>(row.node.parentID));
    if (parent) {
        // The title keeps its width before the parent's name does. (Only
        // here is the title measured: measuring shapes it, as drawing does.)
        Highlighted place{shownTitle(*parent), query, 13, white(0.72), white(0.95), std::nullopt};
        const QFont dash = interFont(14.3, 400);
        const double dashWidth = QFontMetricsF(dash).horizontalAdvance(QStringLiteral("—")) + 13.2;
        // Keeps 30 for the parent's name but gives the title at least 40. With a dash of 27, a box
        // of 300 lets the title grow to 243 and leaves the name 30; a box of 60 gives the title up
        // to 40, and if it takes them all the room is -7 and the name is left out.
        const double titleWidth = std::min(title.width(), std::max(40.0, textBox.width() - dashWidth - 30));
        title.paint(p, QRectF(textBox.left(), top, titleWidth, title.lineBox()), 1, row.node.kind == NodeKind::file);
        const double after = textBox.left() + titleWidth;
        const double room = textBox.right() - after - dashWidth;
        if (room > 8) {
            // Set like the title, so that it sits on the title's baseline.
            Highlighted separator{QStringLiteral("—"), QString(), 13, white(0.72), white(0.72), 1.5 * 14 / 13};
            separator.paint(p, QRectF(after + 6.6, top, dashWidth, title.lineBox()));
            // The name is set smaller than the title, so half the difference in line height
            // centres it on the title's line.
            const double lift = (title.lineBox() - place.lineBox()) / 2;
            place.paint(p, QRectF(after + dashWidth, top + lift + 0.6, room, place.lineBox()));
        }
    } else {
        title.paint(p, QRectF(textBox.left(), top, textBox.width(), title.lineBox()), 1,
                    row.node.kind == NodeKind::file);
    }
    if (row.snippet) {
        Highlighted snippet{*row.snippet, query, 13, white(0.72), white(0.95), std::nullopt};
        snippet.paint(p, QRectF(textBox.left(), top + title.lineBox(), textBox.width(), snippet.lineBox()));
    }
    p.restore();
}

PaletteEmpty::PaletteEmpty(Palette& palette, QWidget* parent)
    : QWidget(parent)
    , m_palette(palette)
{
    setObjectName(QStringLiteral("PaletteEmpty"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

// Names the filters that are set. A place that the library does not find counts as none, so the
// sentence falls back to the form without it.
QString PaletteEmpty::invitation(const Palette& palette)
{
    const std::optional<Node> place = palette.library().node(palette.within());
    const std::optional<Space> space = palette.library().space();
    const QString spaceName = space ? space->name : QStringLiteral("My Space");
    if (palette.kind()) {
        const QString label = Palette::kindGroupLabel(*palette.kind()).toLower();
        return place ? QStringLiteral("No ") + label + QStringLiteral(" in ") + place->title + QStringLiteral(" yet.")
                     : QStringLiteral("No ") + label + QStringLiteral(" yet.");
    }
    if (place) return QStringLiteral("Nothing in ") + place->title + QStringLiteral(" yet.");
    return QStringLiteral("Find files, folders, and page contents in ") + spaceName + u'.';
}

// Each filter adds its own "in": with the label "Files" and a place called Travel, the text reads:
// No results for “plan” in files in Travel (titles only).
QString PaletteEmpty::noResults(const Palette& palette)
{
    QStringList scope;
    if (palette.kind()) scope.append(Palette::kindGroupLabel(*palette.kind()).toLower());
    if (const std::optional<Node> place = palette.library().node(palette.within())) scope.append(place->title);
    QString text = QStringLiteral("No results for “") + palette.trimmedQuery() + QStringLiteral("”");
    if (!scope.isEmpty()) text += QStringLiteral(" in ") + scope.join(QStringLiteral(" in "));
    if (palette.titleOnly()) text += QStringLiteral(" (titles only)");
    return text;
}

// Chooses the state from the palette, then brings the message, the buttons and what readers hear
// in line with it. It runs again for changes that leave the state as it was, a resize among them,
// so the delay and the buttons are guarded against starting over.
void PaletteEmpty::refresh()
{
    State next = State::invite;
    if (!m_palette.rows().isEmpty()) next = State::none;
    else if (m_palette.trimmedQuery().isEmpty()) next = State::invite;
    else if (m_palette.searching()) next = State::searching;
    else next = State::nothing;
    // Once the search is over the pending delay is cancelled, or its callback would put
    // "Searching…" over the result.
    if (next != State::searching && m_searchingDelay) {
        m_searchingDelay();
        m_searchingDelay = nullptr;
    }
    // Counts from entering the state: further refreshes during the same search do not start the
    // 0.4 s again.
    if (next == State::searching && m_state != State::searching) {
        // Only a search that takes longer than 0.4 s says so.
        m_searchingShown = false;
        m_searchingAlpha = 0;
        // The clock may call back after this widget has gone, so the callback holds a pointer that
        // turns null with it.
        QPointer<PaletteEmpty> self(this);
        m_searchingDelay = m_palette.clock().after(0.4, [self] {
            if (!self) return;
            self->m_searchingDelay = nullptr;
            self->m_searchingShown = true;
            self->m_message = QStringLiteral("Searching…");
            auto* fade = new QVariantAnimation(self);
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            fade->setDuration(150);
            fade->setEasingCurve(timingCurve(0.22, 1, 0.36, 1));
            QObject::connect(fade, &QVariantAnimation::valueChanged, self, [self](const QVariant& v) {
                self->m_searchingAlpha = v.toDouble();
                self->update();
            });
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }
    m_state = next;
    switch (m_state) {
    case State::none: m_message.clear(); break;
    case State::invite: m_message = invitation(m_palette); break;
    case State::searching: m_message = m_searchingShown ? QStringLiteral("Searching…") : QString(); break;
    case State::nothing: m_message = noResults(m_palette); break;
    }
    const std::optional<QString> url = m_state == State::nothing ? m_palette.websiteURL() : std::nullopt;
    // The key says which offers are up. They are made anew only when it changes, so a refresh with
    // the same outcome keeps the same buttons, along with any focus on them.
    const QString buttonsFor = m_state == State::nothing ? (url ? QStringLiteral("web ") + *url : QStringLiteral("ask"))
                                                         : QString();
    if (buttonsFor != m_buttonsFor) {
        m_buttonsFor = buttonsFor;
        qDeleteAll(m_buttons);
        m_buttons.clear();
        QPointer<Palette> palette(&m_palette);
        // One button of each set gets the key cap: saving the website when there is an address,
        // otherwise asking the coworker. PaletteFooter::openHint names the same action, so the two
        // need the same order of choice.
        const auto make = [&](const QString& title, const QString& symbol, bool cap, std::function<void()> action) {
            auto* button = new PaletteControl(PaletteControl::Kind::soft, this);
            button->setText(title);
            button->setSymbol(symbol);
            button->setKeyCap(cap);
            connect(button, &QAbstractButton::clicked, this, action);
            button->show();
            button->arrive();
            m_buttons.append(button);
        };
        if (m_state == State::nothing && url) {
            const QString address = *url;
            make(QStringLiteral("Save website"), QStringLiteral("globe"), true, [palette, address] {
                if (palette) palette->saveWebsite(address);
            });
            make(QStringLiteral("Ask the coworker"), {}, false, [palette] {
                if (palette) palette->askCoworker();
            });
        } else if (m_state == State::nothing) {
            make(QStringLiteral("Ask the coworker"), {}, true, [palette] {
                if (palette) palette->askCoworker();
            });
        }
    }
    place();
    update();
    hear();
}

void PaletteEmpty::hear()
{
    // A result list with no rows is nothing the reader can move to: its words
    // are said once each time they come. The plain invitation of an opening
    // palette is left to the field's own placeholder, and "Searching…" is a
    // wait, not a result.
    const bool says = m_state == State::nothing || (m_state == State::invite && m_palette.hasFilters());
    if (!says) {
        // Forgetting the words when rows come back lets the same message be said the next time
        // results run out. A search in between does not clear them.
        if (m_state == State::none) m_heard.clear();
        return;
    }
    // Returning before the words are recorded means that a message held back while hidden or
    // closed can still be said by a later refresh.
    if (m_message == m_heard || !isVisible() || !m_palette.isOpen()) return;
    m_heard = m_message;
    Announcer::announce(m_message);
}

// The fixed parts add up to 88 in both layouts, so a text 20 high gives 108 with or without
// buttons. An empty message is measured as one letter, which keeps one line's room.
int PaletteEmpty::heightFor(int width) const
{
    const QFontMetricsF metrics(interFont(14.3, 400));
    const QRectF text = metrics.boundingRect(QRectF(0, 0, std::min(308.88, double(width)), 1000),
                                             Qt::AlignHCenter | Qt::TextWordWrap, m_message.isEmpty() ? QStringLiteral("X") : m_message);
    if (m_state == State::nothing) return static_cast<int>(26.4 + text.height() + 13.2 + 30.8 + 17.6);
    return static_cast<int>(44 + text.height() + 44);
}

void PaletteEmpty::place()
{
    if (m_buttons.isEmpty()) return;
    const QFontMetricsF metrics(interFont(14.3, 400));
    const QRectF text = metrics.boundingRect(QRectF(0, 0, std::min(308.88, double(width())), 1000),
                                             Qt::AlignHCenter | Qt::TextWordWrap, m_message);
    // Starts one gap below zero because n buttons have n - 1 gaps. Widths of 120 and 160 give
    // 288.8, so in a widget 400 wide the first button starts at 55.6.
    double total = -8.8;
    for (PaletteControl* b : m_buttons) total += b->sizeHint().width() + 8.8;
    double x = (width() - total) / 2;
    // Has to match the top margin in paintEvent and the sum in heightFor, or the buttons run into
    // the text or out of the widget.
    const double y = 26.4 + text.height() + 13.2;
    for (PaletteControl* b : m_buttons) {
        b->setGeometry(static_cast<int>(x), static_cast<int>(y), b->sizeHint().width(), 31);
        x += b->sizeHint().width() + 8.8;
    }
}

void PaletteEmpty::resizeEvent(QResizeEvent*)
{
    place();
}

void PaletteEmpty::paintEvent(QPaintEvent*)
{
    if (m_message.isEmpty()) return;
    QPainter p(this);
    p.setFont(interFont(14.3, 400));
    p.setPen(white(0.72));
    // Just the searching text follows the fade; other states are painted at full strength whatever
    // the alpha was left at.
    if (m_state == State::searching) p.setOpacity(m_searchingAlpha);
    const double w = std::min(308.88, double(width()));
    const double top = m_state == State::nothing ? 26.4 : 44;
    p.drawText(QRectF((width() - w) / 2, top, w, height()), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               m_message);
}

} // namespace corbelia
