#pragma once

#include "library/Node.h"
#include "library/NodeKind.h"
#include "palette/PaletteSources.h"
#include "platform/Date.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QWidget;

namespace corbelia {

class PaletteKeyWatch;
class Library;

// One row's highlight: the selection reaches a row only through its own
// light, so a move of the selection redraws two rows however long the list.
class PaletteLight : public QObject {
    Q_OBJECT
public:
    explicit PaletteLight(bool on, QObject* parent = nullptr)
        : QObject(parent)
        , m_on(on)
    {
    }
    bool on() const { return m_on; }
    void setOn(bool on)
    {
        if (on == m_on) return;
        m_on = on;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    bool m_on;
};

// The command palette's model: what was typed and filtered, the grouped
// results on screen, the selection, the keys pressed while it is open, the
// shortcut that toggles it and what choosing a result does. Results of a
// query are tied to the key they were asked for, so late answers of an older
// query never reach the screen. One per process; main thread only.
class Palette : public QObject {
    Q_OBJECT
public:
    struct Row {
        QString id;
        Node node;
        std::optional<QString> snippet;
        std::optional<QString> date;
        int index = 0;
        std::optional<int> page; // from 1
        bool meaning = false;
        bool operator==(const Row&) const = default;
    };
    struct Group {
        QString id;
        QString label;
        QList<Row> rows;
        bool operator==(const Group&) const = default;
    };
    struct LiteralResults {
        QString key;
        Search::Hits hits;
        bool whole = false;
    };
    struct MeaningResults {
        QString key;
        QList<MeaningHit> hits;
        bool late = false;
    };

    static Palette& shared();
    // A palette of its own for tests: its own library, searches and clock.
    Palette(Library& library, PaletteSources sources, std::shared_ptr<PaletteClock> clock, QObject* parent = nullptr);
    ~Palette() override;

    // Opening and closing (Palette.cpp).
    bool isOpen() const { return m_isOpen; }
    void open();
    void close();
    // The shortcut that toggles the palette, once for the process.
    void installKeyMonitor();

    // The query and filters; a change of any of them searches again.
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    bool titleOnly() const { return m_titleOnly; }
    void setTitleOnly(bool on);
    const std::optional<NodeKind>& kind() const { return m_kind; }
    void setKind(const std::optional<NodeKind>& kind);
    const std::optional<QString>& within() const { return m_within; }
    void setWithin(const std::optional<QString>& folder);
    bool showPreview() const { return m_showPreview; }
    void setShowPreview(bool on);
    bool showFilters() const { return m_showFilters; }
    void setShowFilters(bool on);

    // What is on screen.
    const QList<Group>& groups() const { return m_groups; }
    const QList<Row>& rows() const { return m_rows; }
    int selected() const { return m_selected; }
    void setSelected(int index);
    bool searching() const { return m_searching; }
    int listTurn() const { return m_listTurn; }
    bool movedByKey() const { return m_movedByKey; }
    const QString& shownQuery() const { return m_shownQuery; }

    // Derived values.
    std::optional<Row> selectedRow() const;
    bool hasFilters() const { return m_titleOnly || m_kind || m_within; }
    QString trimmedQuery() const;
    bool nothingFound() const;
    std::optional<QString> websiteURL() const;
    QString searchKey() const;
    bool isCurrent(const QString& key) const { return searchKey() == key; }
    std::optional<QString> statusLine() const;
    static QString kindGroupLabel(NodeKind kind);
    // The query part of a search key: all but its last three "|" parts.
    static QString queryOfKey(const QString& key);

    // Actions for the views (Palette.cpp).
    void choose(const Node& node, std::optional<int> page);
    void openBeside(const Node& node, std::optional<int> page);
    void saveWebsite(const QString& url);
    void askCoworker();
    void pick(bool beside);
    void pointerMoved(QPointF to, int row);
    PaletteLight* light(const QString& id);
    void libraryChanged();
    bool isAvailable(const Node& node) const;

    // Keys (Palette+Keys.cpp): true when the event was taken.
    bool handleShortcut(QKeyEvent* event);
    bool handleKey(QKeyEvent* event);
    void moveSelection(int delta);
    void cycleKind(int delta);

    // The query pipeline (Palette+Query.cpp).
    void refresh();
    void runSearch(const QString& query, const QString& key);
    void merge(const Search::Hits& hits, const QString& key, bool whole);
    void addMeaningGroup(const QList<std::pair<Node, MeaningHit>>& candidates, QList<Row>& rows,
                         QList<Group>& groups) const;
    void apply(QList<Group> groups, QList<Row> rows, const QString& key);
    void pruneVanished();

    // Recent items (PaletteRecents.cpp).
    static QString dayGroup(const Date& date, const Date& now);
    static QString dayLabel(const Date& date, const Date& now);
    static QString relativeDate(const Date& date, const Date& now);
    std::pair<QList<Group>, QList<Row>> recentRows(const Date& now);

    // The window's callbacks; page numbers count from 1.
    std::function<void(const Node&)> onOpen;
    std::function<void(const Node&, int page, const QString& find)> onOpenAt;
    std::function<void(const Node&, std::optional<int> page)> onOpenBeside;
    // The widget that had the focus when the palette opened (its selection
    // too, for a field).
    QWidget* returnFocus() const;
    // The widget that takes the typed query: it gets the focus back when a
    // shown sheet asks for it.
    QPointer<QObject> field;

    Library& library() const { return m_library; }
    PaletteClock& clock() const { return *m_clock; }

Q_SIGNALS:
    void isOpenChanged();
    void queryChanged();
    void filtersChanged();
    void showPreviewChanged();
    void showFiltersChanged();
    void resultsChanged();
    void selectedChanged();
    void searchingChanged();
    void listTurnChanged();
    void shownQueryChanged();
    // What `statusLine` reads may have changed.
    void statusChanged();

private:
    void syncLight();
    void setSearching(bool on);
    void restoreFocus(QWidget* view, std::optional<std::pair<int, int>> selection);
    void rememberFocus();
    void finishPick(const QString& key);
    void watchKeys();
    void unwatchKeys();

    Library& m_library;
    PaletteSources m_sources;
    std::shared_ptr<PaletteClock> m_clock;

    bool m_isOpen = false;
    QString m_query;
    bool m_titleOnly = false;
    std::optional<NodeKind> m_kind;
    std::optional<QString> m_within;
    bool m_showPreview = true;
    bool m_showFilters = true;
    QList<Group> m_groups;
    QList<Row> m_rows;
    int m_selected = 0;
    QHash<QString, PaletteLight*> m_lights;
    std::optional<QString> m_litID;
    bool m_searching = false;
    int m_listTurn = 0;
    bool m_movedByKey = true;
    std::optional<QPointF> m_pointer;
    QString m_shownKey;
    QString m_shownQuery;
    PaletteClock::Cancel m_pending;
    std::function<void()> m_pendingWork;
    std::optional<bool> m_deferredPick;
    LiteralResults m_lastHits;
    MeaningResults m_near;
    bool m_quiet = false;
    qint64 m_seenTree = 0;
    QPointer<QObject> m_returnFocus;
    std::optional<std::pair<int, int>> m_returnSelection;
    PaletteKeyWatch* m_monitor = nullptr;
    PaletteKeyWatch* m_shortcutMonitor = nullptr;
    // Each meaning search is told apart, so that a late one of an older key
    // is dropped even when the key comes round again.
    int m_meaningTurn = 0;
};

} // namespace corbelia
