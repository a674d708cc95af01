// Reading what is stored and applying only what differs from memory.

#include "library/Library.h"

#include "library/KeptConnection.h"
#include "library/LinkCaptures.h"
#include "library/PictureStore.h"
#include "library/StoredPlaces.h"
#include "library/SQLite.h"
#include "platform/MainThread.h"
#include "platform/Notifications.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace corbelia {

namespace {
bool trashStateChanged(const Node& old, const Node& now);
} // namespace

namespace {
bool nodeDiffers(const Node& old, const Node& now);
} // namespace

namespace {
bool sameMoment(const std::optional<Date>& a, const std::optional<Date>& b);
} // namespace

namespace {
std::optional<Library::Snapshot> readSnapshotInBackground(const QString& path, QThreadPool* helpers);
} // namespace

namespace {

std::optional<Library::Snapshot> readSnapshotInBackground(const QString& path, QThreadPool* helpers)
{
    static std::mutex mutex;
    // Lives for the process and is used only under the lock, so one thread
    // at a time: its load takes the spaces, the rows and the page stamps in
    // one state, which matters most here, where another process's write is
    // what asked for the load.
    static KeptConnection connection(SQLite::Sharing::oneThreadAtATime);
    std::lock_guard lock(mutex);
    SQLite* db = connection.get(path);
    if (!db) return std::nullopt;
    try {
        return LibrarySnapshot::read(*db, helpers);
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
}

} // namespace

void Library::refresh()
{
    if (!m_db) return;
    CORBELIA_ASSERT_MAIN();
    // On the load's connection, which only this thread uses: a write of the
    // tool server between the spaces, the rows and the page stamps then
    // shows in none of them.
    SQLite* reader = m_mainReader->get(databasePath());
    Snapshot snapshot = Snapshot::read(reader ? *reader : *m_db, &m_work->pool());
    // A reload asked for before this read reads no later state than it, and
    // one read before it must not put an older model back afterwards.
    ++m_reloadGeneration;
    reload(std::move(snapshot));
}

void Library::refreshIfToolServer()
{
    if (!isToolServer()) return;
    try {
        refresh();
    } catch (const SQLite::Failure&) {
    }
}

void Library::reloadSoon()
{
    const quint64 generation = ++m_reloadGeneration;
    QPointer<Library> self(this);
    QTimer::singleShot(120, this, [self, generation] {
        if (!self || self->m_reloadGeneration != generation) return;
        const qint64 revisionBefore = self->m_revision;
        const QString path = self->databasePath();
        QThreadPool* pool = &self->m_work->pool(); // it waits for this work before it goes
        pool->start([self, generation, revisionBefore, path, pool] {
            std::optional<Snapshot> snapshot = readSnapshotInBackground(path, pool);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, revisionBefore, snapshot = std::move(snapshot)]() mutable {
                    if (!self || !snapshot || self->m_reloadGeneration != generation) return;
                    if (self->m_revision != revisionBefore) {
                        // An edit of this process happened during the read.
                        self->reloadSoon();
                        return;
                    }
                    self->reload(std::move(*snapshot));
                },
                Qt::QueuedConnection);
        });
    });
}

namespace {

bool sameMoment(const std::optional<Date>& a, const std::optional<Date>& b)
{
    if (!a && !b) return true;
    if (!a || !b) return false;
    return std::fabs(a->seconds - b->seconds) < 0.001;
}

} // namespace

namespace {

bool nodeDiffers(const Node& old, const Node& now)
{
    if (sameMoment(old.updatedAt, now.updatedAt) && sameMoment(old.createdAt, now.createdAt) &&
        sameMoment(old.deletedAt, now.deletedAt)) {
        Node copy = old;
        copy.updatedAt = now.updatedAt;
        copy.createdAt = now.createdAt;
        copy.deletedAt = now.deletedAt;
        return !(copy == now);
    }
    return true;
}

} // namespace

namespace {

bool trashStateChanged(const Node& old, const Node& now)
{
    return old.deletedAt.has_value() != now.deletedAt.has_value();
}

} // namespace

void Library::reload(Snapshot&& snapshot)
{
    const std::vector<Space>& spaces = snapshot.spaces;
    const bool hadNodes = !m_nodes.isEmpty();
    setSpaces(spaces);
    // The snapshot's nodes become the model: a node that did not change
    // takes back the model's copy, which views may still share.
    QHash<QString, Node> fresh = std::move(snapshot.nodes);
    // (whether the node was in m_nodes, id of the new node in fresh); the
    // first load, with nothing to compare, only counts them.
    std::vector<std::pair<bool, QString>> changedIds;
    // Into an empty model every node comes new.
    bool anyChanged = !hadNodes && !fresh.isEmpty();
    bool structural = anyChanged;
    for (auto it = fresh.begin(); hadNodes && it != fresh.end(); ++it) {
        Node& n = it.value();
        auto old = m_nodes.constFind(it.key());
        if (old != m_nodes.constEnd() && !nodeDiffers(*old, n)) {
            n = *old;
            continue;
        }
        anyChanged = true;
        if (old == m_nodes.constEnd()) {
            changedIds.emplace_back(false, n.id);
            structural = true;
        } else {
            changedIds.emplace_back(true, n.id);
            if (old->parentID != n.parentID || old->position != n.position ||
                old->deletedAt.has_value() != n.deletedAt.has_value())
                structural = true;
        }
    }
    // The old map stays alive until the end, so both sides are pointers.
    QHash<QString, Node> previous = m_nodes;
    std::vector<std::pair<const Node*, const Node*>> changed;
    changed.reserve(changedIds.size());
    for (const auto& [hadOld, id] : changedIds)
        changed.emplace_back(hadOld ? &*previous.constFind(id) : nullptr, &*fresh.constFind(id));
    QStringList removed;
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it)
        if (!fresh.contains(it.key())) removed.push_back(it.key());
    // The present lines of pages saved elsewhere go with their old stamps.
    const QSet<QString> changedPages = m_cardCaches.replaceStamps(snapshot.pageStamps);
    if (!anyChanged && removed.isEmpty() && changedPages.isEmpty()) return;
    if (anyChanged || !removed.isEmpty()) {
        // `fresh` keeps a shared reference, so the pointers in `changed` stay
        // valid even if an observer edits the model.
        m_nodes = fresh;
        Q_EMIT nodesChanged();
    }
    PictureStore* pictures = PictureStore::current();
    StoredPlaces places(m_root);
    for (const auto& [old, now] : changed) {
        if (now->kind != NodeKind::file || !old) continue;
        if (old->byteSize != now->byteSize) {
            if (std::optional<QString> file = url(*now, places); file && pictures) {
                pictures->forget(*file);
                pictures->forget(thumbURL(now->id));
            }
        }
    }
    for (const QString& id : removed) m_cardCaches.forgetLines(id);
    ++m_treeRevision;
    ++m_editRevision;
    if (hadNodes && !isToolServer()) {
        LinkCaptures* captures = LinkCaptures::current();
        for (const auto& [old, now] : changed) {
            if (now->kind != NodeKind::link || now->deletedAt) continue;
            if (old && old->url) continue;
            if (!now->url) continue;
            const QUrl parsed(*now->url, QUrl::StrictMode);
            if (!parsed.isValid() || parsed.isEmpty()) continue;
            if (captures) captures->captureIfNeeded(now->id, *now->url);
        }
    }
    if (removed.isEmpty() && !structural)
        bumpRevision();
    else if (!hadNodes && snapshot.children)
        // Every node came from the snapshot, so its child lists are the
        // model's: the lists of a reload would hold the snapshot's ids
        // beside the kept nodes' own.
        setChildren(std::move(*snapshot.children), std::nullopt);
    else
        rebuildChildren();
    if (hadNodes && !isToolServer()) {
        for (const auto& [old, now] : changed) {
            const bool linked = now->isLinked();
            if (now->kind != NodeKind::folder && !linked) continue;
            if ((!old && linked) || (old && trashStateChanged(*old, *now))) {
                m_linkSync->watchLinkedRoots();
                break;
            }
        }
    }
    if (!changedPages.isEmpty())
        Notifications::shared().post(QStringLiteral("app.corbelia.pages-changed-elsewhere"),
                                     QVariant::fromValue(changedPages));
}

} // namespace corbelia
