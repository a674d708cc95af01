#pragma once

#include "library/Node.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>

namespace corbelia {

class PageCellTextView;

// The "@" query of one table cell: opened by an "@" typed at the start of a
// word, followed as the caret moves, shown in the shared suggestion popover
// (the page's nearby and recent items matching by title at once, the
// library's search after a short quiet), and ended by a pick, which puts a
// mention chip in the cell. Made on first use by its cell editor, which
// owns it. Main thread only.
class CellMention : public QObject {
    Q_OBJECT
public:
    explicit CellMention(PageCellTextView& cell);

    // Looks at the text before the caret: `typed` after a typed change,
    // false after a selection change or a finished search.
    void update(bool typed);
    // Ends the query, and hides the popover when it lists this cell's mentions.
    void close();
    // The popover's pick: the chip (or, in a file edited as a page, the
    // title as text) replaces the "@" and the query.
    void insert(const Node& node);

    std::optional<int> at() const { return m_at; }
    const QHash<QString, QList<Node>>& found() const { return m_found; }
    // The library search's quiet time before it runs.
    static constexpr int searchDelay = 60;

private:
    void show(const QList<Node>& nodes, bool complete, const QString& label);
    void search(const QString& query, const QString& key);

    QPointer<PageCellTextView> m_cell;
    std::optional<int> m_at;
    QHash<QString, QList<Node>> m_found; // by lower-cased query
    QTimer m_timer;
    QString m_pending; // the query the timer searches
};

} // namespace corbelia
