#pragma once

#include "library/Node.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace corbelia {

class Library;

// Which deleted items the trash lists, newest deletion first, and the title
// filter over them; one answer kept per library revision and query, so the
// many readers of one redraw cost one lookup. Not observed; main thread.
class TrashList {
public:
    // Deleted, and not inside a folder that is itself deleted: a deleted
    // folder stands for its deleted contents. Only the direct parent counts;
    // a parent that does not resolve counts as not deleted.
    static bool isListed(const Node& node, const Library& library);
    // The listed items of `library` for `revision`, filtered by `query`
    // (a title containing it, ignoring case; empty lists everything).
    QList<Node> nodes(const Library& library, qint64 revision, const QString& query);
    // Newest deletion first, stable.
    static void sortNewestFirst(QList<Node>& nodes);
    static QList<Node> filtered(const QList<Node>& nodes, const QString& query);
    // The selected items still in the trash, newest deletion first and by id
    // on equal times, as the detail card shows them.
    static QList<Node> chosen(const QSet<QString>& selected, const Library& library);

private:
    struct Key {
        qint64 revision;
        QString query;
    };
    std::optional<Key> m_key;
    QList<Node> m_cached;
    std::optional<qint64> m_everythingRevision;
    QList<Node> m_everything;
};

} // namespace corbelia
