#pragma once

#include "library/Node.h"
#include "pages/document/MentionCandidates.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

namespace corbelia {

class PageTextView;

// The mention picker of one page text view: the items a typed "@" query
// offers (the page's neighbours and recent items at once, the search's
// hits a moment later) through the shared popover, and the chip or embed a
// pick puts in its place. Owned by the view; main thread only.
class PageMentionPicker {
public:
    explicit PageMentionPicker(PageTextView& view);

    // Where the "@" was typed.
    std::optional<int> at;
    QHash<QString, QList<Node>> found; // search results by lower-cased query

    // The members of the fan that holds an item (the canvas's fans store
    // registers it); none: no fan is known.
    static std::function<QStringList(const QString&)>& fanMembers();

    // The trimmed text after the "@" up to the caret.
    std::optional<QString> query() const;
    void close();
    // Follows the typed query: the known candidates now, a search shortly.
    void update();
    MentionCandidates candidates() const;
    void showResults(const QList<Node>& items, const QString& query, bool final);
    void search(const QString& query);
    void searchDone(const QList<QString>& ids, const QString& query);
    // A chip for the item in place of the "@" and query, or an embed when
    // they stand alone on their line.
    void insert(const Node& item);
    bool insertEmbed(const Node& item, int start);
    // The popover went away by itself.
    void closed();

private:
    PageTextView& m_view;
    QTimer m_timer;
    QString m_query;
};

} // namespace corbelia
