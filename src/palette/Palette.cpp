/*
 * Holds the palette's state and carries out opening, closing, selecting and picking. Time comes in
 * through PaletteClock and search through PaletteSources, so neither is tied to the palette
 * itself. The query and filter setters store the value, signal it and then call refresh, which
 * leads to new rows. open remembers the widget with the keyboard and close gives it back, so
 * choose and openBeside settle what m_returnFocus holds before they call close. A pick made before
 * the rows answer the current query is put off until they do.
 */
#include "palette/Palette.h"

#include "interface/MenuCenter.h"
#include "interface/TooltipCenter.h"
#include "interface/WindowServices.h"
#include "library/Library.h"
#include "platform/Defaults.h"
#include "search/EmbeddingRuntime.h"
#include "search/SmartSearch.h"
#include "search/WorkspaceIndex.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <cmath>

namespace corbelia {

namespace {

class SystemClock : public PaletteClock {
public:
    Cancel after(double seconds, std::function<void()> work) override
    {
        // The application owns the timer, so it must exist before the first call.
        auto* timer = new QTimer(qApp);
        timer->setSingleShot(true);
        QPointer<QTimer> held(timer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, work = std::move(work)] {
            // Deletion is posted, not immediate, because work runs inside this timer's own signal.
            timer->deleteLater();
            work();
        });
        timer->start(static_cast<int>(std::lround(seconds * 1000)));
        // Cancelling after the timer has fired and gone does nothing, as the QPointer is null by
        // then.
        return [held] {
            if (held) {
                held->stop();
                held->deleteLater();
            }
        };
    }
    Date now() const override { return Date::now(); }
};

// A stored yes-or-no default; a missing key or another type counts as yes.
bool storedFlag(const QString& key)
{
    const QVariant value = Defaults::shared().value(key);
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        // The text is compared exactly, so "False" or "0" counts as yes.
        const QString text = value.toString();
        if (text == u"false") return false;
        if (text == u"true") return true;
    }
    return true;
}

} // namespace

std::shared_ptr<PaletteClock> PaletteClock::system()
{
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

// Fills in only find and recents. The other sources stay empty, and the palette tests each of them
// before calling it.
PaletteSources PaletteSources::of(Search& search)
{
    PaletteSources sources;
    // The sources may outlive the search: find then does nothing and recents gives an empty list.
    QPointer<Search> held(&search);
    sources.find = [held](const QString& query, bool titleOnly, std::optional<NodeKind> kind,
                          const std::optional<QString>& within, int limit, Search::Deliver early, Search::Deliver then) {
        if (held) held->find(query, titleOnly, kind, within, limit, std::move(early), std::move(then));
    };
    sources.recents = [held](std::optional<NodeKind> kind, const std::optional<QString>& within, int limit) {
        return held ? held->recent(kind, within, limit) : QList<Node>();
    };
    return sources;
}

PaletteSources PaletteSources::withIndex(Search& search)
{
    PaletteSources sources = of(search);
    sources.closest = [](const QString& query, int limit, std::function<void(const QList<MeaningHit>&)> then) {
        WorkspaceIndex::closest(query, limit, [then = std::move(then)](const WorkspaceIndex::Hits& hits) {
            QList<MeaningHit> found;
            found.reserve(hits.size());
            for (const WorkspaceIndex::Hit& hit : hits)
                found.append({hit.nodeID, hit.page ? std::optional<int>(static_cast<int>(*hit.page)) : std::nullopt,
                              hit.snippet, hit.score});
            then(found);
        });
    };
    // Read anew at each call, so statusLine shows the counts of that moment.
    sources.progress = [] {
        const WorkspaceIndex::Counts& counts = WorkspaceIndex::shared().counts();
        return IndexProgress{counts.reading, counts.backlog, counts.unembedded};
    };
    sources.smartReady = [] { return SmartStatus::shared().state().kind == SmartStatus::Kind::ready; };
    sources.smartStatusLine = [] { return SmartStatus::shared().statusLine(); };
    sources.warmUp = warmUpEmbeddingServer;
    return sources;
}

Palette& Palette::shared()
{
    // Made at the first call and kept for the rest of the run.
    static Palette* palette = [] {
        auto* made = new Palette(Library::shared(), PaletteSources::withIndex(Search::shared()), PaletteClock::system());
        // The footer's status line follows the index's counts and smart search.
        connect(&WorkspaceIndex::shared(), &WorkspaceIndex::countsChanged, made, &Palette::statusChanged);
        connect(&SmartStatus::shared(), &SmartStatus::stateChanged, made, &Palette::statusChanged);
        return made;
    }();
    return *palette;
}

Palette::Palette(Library& library, PaletteSources sources, std::shared_ptr<PaletteClock> clock, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_sources(std::move(sources))
    , m_clock(std::move(clock))
    , m_showPreview(storedFlag(QStringLiteral("paletteShowPreview")))
    , m_showFilters(storedFlag(QStringLiteral("paletteShowFilters")))
{
    // Until a caller sets its own, a file with a page opens through onOpen, without page or query.
    // onOpen is looked up at the call, so it can be set later.
    onOpenAt = [this](const Node& node, int, const QString&) {
        if (onOpen) onOpen(node);
    };
}

Palette::~Palette()
{
    // Stops the waiting timer, which belongs to the application and would otherwise outlast the
    // palette.
    if (m_pending) m_pending();
}

void Palette::setQuery(const QString& query)
{
    // Compares the raw text: going from "cat" to "cat " still refreshes, but the trimmed key is
    // the same, so apply keeps the selected row.
    if (query == m_query) return;
    m_query = query;
    Q_EMIT queryChanged();
    refresh();
}

void Palette::setTitleOnly(bool on)
{
    if (on == m_titleOnly) return;
    m_titleOnly = on;
    Q_EMIT filtersChanged();
    refresh();
}

void Palette::setKind(const std::optional<NodeKind>& kind)
{
    if (kind == m_kind) return;
    m_kind = kind;
    Q_EMIT filtersChanged();
    refresh();
}

void Palette::setWithin(const std::optional<QString>& folder)
{
    if (folder == m_within) return;
    m_within = folder;
    Q_EMIT filtersChanged();
    refresh();
}

void Palette::setShowPreview(bool on)
{
    // Written before the comparison, so that choosing the value already in force still stores it
    // where the key was missing.
    Defaults::shared().set(QStringLiteral("paletteShowPreview"), on);
    if (on == m_showPreview) return;
    m_showPreview = on;
    Q_EMIT showPreviewChanged();
}

void Palette::setShowFilters(bool on)
{
    Defaults::shared().set(QStringLiteral("paletteShowFilters"), on);
    if (on == m_showFilters) return;
    m_showFilters = on;
    Q_EMIT showFiltersChanged();
}

// The index is not checked here: moveSelection wraps it and pointerMoved tests it first, while
// selectedRow and syncLight take one out of range as no row.
void Palette::setSelected(int index)
{
    if (index == m_selected) return;
    m_selected = index;
    syncLight();
    Q_EMIT selectedChanged();
}

void Palette::setSearching(bool on)
{
    if (on == m_searching) return;
    m_searching = on;
    Q_EMIT searchingChanged();
}

// Gives a copy, which stays valid when the rows are replaced. An empty list has m_selected at 0
// and gives none.
std::optional<Palette::Row> Palette::selectedRow() const
{
    if (m_selected >= 0 && m_selected < m_rows.size()) return m_rows[m_selected];
    return std::nullopt;
}

// Strips spaces and tabs, no other white space. Two spaces, "cat" and a tab give start 2 and end
// 5, so "cat"; a blank query gives an empty string.
QString Palette::trimmedQuery() const
{
    qsizetype start = 0, end = m_query.size();
    while (start < end && (m_query[start] == u' ' || m_query[start] == u'\t')) ++start;
    while (end > start && (m_query[end - 1] == u' ' || m_query[end - 1] == u'\t')) --end;
    return m_query.mid(start, end - start);
}

bool Palette::nothingFound() const
{
    return !trimmedQuery().isEmpty() && !m_searching && m_rows.isEmpty();
}

// A query that has rows gives no address, so Return opens the row even if the text would pass as
// one.
std::optional<QString> Palette::websiteURL() const
{
    if (!nothingFound()) return std::nullopt;
    PaletteHost* host = PaletteHost::current();
    return host ? host->webURL(trimmedQuery()) : std::nullopt;
}

QString Palette::kindGroupLabel(NodeKind kind)
{
    switch (kind) {
    case NodeKind::folder: return QStringLiteral("Folders");
    case NodeKind::file: return QStringLiteral("Files");
    case NodeKind::page: return QStringLiteral("Pages");
    case NodeKind::link: return QStringLiteral("Links");
    }
    return {};
}

QWidget* Palette::returnFocus() const
{
    return qobject_cast<QWidget*>(m_returnFocus.data());
}

void Palette::rememberFocus()
{
    m_returnSelection.reset();
    // Whatever holds the keyboard, a field or not (a button Tab reached, the
    // canvas on its card, a page's text): the palette gives it back there.
    QWidget* focus = QApplication::focusWidget();
    m_returnFocus = focus;
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        // Stored as start and length. Without a selection selectionStart is -1, so the cursor
        // position is taken with length 0.
        m_returnSelection = line->hasSelectedText() ? std::pair(line->selectionStart(), static_cast<int>(line->selectedText().size()))
                                                    : std::pair(line->cursorPosition(), 0);
    } else if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        const QTextCursor cursor = text->textCursor();
        m_returnSelection = std::pair(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        const QTextCursor cursor = plain->textCursor();
        m_returnSelection = std::pair(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
    }
}

void Palette::open()
{
    PaletteHost* host = PaletteHost::current();
    if (host && host->onboarding()) return;
    // When the palette is already open the keyboard may be in its own field, so the widget
    // remembered first is kept.
    if (!m_isOpen) rememberFocus();
    TooltipCenter::shared().dismiss();
    MenuCenter::shared().close();

    // Each setter would refresh on its own; this holds them back until the one refresh below.
    m_quiet = true;
    setQuery(QString());
    setKind(std::nullopt);
    setWithin(std::nullopt);
    setTitleOnly(false);
    m_quiet = false;
    // Every search key contains "|", so the empty one matches none and apply treats the coming
    // rows as a new list, with the first row selected.
    m_shownKey.clear();
    if (!m_shownQuery.isEmpty()) {
        m_shownQuery.clear();
        Q_EMIT shownQueryChanged();
    }
    m_seenTree = m_library.treeRevision();
    if (QWidget* window = WindowServices::mainWindow()) {
        // Notes where the mouse rests, so that rows appearing under it do not take the selection
        // through pointerMoved.
        const QPoint at = window->mapFromGlobal(QCursor::pos());
        m_pointer = QPointF(at);
    }
    if (m_sources.warmUp) m_sources.warmUp();
    // Runs before isOpenChanged, so a view that opens on the signal finds the recent items in
    // place.
    refresh();
    if (!m_isOpen) {
        m_isOpen = true;
        Q_EMIT isOpenChanged();
    }
    if (host) host->track(QStringLiteral("search_opened"), {});
    watchKeys();
}

void Palette::close()
{
    // Without this the waiting search would still run after the palette has closed.
    if (m_pending) {
        m_pending();
        m_pending = nullptr;
        m_pendingWork = nullptr;
    }
    m_deferredPick.reset();
    if (m_isOpen) {
        m_isOpen = false;
        Q_EMIT isOpenChanged();
    }
    unwatchKeys();
    // Finds nothing to restore when choose or openBeside has cleared m_returnFocus.
    if (QWidget* focus = returnFocus()) restoreFocus(focus, m_returnSelection);
    m_returnFocus = nullptr;
    m_returnSelection.reset();
}

void Palette::restoreFocus(QWidget* view, std::optional<std::pair<int, int>> selection)
{
    if (!view || !view->window() || !view->window()->isVisible()) return;
    // A control that went out of sight meanwhile leaves the keyboard where
    // Qt passed it.
    if (!view->isVisible() || !view->isEnabled()) return;
    view->setFocus(Qt::OtherFocusReason);
    if (!selection) return;
    // Fits the selection to text that may have become shorter: (8, 5) in 10 characters becomes (8,
    // 2), and in 6 characters (6, 0).
    const auto clamp = [&](int length) {
        const int location = std::min(length, selection->first);
        return std::pair(location, std::min(length - location, selection->second));
    };
    // Only a line edit has its selection set again; a text edit gets just the keyboard and its
    // cursor is left alone.
    if (auto* line = qobject_cast<QLineEdit*>(view)) {
        const auto [location, length] = clamp(static_cast<int>(line->text().size()));
        line->setSelection(location, length);
    }
}

bool Palette::isAvailable(const Node& node) const
{
    return m_library.node(node.id).has_value() && !Library::isTrashed(node.id, m_library.nodes());
}

void Palette::choose(const Node& node, std::optional<int> page)
{
    if (!isAvailable(node)) {
        // The palette stays open with the vanished rows taken out.
        pruneVanished();
        return;
    }
    PaletteHost* host = PaletteHost::current();
    // The keyboard goes back to its old widget only for a file opened while the host reports a
    // page shown. Otherwise it is forgotten, so that close does not take the keyboard to the old
    // widget.
    if (!(node.kind == NodeKind::file && host && host->pageShown())) m_returnFocus = nullptr;
    if (host)
        host->track(QStringLiteral("search_result_opened"), {{QStringLiteral("kind"), toText(node.kind)},
                                                             {QStringLiteral("searched"), !m_shownQuery.isEmpty()},
                                                             {QStringLiteral("beside"), false}});
    const QString find = m_shownQuery;
    close();
    if (node.kind == NodeKind::file && page) {
        if (onOpenAt) onOpenAt(node, *page, find);
    } else if (onOpen) {
        onOpen(node);
    }
}

void Palette::openBeside(const Node& node, std::optional<int> page)
{
    if (!isAvailable(node)) {
        pruneVanished();
        return;
    }
    // Taken out before close so that the keyboard returns after the node has opened beside, not
    // before. The QPointer covers a widget deleted meanwhile.
    QPointer<QWidget> aside = returnFocus();
    const auto selection = m_returnSelection;
    m_returnFocus = nullptr;
    close();
    if (onOpenBeside) onOpenBeside(node, node.kind == NodeKind::file ? page : std::nullopt);
    PaletteHost* host = PaletteHost::current();
    if (host && host->mainVisible() && aside) restoreFocus(aside, selection);
}

void Palette::saveWebsite(const QString& url)
{
    close();
    if (PaletteHost* host = PaletteHost::current()) host->saveWebsite(url);
}

void Palette::askCoworker()
{
    // Copied before close, whose signals may lead to a change of the query.
    const QString text = trimmedQuery();
    if (text.isEmpty()) return;
    close();
    // Runs 260 ms after closing. The cancel function is dropped, so nothing stops it, and the host
    // is looked up when it fires.
    m_clock->after(0.26, [text] {
        if (PaletteHost* host = PaletteHost::current()) host->askCoworker(text);
    });
}

void Palette::pick(bool beside)
{
    // The rows answer another query or are still to come. With "cat" typed and Return pressed
    // within 90 ms, the pick is noted and the waiting search starts at once; apply then finishes
    // it.
    if (m_shownKey != searchKey() || (m_searching && m_rows.isEmpty())) {
        m_deferredPick = beside;
        if (m_pending) {
            // Moved out first because the member is cleared before the work runs. m_deferredPick
            // is already set by then, in case the answer comes within the call.
            auto work = std::move(m_pendingWork);
            m_pending();
            m_pending = nullptr;
            m_pendingWork = nullptr;
            if (work) work();
        }
        return;
    }
    if (const auto url = websiteURL()) {
        saveWebsite(*url);
    } else if (nothingFound()) {
        askCoworker();
    } else if (const auto row = selectedRow()) {
        if (beside) openBeside(row->node, row->page);
        else choose(row->node, row->page);
    }
}

void Palette::pointerMoved(QPointF to, int row)
{
    // Less than half a unit is no real movement: (10, 10) to (10.3, 10.3) is about 0.42 and leaves
    // the selection alone. The first position ever seen counts as a move.
    if (m_pointer && std::hypot(to.x() - m_pointer->x(), to.y() - m_pointer->y()) < 0.5) {
        m_pointer = to;
        return;
    }
    m_pointer = to;
    if (row != m_selected && row >= 0 && row < m_rows.size()) {
        // Set before setSelected, so that a listener of selectedChanged reads the right cause.
        m_movedByKey = false;
        setSelected(row);
    }
}

// Made on first request with the state its row has now. The palette owns it and apply deletes it
// when the row leaves the list, so the pointer must not be used after that.
PaletteLight* Palette::light(const QString& id)
{
    if (PaletteLight* stored = m_lights.value(id)) return stored;
    auto* made = new PaletteLight(m_litID == id, this);
    m_lights.insert(id, made);
    return made;
}

// Compares ids, not indexes: when the selected row moves from 3 to 1 its light stays on and no
// other changes. A row without a light is skipped, as light gives it the right state when made.
void Palette::syncLight()
{
    std::optional<QString> now;
    if (m_selected >= 0 && m_selected < m_rows.size()) now = m_rows[m_selected].id;
    if (now == m_litID) return;
    if (m_litID)
        if (PaletteLight* old = m_lights.value(*m_litID)) old->setOn(false);
    if (now)
        if (PaletteLight* fresh = m_lights.value(*now)) fresh->setOn(true);
    m_litID = now;
}

void Palette::libraryChanged()
{
    if (!m_isOpen) return;
    const qint64 tree = m_library.treeRevision();
    // Library changes that leave the tree revision as it was do not touch the rows. While closed
    // nothing is tracked, since open reads the revision anew.
    if (tree == m_seenTree) return;
    m_seenTree = tree;
    pruneVanished();
}

} // namespace corbelia
