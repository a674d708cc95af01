#pragma once

#include "library/Node.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QTimer;

namespace corbelia {

// The @-mention being typed in the coworker's field: where its "@" stands,
// the letters typed after it, the items offered (what is around the screen
// and recently changed first, then what a keyword search finds), the
// highlighted row and a dismissed "@". A pick takes the typed mention out
// of the field and attaches the item to the next request. Main thread; one
// for the process.
class CoworkerMention : public QObject {
    Q_OBJECT
public:
    static CoworkerMention& shared();

    const std::optional<int>& start() const { return m_start; }
    const QString& query() const { return m_query; }
    const std::optional<int>& end() const { return m_end; }
    const QList<Node>& items() const { return m_items; }
    bool searching() const { return m_searching; }
    int highlight() const { return m_highlight; }
    void setHighlight(int row);
    const std::optional<int>& dismissed() const { return m_dismissed; }

    // The field's text changed; `caret` in UTF-16 units, none for the end.
    void update(const QString& text, std::optional<int> caret);
    // No mention typed any more; the dismissed start goes too unless kept.
    void clear(bool keepDismissed);
    // Escape: this "@" is not offered again while it is typed on.
    void dismiss();
    // Moves the highlight with wrap-around.
    void move(int delta);
    // Takes the mention out of the field and attaches the item (none: the
    // highlighted row).
    void pick(const std::optional<Node>& item = std::nullopt);
    // The rows for the query; the same query keeps the highlighted item.
    void search(bool sameQuery);
    // The item on screen, then its fan's members, then its folder's items.
    QList<Node> nearby() const;
    // Puts the caret of the focused field at `at`, only while it shows
    // exactly `text`.
    static void placeCaret(const QString& text, int at);
    // The mention typed before the caret: its "@" at the start or after
    // white space, then up to 48 characters without "@" or a line break.
    struct Typed {
        int start; // of the "@"
        QString query;
        int end; // the caret
    };
    static std::optional<Typed> typed(const QString& text, std::optional<int> caret);
    // The field's text with the mention from `start` to `end` taken out, and
    // where the caret goes.
    struct Picked {
        QString text;
        int caret;
        bool textAfter;
    };
    static Picked without(const QString& draft, int start, std::optional<int> end);
    static constexpr int maxQuery = 48;
    static constexpr int maxRows = 30;

Q_SIGNALS:
    void startChanged();
    void queryChanged();
    void itemsChanged();
    void searchingChanged();
    void highlightChanged();

private:
    CoworkerMention() = default;
    void setItems(const QList<Node>& items, bool keepHighlight);
    void setSearching(bool on);
    void setStart(const std::optional<int>& start);

    std::optional<int> m_start;
    QString m_query;
    std::optional<int> m_end;
    QList<Node> m_items;
    bool m_searching = false;
    int m_highlight = 0;
    std::optional<int> m_dismissed;
    // Keyword hits of this mention, by the trimmed, lower-cased query.
    QHash<QString, QList<Node>> m_found;
    QPointer<QTimer> m_work;
};

} // namespace corbelia
