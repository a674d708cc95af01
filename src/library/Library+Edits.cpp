// The frame every item edit follows, and the edits that are only the frame
// around one column: rename, colour and icon.

#include "library/Library.h"

#include "platform/Log.h"
#include "library/LibraryServices.h"
#include "library/SQLite.h"
#include "library/UndoJournal.h"
#include "platform/MainThread.h"
#include "platform/UndoManager.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace corbelia {

namespace {

// Line feeds become spaces; spaces, tabs and the other space separators are
// trimmed at both ends (other line breaks are kept).
QString cleanTitle(QString title)
{
    title.replace(u'\n', u' ');
    const auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = title.size();
    while (start < end && isBlank(title[start])) ++start;
    while (end > start && isBlank(title[end - 1])) --end;
    return title.mid(start, end - start);
}

} // namespace

bool Library::rename(const QString& id, const QString& title)
{
    CORBELIA_ASSERT_MAIN();
    refreshIfToolServer();
    const QString cleaned = cleanTitle(title);
    const Node* found = nodePtr(id);
    if (!m_db || !found) return false;
    const Node node = *found;
    if (cleaned.isEmpty() || cleaned == node.title) return false;
    const Date now = Date::now();
    const auto body = [&] {
        m_db->run(QStringLiteral("UPDATE nodes SET title = ?, updated_at = ? WHERE id = ?"), {cleaned, now, id});
    };
    std::optional<QString> destination;
    if (node.path && !node.deletedAt && m_places->isOnDisk(node)) {
        QString diskName = cleaned;
        if (node.kind == NodeKind::file) {
            const QString stored = QFileInfo(*node.path).suffix();
            if (!stored.isEmpty() && QFileInfo(cleaned).suffix().toLower() != stored.toLower())
                diskName = cleaned + u'.' + stored;
        }
        const QString current = QDir::cleanPath(url(node).value_or(QString()));
        const QString folder = QFileInfo(current).path();
        destination = folder + u'/' + m_places->uniqueName(diskName, folder, current);
    }
    if (!m_places->writeEdit(QStringLiteral("rename"), id, destination, body)) {
        reportFailure(QStringLiteral("Couldn’t rename “") + node.title + QStringLiteral("”. Try again."));
        return false;
    }
    if (const Node* present = nodePtr(id)) {
        Node changed = *present;
        changed.title = cleaned;
        changed.updatedAt = now;
        setNode(changed);
    }
    ++m_treeRevision;
    ++m_editRevision;
    bumpRevision();
    if (auto& schedule = LibraryServices::shared().scheduleIndex) schedule();
    UndoJournal::shared().record(UndoJournal::Renamed{id, {node.title, cleaned}});
    UndoJournal::shared().setActionName(QStringLiteral("Rename"));
    return true;
}

void Library::setColor(const QStringList& ids, NodeColor color)
{
    CORBELIA_ASSERT_MAIN();
    if (!m_db) return;
    QList<std::pair<QString, NodeColor>> before;
    for (const QString& id : ids)
        if (const Node* n = nodePtr(id)) before.push_back({id, n->color});
    try {
        m_db->transaction([&] {
            auto statement = m_db->prepare(QStringLiteral("UPDATE nodes SET color = ? WHERE id = ?"));
            for (const auto& entry : before) {
                statement->bind({toText(color), entry.first});
                statement->run();
            }
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("color: ") + failure.description());
        reportFailure(QStringLiteral("Couldn’t change the colour. Try again."));
        return;
    }
    for (const auto& entry : before) {
        Node changed = m_nodes.value(entry.first);
        changed.color = color;
        setNode(changed);
    }
    bumpRevision();
    UndoJournal::Colored colored;
    for (const auto& [id, old] : before)
        if (old != color) colored.colors.insert(id, {toText(old), toText(color)});
    if (colored.colors.isEmpty()) return;
    UndoJournal::shared().record(colored);
    UndoJournal::shared().setActionName(QStringLiteral("Change Colour"));
}

void Library::setIcon(const QString& id, const std::optional<QString>& icon)
{
    CORBELIA_ASSERT_MAIN();
    const Node* found = nodePtr(id);
    if (!m_db || !found) return;
    const std::optional<QString> old = found->icon;
    if (old == icon) return;
    try {
        m_db->run(QStringLiteral("UPDATE nodes SET icon = ? WHERE id = ?"), {icon, id});
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("icon: ") + failure.description());
        reportFailure(QStringLiteral("Couldn’t change the icon. Try again."));
        return;
    }
    Node changed = *found;
    changed.icon = icon;
    setNode(changed);
    bumpRevision();
    const LibraryServices& services = LibraryServices::shared();
    if (UndoManager* history = services.pageHistory ? services.pageHistory(id) : nullptr) {
        // The handler registers its own inverse when it runs, so undo and redo alternate.
        QPointer<Library> self(this);
        history->registerUndo([self, id, old] {
            if (self) self->setIcon(id, old);
        });
        history->setActionName(icon ? QStringLiteral("Change Icon") : QStringLiteral("Remove Icon"));
    }
    if (services.noteIconChange) services.noteIconChange(id, old, icon);
}

} // namespace corbelia
