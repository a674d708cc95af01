/*
 * Runs the trash screen: a searchable, paged list of deleted items beside a detail card, with
 * restoring, deleting for good and keyboard control. A library revision, a new search, a new page
 * and a deletion lead to refresh(), which works out the visible nodes, rebuilds the rows if they
 * differ and ends in refreshSelection() for the marks and the card. The selection is kept as ids
 * in m_selection, apart from the row widgets, so it outlives a rebuild. While shown, the screen
 * filters the whole application's events for its keys.
 */
#include "trash/TrashScreen.h"


#include "canvas/cards/ShadowTiles.h"
#include "canvas/model/CanvasModel.h"
#include "interface/Accessibility.h"
#include "interface/Buttons.h"
#include "interface/FractionRow.h"
#include "interface/Fonts.h"
#include "interface/GlassField.h"
#include "interface/LineHeight.h"
#include "interface/MenuCenter.h"
#include "interface/MenuEntry.h"
#include "interface/PressStyle.h"
#include "interface/SmallViews.h"
#include "interface/TabularLabel.h"
#include "interface/Theme.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "panes/Panes.h"
#include "trash/TrashChrome.h"
#include "trash/TrashDetail.h"
#include "trash/TrashLabel.h"
#include "trash/TrashPaging.h"
#include "trash/TrashRow.h"
#include "trash/TrashRowsAccessibility.h"
#include "trash/TrashSticky.h"
#include "viewers/Viewer.h"

#include <QApplication>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace corbelia {

namespace {

// The fallback must match the one in TrashRow, which draws the same titles, or messages would name
// an item differently from its row.
QString shownTitle(const Node& node)
{
    return node.title.isEmpty() ? QStringLiteral("Corbelia") : node.title;
}

QStringList idsOf(const QList<Node>& nodes)
{
    QStringList ids;
    for (const Node& node : nodes) ids.push_back(node.id);
    return ids;
}

// A white rounded box with the hairline edge, behind the rows and the empty
// state's texts.
class RoundedBox : public QWidget {
public:
    RoundedBox(QColor fill, double radius, bool edge, QWidget* parent)
        : QWidget(parent)
        , m_fill(fill)
        , m_radius(radius)
        , m_edge(edge)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // Inset by half a unit so that the 1-wide edge lies on whole pixels and inside the widget.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        p.fillPath(box, m_fill);
        if (m_edge) {
            p.setPen(QPen(QColor(0, 0, 0, 18), 1));
            p.drawPath(box);
        }
    }

private:
    QColor m_fill;
    double m_radius;
    bool m_edge;
};

// The content column. It casts the detail card's shadow, which reaches
// past the slot the card moves in.
class ContentColumn : public QWidget {
public:
    using QWidget::QWidget;
    // Paints in the column's coordinates, beneath its children. When unset, nothing is painted.
    std::function<void(QPainter&)> under;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!under) return;
        QPainter p(this);
        under(p);
    }
};

// The search field's clear button: the filled cross in a circle, which is
// also all that a click hits.
class ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent)
        : QAbstractButton(parent)
        , m_press(new PressStyle(this))
    {
        setObjectName(QStringLiteral("TrashSearchClear"));
        setAccessibleName(QStringLiteral("Clear the search"));
        // A click must not take the focus from the search field; the handler in build() puts it
        // there in any case.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(24, 24); // 24.2 on whole pixels
    }

protected:
    // Measures from the middle of the pixel. In the 24 by 24 button the radius is 12: pixel (0, 0)
    // lies about 16.3 from the centre and misses, while (12, 0) lies about 11.5 away and hits.
    bool hitButton(const QPoint& pos) const override
    {
        const QPointF centre = QRectF(rect()).center();
        const double radius = std::min(width(), height()) / 2.0;
        return QLineF(centre, QPointF(pos) + QPointF(0.5, 0.5)).length() <= radius;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_press->apply(p);
        drawSymbolOrMark(p, QRectF(rect()), QStringLiteral("xmark.circle.fill"), QColor::fromRgbF(1, 1, 1, 0.62f),
                         14.3);
    }

private:
    PressStyle* m_press;
};

// Used both to paint the shadow and, in placeCard(), to find the area to repaint. With two
// different values, parts of an old shadow would stay on the screen.
constexpr BoxShadow cardShadow{19.8, 19.8, 44, -26.4, 0.25};

} // namespace

// build() comes first because refresh() touches nearly every widget it makes. The closing
// refresh() fills the screen without waiting for a first revision signal.
TrashScreen::TrashScreen(Library& library, CanvasModel& model, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_model(&model)
{
    setObjectName(QStringLiteral("TrashScreen"));
    build();
    connect(&m_library, &Library::revisionChanged, this, [this] { refresh(); });
    // A question about deleting for good belongs to the open Trash, so leaving the Trash closes
    // it.
    connect(&model, &CanvasModel::showTrashChanged, this, [this] {
        if (m_model && !m_model->showTrash()) TrashForever::shared().dismiss();
    });
    refresh();
}

// The question is shared across the application and can outlive the screen, so it is closed here,
// as is the application-wide event filter.
TrashScreen::~TrashScreen()
{
    stopKeys();
    TrashForever::shared().dismiss();
}

// The chrome gets its own copy of goBack, so that going back there and with Escape in handleKey()
// follow the same hook. Setting hooks again replaces both.
void TrashScreen::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
    m_chrome->goBack = m_hooks.goBack;
}

// Nests a scroll area, a holder and the content column, which is at most 1298 wide; the layout
// centres it when the holder is wider. From top to bottom the column has the title, the counts and
// search, either the empty state or the list with its card, and the pager.
void TrashScreen::build()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("TrashScroll"));
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* content = new ContentColumn(holder);
    // Reads m_cardShadow at paint time; placeCard() keeps it up to date and empties it while the
    // list is hidden.
    content->under = [this](QPainter& p) {
        if (!m_cardShadow.isEmpty()) cardShadow.paint(p, m_cardShadow);
    };
    m_column = content;
    m_column->setObjectName(QStringLiteral("trashContent"));
    m_column->setMaximumWidth(1298);
    centring->addWidget(m_column);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(35, 97, 35, 70);
    column->setSpacing(0);

    m_title = trashLabel(QStringLiteral("Trash"), 30.8, 700, colorFromHex(0x1C1C1E), m_column);
    m_title->setObjectName(QStringLiteral("trash-top"));
    Accessibility::setTraits(m_title, {QAccessible::Heading});
    QFont titleFont = m_title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.616);
    m_title->setFont(titleFont);
    column->addWidget(m_title);
    column->addSpacing(4);
    auto* about = trashLabel<LineHeightLabel>(QString(), 14.3, 400, colorFromHex(0x6E6E73), m_column);
    about->setObjectName(QStringLiteral("TrashAbout"));
    about->setText(QStringLiteral("Items are deleted for good after 30 days. Folders include their deleted contents. "
                                  "Items deleted earlier stay in Trash when their folder is restored."),
                   14.3, 1.45);
    about->setWordWrap(true);
    about->setMaximumWidth(482);
    column->addWidget(about);
    column->addSpacing(26);

    // The counts stand 8.8 from the button, closer than the row's 17.6.
    auto* counts = new QHBoxLayout;
    counts->setSpacing(0);
    m_empty = new GlassSecondaryButton(
        QStringLiteral("Empty Trash…"), colorFromHex(0xD70015), true, [this] { emptyTrash(); }, m_column);
    m_empty->setObjectName(QStringLiteral("TrashEmpty"));
    counts->addWidget(m_empty);
    counts->addSpacing(9);
    m_counts = trashLabel<TabularLabel>(QString(), 14.3, 400, colorFromHex(0x6E6E73), m_column);
    m_counts->setObjectName(QStringLiteral("TrashCounts"));
    counts->addWidget(m_counts);
    counts->addSpacing(18);
    counts->addStretch(1);
    auto* searchRow = new QWidget;
    auto* searchLine = new QHBoxLayout(searchRow);
    searchLine->setContentsMargins(0, 0, 0, 0);
    searchLine->setSpacing(9);
    auto* glass = new SwapIcon(QStringLiteral("magnifyingglass"), QColor::fromRgbF(1, 1, 1, 0.62f), 13.75, searchRow);
    glass->setFixedSize(16, 16);
    glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    searchLine->addWidget(glass);
    m_search = new QLineEdit(searchRow);
    m_search->setPlaceholderText(QStringLiteral("Search the Trash"));
    m_search->setAccessibleName(QStringLiteral("Search the Trash"));
    m_search->setObjectName(QStringLiteral("TrashSearch"));
    m_search->installEventFilter(this);
    searchLine->addWidget(m_search, 1);
    auto* clear = new ClearButton(searchRow);
    connect(clear, &QAbstractButton::clicked, this, [this] {
        m_search->clear();
        m_search->setFocus(Qt::MouseFocusReason);
    });
    m_clear = clear;
    clear->hide();
    searchLine->addWidget(clear);
    // Clicks on the glass around the line edit also put the keyboard in the search.
    m_searchField = new GlassField(
        searchRow, std::nullopt, 15.4, 15.4, [this] { m_search->setFocus(Qt::MouseFocusReason); }, m_column);
    m_searchField->setFixedWidth(286);
    counts->addWidget(m_searchField);
    connect(m_search, &QLineEdit::textChanged, this, &TrashScreen::searchChanged);
    auto* countsBox = new QWidget(m_column);
    countsBox->setMinimumHeight(44); // the search field's own height
    countsBox->setLayout(counts);
    counts->setContentsMargins(0, 0, 0, 0);
    column->addWidget(countsBox);
    column->addSpacing(18);

    auto* emptyBox = new RoundedBox(colorFromHex(0xF4F4F7), 22, false, m_column);
    emptyBox->setObjectName(QStringLiteral("TrashEmptyState"));
    auto* emptyColumn = new QVBoxLayout(emptyBox);
    emptyColumn->setContentsMargins(20, 35, 20, 35);
    emptyColumn->setSpacing(4);
    m_emptyTitle = trashLabel(QString(), 15.4, 500, colorFromHex(0x48484A), emptyBox);
    m_emptyLine = trashLabel(QString(), 14.3, 400, colorFromHex(0x6E6E73), emptyBox);
    for (QLabel* l : {m_emptyTitle, m_emptyLine}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        emptyColumn->addWidget(l);
    }
    m_emptyBox = emptyBox;
    // With nothing listed the keyboard rests on the words the screen shows
    // in the list's place, heard once as what they say, not as a bare area
    // named for a list that is not there.
    Accessibility::setTraits(m_emptyBox, {QAccessible::StaticText, false, true});
    column->addWidget(emptyBox);

    m_listRow = new QWidget(m_column);
    auto* fractions = new FractionRow({1.0, 1.15}, 22, m_listRow);
    m_rowsColumn = new RoundedBox(Qt::white, 19.8, true, m_listRow);
    m_rowsColumn->setObjectName(QStringLiteral("TrashRows"));
    // Done right after the column is made, because Qt keeps an accessible interface once it has
    // been created; marked later, the column could already be known as a plain widget.
    TrashRowsAccessibility::install(m_rowsColumn);
    // The list holds the keyboard while the arrow keys move through it, so
    // that a reader hears the list and its focused row, not a bare area.
    m_rowsColumn->setFocusPolicy(Qt::StrongFocus);
    m_rowsLayout = new QVBoxLayout(m_rowsColumn);
    // Rows and their 1-point dividers follow each other with no room between.
    m_rowsLayout->setContentsMargins(1, 1, 1, 1);
    m_rowsLayout->setSpacing(0);
    fractions->addWidget(m_rowsColumn);
    // The card moves inside a slot as tall as the row, so that it can keep
    // in view beside a long list.
    m_detailSlot = new QWidget(m_listRow);
    m_detailSlot->setObjectName(QStringLiteral("TrashDetailSlot"));
    m_detail = new TrashDetail(m_library, m_detailSlot);
    // A height to start with; placeCard() sets the real one from the viewport.
    m_detail->setFixedHeight(704);
    m_detail->restore = [this](const QList<Node>& items) { restore(items); };
    m_detail->askForever = [this](const QList<Node>& items) { askForever(TrashForeverAsk::some(items)); };
    fractions->addWidget(m_detailSlot);
    // The row and the slot are watched because layout passes move and resize them without the
    // screen itself being resized; eventFilter() then places the card again.
    m_listRow->installEventFilter(this);
    m_detailSlot->installEventFilter(this);
    // Connected before the scroll area has its widget; placeCard() returns early until then.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeCard(); });
    column->addWidget(m_listRow);

    m_pager = new QWidget(m_column);
    auto* pager = new QHBoxLayout(m_pager);
    pager->setContentsMargins(0, 22, 0, 0);
    // Both pager buttons step from currentPage(), not from m_page, so they start at the page on
    // display even if the list has shrunk since m_page was set.
    auto* previous = new AccentButton(
        QStringLiteral("Previous"), colorFromHex(0x0071E3), true, [this] { setPage(currentPage() - 1); }, m_pager);
    previous->setObjectName(QStringLiteral("TrashPrevious"));
    previous->setIcon(QStringLiteral("chevron.left"));
    auto* next = new AccentButton(
        QStringLiteral("Next"), colorFromHex(0x0071E3), true, [this] { setPage(currentPage() + 1); }, m_pager);
    next->setObjectName(QStringLiteral("TrashNext"));
    next->setTrailingIcon(QStringLiteral("chevron.right"));
    pager->addWidget(previous);
    pager->addStretch(1);
    pager->addWidget(next);
    m_previous = previous;
    m_next = next;
    column->addWidget(m_pager);
    column->addStretch(1);
    m_scroll->setWidget(holder);
    // Setting the widget turned its fill on: the paper shows through it.
    holder->setAutoFillBackground(false);

    m_chrome = new TrashChrome(*m_model, this);
}

// Matches the applied search, the trimmed text in m_applied, not the raw text in the field. The
// revision goes along so that the answer belongs to the library's present state.
QList<Node> TrashScreen::shown()
{
    return m_list.nodes(m_library, m_library.revision(), m_applied);
}

// Ignores the search. "Empty Trash…" is shown by this list and emptying deletes by it, so a search
// that hides items does not spare them.
QList<Node> TrashScreen::everything()
{
    return m_list.nodes(m_library, m_library.revision(), QString());
}

int TrashScreen::currentPage()
{
    return TrashPaging::currentPage(m_page, int(shown().size()));
}

QList<Node> TrashScreen::rows()
{
    return TrashPaging::rows(shown(), currentPage());
}

// Asks for visibility relative to the screen, so the answer holds even while the screen itself is
// not shown.
QString TrashScreen::countsText() const
{
    return m_counts->isVisibleTo(this) ? m_counts->text() : QString();
}

QStringList TrashScreen::rowTitles() const
{
    QStringList titles;
    for (const TrashRow* row : m_rows) titles.push_back(shownTitle(row->node()));
    return titles;
}

// Brings every part in line with the library, the search and the page. It can run at any time,
// even from inside a row's click, so it leaves the rows alone when their nodes are unchanged and
// otherwise deletes them later.
void TrashScreen::refresh()
{
    const QList<Node> list = shown();
    const int page = currentPage();
    const QList<Node> pageRows = TrashPaging::rows(list, page);
    const bool searching = !m_applied.isEmpty();
    m_empty->setVisible(!everything().isEmpty());
    m_counts->setVisible(!list.isEmpty());
    m_counts->setText(TrashPaging::countsText(int(list.size()), page, int(pageRows.size()), searching));
    m_emptyBox->setVisible(list.isEmpty());
    m_emptyTitle->setText(searching ? QStringLiteral("Nothing in Trash matches “") + m_applied + QStringLiteral("”")
                                    : QStringLiteral("Trash is empty"));
    m_emptyLine->setText(searching
                             ? QStringLiteral("Try a different word, or clear the search.")
                             : QStringLiteral("Deleted folders, pages and files wait here until you restore them."));
    Accessibility::rename(m_emptyBox, m_emptyTitle->text());
    // Left alone when unchanged, so that a refresh does not tell readers of a new description.
    if (m_emptyBox->accessibleDescription() != m_emptyLine->text())
        m_emptyBox->setAccessibleDescription(m_emptyLine->text());
    // Taken before the list is hidden: hiding it moves the focus away, and hasFocus() would then
    // say no. isHidden() looks at the list's own flag, so the test also works before the screen is
    // on display.
    const bool listGoes = list.isEmpty() && !m_listRow->isHidden();
    const bool hadKeys = m_rowsColumn->hasFocus() || m_questionHadKeys;
    // Used up by one refresh, so a later, unrelated change does not pull the keyboard to the empty
    // state.
    m_questionHadKeys = false;
    m_listRow->setVisible(!list.isEmpty());
    m_emptyBox->setFocusPolicy(list.isEmpty() ? Qt::StrongFocus : Qt::NoFocus);
    // Opened empty, the Trash gives the keyboard to its empty state; while
    // a search finds nothing, the field keeps it.
    setFocusProxy(!list.isEmpty() ? m_rowsColumn : searching ? nullptr : m_emptyBox);
    if (listGoes && hadKeys) m_emptyBox->setFocus(Qt::OtherFocusReason);
    m_pager->setVisible(list.size() > TrashPaging::perPage);
    m_previous->setVisible(TrashPaging::hasPrevious(page));
    m_next->setVisible(TrashPaging::hasNext(page, int(list.size())));

    QStringList wanted = idsOf(pageRows);
    QStringList have;
    for (const TrashRow* row : m_rows) have.push_back(row->node().id);
    // The ids are compared first, which also makes the lengths equal, so the loop below can index
    // both lists. It catches an item that kept its place but changed, such as in its title.
    bool same = wanted == have;
    if (same)
        for (qsizetype i = 0; i < m_rows.size(); ++i) same = same && m_rows[i]->node() == pageRows[i];
    if (!same) {
        m_rows.clear();
        while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
            // Rows and dividers alike; a row may be what was just clicked.
            if (QWidget* old = item->widget()) {
                // Deletion waits for the event loop, so the old rows are hidden at once;
                // TrashRowsAccessibility also passes over hidden rows when it looks for the
                // current one.
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
        for (qsizetype i = 0; i < pageRows.size(); ++i) {
            // Built with its selected mark already set, so a rebuild does not announce a change of
            // selection. The current mark follows in refreshSelection().
            auto* row = new TrashRow(pageRows[i], m_selection.selected.contains(pageRows[i].id), m_rowsColumn);
            row->setMinimumHeight(45);
            // The callbacks get a reference to the row's own node. It stays valid through a
            // refresh they cause, because replaced rows are not deleted until later.
            row->pick = [this](const Node& node, Qt::KeyboardModifiers modifiers) { pick(node, modifiers); };
            row->restore = [this](const Node& node) { restore({node}); };
            row->menu = [this](const Node& node, QPoint at) { openMenu(node, at); };
            m_rowsLayout->addWidget(row);
            m_rows.push_back(row);
            // Dividers stand between rows, not after the last: three rows get two.
            if (i + 1 < pageRows.size()) {
                auto* line = new QWidget(m_rowsColumn);
                line->setFixedHeight(1);
                line->setStyleSheet(QStringLiteral("background: rgba(0,0,0,0.07);"));
                Accessibility::hide(line);
                m_rowsLayout->addWidget(line);
            }
        }
        // The box can be taller than its rows, since the list row is at least as high as the card.
        // The stretch takes the extra room and keeps the rows at the top.
        m_rowsLayout->addStretch(1);
    }
    placeCard();
    refreshSelection();
}

// Carries m_selection over to the rows and the card without rebuilding anything. Call it after
// each change to the selection that no refresh() follows.
void TrashScreen::refreshSelection()
{
    const QList<Node> pageRows = rows();
    const std::optional<qsizetype> current = m_selection.current(pageRows);
    const QString currentID = current ? pageRows[*current].id : QString();
    for (TrashRow* row : m_rows) {
        // Set before setSelected(), which announces the change; a reader asking at that moment
        // must already find the right current row. The test on `current` keeps the empty fallback
        // id from being compared.
        row->setCurrent(current && row->node().id == currentID);
        row->setSelected(m_selection.selected.contains(row->node().id));
    }
    // The ids are looked up in the library, so the card gets nodes as they are now and not the
    // copies held by the rows.
    m_detail->show(TrashList::chosen(m_selection.selected, m_library));
}

// Takes the typed text, trims it and refreshes only if the search itself changed. For " ab " the
// bounds end at 1 and 3, giving "ab"; for text of spaces alone they meet at the end, which gives
// no search. A space typed after a word therefore costs nothing.
void TrashScreen::searchChanged(const QString& typed)
{
    m_clear->setVisible(!typed.isEmpty());
    m_searchField->setTrailing(typed.isEmpty() ? 15.4 : 8.8);
    // Spaces and tabs at the ends are no part of the search.
    qsizetype from = 0;
    qsizetype to = typed.size();
    while (from < to && (typed[from] == u' ' || typed[from] == u'\t')) ++from;
    while (to > from && (typed[to - 1] == u' ' || typed[to - 1] == u'\t')) --to;
    const QString trimmed = typed.mid(from, to - from);
    if (trimmed == m_applied) return;
    // Set before pageChanged(), whose rows() must already follow the new search.
    m_applied = trimmed;
    if (m_page != 0) {
        m_page = 0;
        pageChanged();
    }
    refresh();
}

// Keeps the page from going below 0 but sets no upper bound here; currentPage() relates it to the
// number of items.
void TrashScreen::setPage(int page)
{
    if (page == m_page) return;
    m_page = std::max(0, page);
    pageChanged();
    refresh();
}

// Scrolls to the top and trims the selection against the rows of the new page. m_page and
// m_applied must already have their new values, because rows() reads them. The caller still has to
// call refresh().
void TrashScreen::pageChanged()
{
    m_scroll->verticalScrollBar()->setValue(0);
    m_selection.trim(rows());
}

// Ctrl is tested before Shift, so with both held the click counts as a Ctrl-click. The rows of the
// present page go along because a Shift-click needs their order.
void TrashScreen::pick(const Node& node, Qt::KeyboardModifiers modifiers)
{
    if (m_model) m_model->focusCanvas();
    // Ctrl-click adds to the picked items or takes one away, as in file managers.
    const auto click = modifiers & Qt::ControlModifier ? TrashSelection::Click::command
                       : modifiers & Qt::ShiftModifier ? TrashSelection::Click::shift
                                                       : TrashSelection::Click::plain;
    m_selection.pick(node.id, click, rows());
    refreshSelection();
}

// One restored item is named, as in “Notes” restored; more are counted, with the digits grouped as
// the default locale does.
QString TrashScreen::restoredTitle(const QList<Node>& given, const QStringList& restored)
{
    if (restored.size() == 1)
        for (const Node& node : given)
            if (node.id == restored.first()) return u'“' + shownTitle(node) + QStringLiteral("” restored");
    return QLocale().toString(restored.size()) + QStringLiteral(" items restored");
}

// A count below 2 gets the plain wording; 3 gives "Restore 3 items".
QString TrashScreen::restoreMenuTitle(int count)
{
    return count < 2 ? QStringLiteral("Restore")
                     : QStringLiteral("Restore ") + QString::number(count) + QStringLiteral(" items");
}

QString TrashScreen::foreverMenuTitle(int count)
{
    return count < 2 ? QStringLiteral("Delete forever…")
                     : QStringLiteral("Delete ") + QString::number(count) + QStringLiteral(" items forever…");
}

// Returns true if at least one of the given items came back. What putBack() reports decides, not
// what was asked: only those ids leave the selection and are counted in the toast. If none of the
// given items is among them, no toast is shown and the selection stays.
bool TrashScreen::restore(const QList<Node>& nodes)
{
    if (m_model) m_model->focusCanvas();
    const QStringList back = m_library.putBack(idsOf(nodes), true, true);
    const Node* first = nullptr;
    for (const Node& node : nodes)
        if (back.contains(node.id)) {
            first = &node;
            break;
        }
    if (!first) return false;
    // Copied because the toast's action runs long after `nodes`, often a temporary list, is gone.
    const Node item = *first;
    m_selection.remove(back);
    Library* library = &m_library;
    // The action holds the model through a guarded pointer and does not hold the screen, which may
    // be closed before "Show" is pressed. A model that is gone arrives in showRestored() as null.
    QPointer<CanvasModel> model = m_model;
    Toasts::shared().show(restoredTitle(nodes, back), std::nullopt, QStringLiteral("checkmark"),
                          Toasts::Action{QStringLiteral("Show"),
                                         [library, model, item, back] { showRestored(*library, model, item, back); }});
    refreshSelection();
    return true;
}

// Looks everything up again, since items may have been deleted, moved or changed between the toast
// and the press. If the first item is gone or back in the Trash, nothing happens.
void TrashScreen::showRestored(Library& library, CanvasModel* model, const Node& item, const QStringList& restored)
{
    const std::optional<Node> now = library.node(item.id);
    if (!model || !now || now->deletedAt) return;
    // One canvas shows one parent's items, so only those beside the first item are selected. If A
    // came back to folder X and B to folder Y, X opens with A alone selected.
    QSet<QString> kept;
    for (const QString& id : restored)
        if (const Node* node = library.nodePtr(id); node && !node->deletedAt && node->parentID == now->parentID)
            kept.insert(id);
    model->show(now->parentID ? std::optional<QString>(*now->parentID) : std::nullopt);
    model->select(kept, false);
    QPointer<CanvasModel> guard(model);
    const QString id = now->id;
    // Put off to the next turn of the event loop, after the show and select calls above have
    // returned. The timer is bound to the model, and the guard checks once more that it exists.
    QTimer::singleShot(0, model, [guard, id] {
        if (guard) guard->reveal(id);
    });
}

// Clears the search focus first, so the keys typed at the question do not go to the field. The
// question gets two callbacks: one reads the whole Trash anew whenever it is called, the other
// carries out the answer. If the screen has gone by then, the answer just closes the question.
void TrashScreen::askForever(const TrashForeverAsk& question)
{
    m_search->clearFocus();
    if (m_model) m_model->focusCanvas();
    QPointer<TrashScreen> self(this);
    TrashForever::shared().ask(
        question, m_model, [self] { return self ? self->everything() : QList<Node>{}; },
        [self](const TrashForeverAsk& asked) {
            if (self)
                self->deleteForever(asked);
            else
                TrashForever::shared().dismiss();
        });
}

void TrashScreen::deleteForever(const TrashForeverAsk& asked)
{
    const TrashForeverAsk question = asked; // dismissing may free what `asked` refers to
    // The question hands the keyboard back to what asked it ("Empty Trash…"
    // or the list), which may go with what is deleted: an empty Trash then
    // gives it to its empty state, not to whatever follows in the Tab order.
    QWidget* keys = QApplication::focusWidget();
    // Read before dismiss(), which can move the focus. A keyboard resting in the search field does
    // not count, so the field keeps it.
    m_questionHadKeys = keys && !m_search->isAncestorOf(keys) && keys != m_search;
    TrashForever::shared().dismiss();
    if (question.all) {
        // The list is read now, so items that came into the Trash while the question stood are
        // deleted as well, and those a search hides.
        m_library.deleteForGood(idsOf(everything()));
        m_selection = {};
        m_page = 0;
        pageChanged();
        refresh();
        return;
    }
    QSet<QString> ids;
    for (const Node& node : question.nodes) ids.insert(node.id);
    // Found before deleting, while rows() still has the items whose neighbour is wanted.
    const std::optional<QString> neighbour = TrashPaging::neighbour(rows(), ids);
    m_library.deleteForGood(idsOf(question.nodes));
    // The selection moves on only if something really left the library; when nothing could be
    // deleted, the picked items stay picked. It also stays when the deleted items were not part of
    // it.
    const bool gone = std::any_of(question.nodes.begin(), question.nodes.end(),
                                  [this](const Node& node) { return !m_library.nodePtr(node.id); });
    if (gone && m_selection.selected.intersects(ids)) m_selection.only(neighbour);
    refresh();
    m_questionHadKeys = false;
}

// The selection is settled by menuPick() first, and the menu then acts on what is picked. The
// items are copied into the actions, so the menu does what its titles say even if the selection
// changes while it is open.
void TrashScreen::openMenu(const Node& node, QPoint at)
{
    if (m_model) m_model->focusCanvas();
    m_selection.menuPick(node.id);
    refreshSelection();
    const QList<Node> items = m_selection.picked(rows());
    MenuItem restoreItem;
    restoreItem.id = freshMenuID();
    restoreItem.icon = QStringLiteral("arrow.counterclockwise");
    restoreItem.title = restoreMenuTitle(int(items.size()));
    QPointer<TrashScreen> self(this);
    restoreItem.action = [self, items] {
        if (self) self->restore(items);
    };
    MenuItem foreverItem;
    foreverItem.id = freshMenuID();
    foreverItem.icon = QStringLiteral("trash");
    foreverItem.title = foreverMenuTitle(int(items.size()));
    foreverItem.danger = true;
    foreverItem.action = [self, items] {
        if (self) self->askForever(TrashForeverAsk::some(items));
    };
    MenuEntry separator;
    separator.kind = MenuEntry::Kind::separator;
    separator.text = freshMenuID();
    QWidget* top = window();
    // The menu is placed in window coordinates, while the row reports a position on the screen;
    // the 1 by 1 rectangle stands for the pointer.
    const QPointF local = top ? QPointF(top->mapFromGlobal(at)) : QPointF(at);
    MenuCenter::shared().open(QStringLiteral("trash-row:") + node.id, QRectF(local, QSizeF(1, 1)), MenuPlacement::at,
                              220, {MenuEntry::makeItem(restoreItem), separator, MenuEntry::makeItem(foreverItem)});
}

// The arrow keys pass -1 from the first row and the row count from the last, so
// m_selection.moveTo() has to take an index just outside the list. An empty page does nothing.
void TrashScreen::moveTo(qsizetype index)
{
    const QList<Node> pageRows = rows();
    if (pageRows.isEmpty()) return;
    const QString id = m_selection.moveTo(index, pageRows);
    refreshSelection();
    // Must follow refreshSelection(): the row to announce is found by its selected and current
    // marks.
    TrashRowsAccessibility::currentMoved(m_rowsColumn);
    // The margin of 106 keeps the row clear of the viewport's top and bottom; at the top, the
    // chrome lies over the scroll area.
    for (TrashRow* row : m_rows)
        if (row->node().id == id) m_scroll->ensureWidgetVisible(row, 0, 106);
}

// Says whether a key belongs to the Trash. Open pages, links, viewers, menus, the question and
// other panes come before it. handleKey() uses m_model without a test of its own and relies on the
// null check here.
bool TrashScreen::keysAllowed(QKeyEvent* event) const
{
    Q_UNUSED(event);
    if (!isVisible() || !m_model || !m_model->showTrash()) return false;
    if (m_model->openPage() || m_model->openLink() || Viewer::shared().node()) return false;
    if (TrashForever::shared().asking()) return false;
    if (m_hooks.keysHeldElsewhere && m_hooks.keysHeldElsewhere()) return false;
    if (MenuCenter::shared().current()) return false;
    if (Panes::shared().focusID() != Panes::mainID || !Panes::shared().mainShown()) return false;
    // A key pressed while a pane divider is resized by keys only ends that.
    if (Panes::shared().cancelDividerKeys()) return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() != window()) return false;
    // A key that an input method is composing with belongs to that field.
    if (m_marked.held()) return false;
    // Other text fields keep their keys. The search field is let through, because handleKey()
    // decides key by key what the list takes from it.
    const bool searching = m_search->hasFocus();
    if (focus && !searching &&
        (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)))
        return false;
    return true;
}

// Returning true swallows the key; false lets it go on to the focused widget, which is how the
// search field keeps its editing keys.
bool TrashScreen::handleKey(QKeyEvent* event)
{
    if (!keysAllowed(event)) return false;
    // Other flags are dropped, above all the keypad one, which Qt sets for the keypad's Enter; the
    // comparisons with NoModifier would fail on it.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool searching = m_search->hasFocus();
    const int key = event->key();
    // Handled before the test for an empty page, so Escape leaves an empty Trash too. The hook
    // goes first, and the Trash is closed here when there is none or it returns false.
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier && !searching) {
        if (!m_hooks.goBack || !m_hooks.goBack()) m_model->setShowTrash(false);
        return true;
    }
    const QList<Node> pageRows = rows();
    if (pageRows.isEmpty()) return false;
    const QList<Node> picked = m_selection.picked(pageRows);
    const std::optional<qsizetype> current = m_selection.current(pageRows);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers != Qt::NoModifier) return false;
        // The Return that answered the delete-for-good question does not
        // also restore the neighbour it selected.
        if (TrashForever::shared().closingReturn(event->isAutoRepeat())) return true;
        if (searching) {
            // With no current row, Return moves from the field to the first row; otherwise the key
            // is left to the field.
            if (current) return false;
            m_search->clearFocus();
            moveTo(0);
            return true;
        }
        if (picked.isEmpty()) return false;
        {
            QSet<QString> ids;
            for (const Node& node : picked) ids.insert(node.id);
            // Found before restoring, since the restored items leave the list. It is selected only
            // if something came back and nothing else is still picked, so repeated Returns work
            // through the list.
            const std::optional<QString> neighbour = TrashPaging::neighbour(pageRows, ids);
            if (restore(picked) && m_selection.selected.isEmpty()) {
                m_selection.only(neighbour);
                refreshSelection();
            }
        }
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Ctrl+Delete deletes the picked items for good, once asked.
        if (modifiers != Qt::ControlModifier || searching || picked.isEmpty()) return false;
        askForever(TrashForeverAsk::some(picked));
        return true;
    case Qt::Key_Up:
        if (modifiers != Qt::NoModifier || searching) return false;
        moveTo(current ? *current - 1 : 0);
        return true;
    case Qt::Key_Down:
        if (modifiers != Qt::NoModifier) return false;
        // Down leads from the search into the list, whereas Up is left to the field.
        if (searching) m_search->clearFocus();
        moveTo(current ? *current + 1 : 0);
        return true;
    case Qt::Key_A:
        if (modifiers != Qt::ControlModifier || searching) return false;
        m_selection.selectAll(pageRows);
        refreshSelection();
        return true;
    default: return false;
    }
}

// Serves three kinds of watched object: the list row and its slot, the search field, and, while
// m_keys is set, everything in the application. The first kind returns false so that the widgets
// still get their own events.
bool TrashScreen::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_listRow || watched == m_detailSlot) && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placeCard();
        return false;
    }
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // Escape empties the search and leaves the focus in the field.
            m_search->clear();
            return true;
        }
    }
    // Sees the events before handleKey() runs, because keysAllowed() asks m_marked whether an
    // input method is composing.
    if (m_keys) m_marked.see(watched, event);
    // Key events also pass through window objects that are not widgets; the type test must come
    // before the cast.
    if (m_keys && event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // One look per key: at the widget it was sent to first.
        if (widget == QApplication::focusWidget() || (!QApplication::focusWidget() && widget == window()))
            return handleKey(static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

// The filter sees every event in the application, so it is installed only while the screen is
// shown. m_keys keeps it paired with stopKeys(), which may be called twice, as on hiding and then
// on destruction.
void TrashScreen::startKeys()
{
    if (m_keys) return;
    m_keys = true;
    qApp->installEventFilter(this);
}

void TrashScreen::stopKeys()
{
    if (!m_keys) return;
    m_keys = false;
    qApp->removeEventFilter(this);
}

void TrashScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startKeys();
}

void TrashScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopKeys();
    TrashForever::shared().dismiss();
}

// The chrome spans the width, keeps its own height and is raised over the scroll area. placeCard()
// comes last because it needs the new viewport height.
void TrashScreen::resizeEvent(QResizeEvent*)
{
    m_scroll->setGeometry(rect());
    m_chrome->setGeometry(0, 0, width(), m_chrome->height());
    m_chrome->raise();
    placeCard();
}

// Sizes the list row and slides the card within its slot so that it stays in view while the list
// scrolls. Scrolling, resizing, layout moves and refresh() all lead here.
void TrashScreen::placeCard()
{
    if (!m_scroll->widget()) return;
    // Measured within the scrolled widget, so it does not change with the scroll position.
    const double rowTop = m_listRow->mapTo(m_scroll->widget(), QPoint()).y();
    const int card = int(TrashSticky::cardHeight(m_scroll->viewport()->height(), rowTop));
    // The row is as high as the taller of the two. Twenty rows of 45 with 19 dividers and the
    // margins need 921, so a card of 600 has 321 left to move in.
    const int row = std::max(card, m_rowsColumn->sizeHint().height());
    const int shift = int(std::lround(TrashSticky::shift(m_scroll->verticalScrollBar()->value(), rowTop, row, card)));
    // The sizes are set only when they differ. Each change sends resize events that eventFilter()
    // answers by calling this method again, and the comparisons let that come to rest.
    if (m_listRow->minimumHeight() != row) m_listRow->setMinimumHeight(row);
    if (m_detailSlot->height() != row) m_detailSlot->setFixedHeight(row);
    if (m_detail->height() != card) m_detail->setFixedHeight(card);
    m_detail->setGeometry(0, shift, m_detailSlot->width(), card);
    // Taken in the coordinates of m_column, which paints the shadow. With the list hidden the
    // rectangle is empty, so the shadow goes with the card.
    const QRectF cast = m_listRow->isVisibleTo(m_column)
                            ? QRectF(QRect(m_detail->mapTo(m_column, QPoint()), m_detail->size()))
                            : QRectF();
    if (cast != m_cardShadow) {
        // The shadow reaches past the card: what it left and where it goes.
        QRectF dirty;
        for (const QRectF& card : {cast, m_cardShadow})
            if (!card.isEmpty()) dirty = dirty.united(cardShadow.imageRect(card));
        m_cardShadow = cast;
        // Covers the old and the new shadow together and is rounded outwards, so that no partly
        // covered pixel is left behind.
        m_column->update(dirty.toAlignedRect());
    }
}

// The paper behind everything; the viewport and the holder have their own fill turned off so that
// it shows through.
void TrashScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colorFromHex(0xF7F7F7));
}

} // namespace corbelia
