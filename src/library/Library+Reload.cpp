// Reading what is stored and applying only what differs from memory.

#include "library/Library.h"

#include "library/KeptConnection.h"
#include "library/LinkCaptures.h"
#include "library/ParallelRead.h"
#include "library/PictureStore.h"
#include "library/RowChunk.h"
#include "library/RowDecoder.h"
#include "library/SQLite.h"
#include "library/SnapshotBuilder.h"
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
#include <sqlite3.h>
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

// A load reserves room for the rows it will read: the largest row number
// is found without reading the table and is at least the number of rows as
// a rule. A library that numbered its rows far apart just grows as it reads.
qsizetype expectedRows(SQLite& db)
{
    const std::vector<qint64> largest = db.query<qint64>(QStringLiteral("SELECT max(rowid) FROM nodes"), {},
                                                         [](SQLite::Statement& s) { return s.int_(0); });
    const qint64 rows = largest.empty() ? 0 : largest.front();
    return static_cast<qsizetype>(std::clamp<qint64>(rows, 0, 1 << 21));
}

// The spaces, the rows and the page stamps read in one state of the
// database. Each read alone takes the state of its own moment, so a writer
// of another process (the tool server) that commits between two of them
// would leave the load with half of each. A deferred transaction takes its
// state at its first read and keeps it to its end. A connection that
// threads share is left as it is, since their statements would join the
// transaction, and so is one in a transaction already.
class OneState {
public:
    explicit OneState(SQLite& db)
        : m_db(db), m_began(sqlite3_db_mutex(db.handle()) == nullptr && sqlite3_get_autocommit(db.handle()))
    {
        if (m_began) db.exec(QStringLiteral("BEGIN"));
    }
    ~OneState()
    {
        if (!m_began) return;
        try {
            m_db.exec(QStringLiteral("COMMIT"));
        } catch (const SQLite::Failure&) {
            try {
                m_db.exec(QStringLiteral("ROLLBACK"));
            } catch (const SQLite::Failure&) {
            }
        }
    }
    OneState(const OneState&) = delete;
    OneState& operator=(const OneState&) = delete;

private:
    SQLite& m_db;
    bool m_began;
};

} // namespace

Library::Snapshot Library::readSnapshot(SQLite& db, QThreadPool* helpers)
{
    const OneState oneState(db); // its statements end before it does
    Snapshot snapshot;
    snapshot.spaces = db.query<Space>(QStringLiteral("SELECT id, slug, name, mode, folder FROM spaces ORDER BY created_at"),
                                      {}, [](SQLite::Statement& s) {
                                          return Space{s.string(0), s.string(1), s.string(2),
                                                       Space::modeFromText(s.string(3)).value_or(Space::Mode::local),
                                                       s.string(4)};
                                      });
    const qsizetype expected = expectedRows(db);
    // A few chunks are read at once on one thread. Beside the reading
    // thread, which is the longest part, two decoders of the pool keep up
    // with it; the calling thread's join of their rows is far lighter.
    const bool small = expected < qsizetype(4 * RowChunk::rowsPerChunk);
    QThreadPool* pool = small ? nullptr : helpers;
    const size_t poolDecoders = pool ? size_t(std::clamp(pool->maxThreadCount() - 1, 0, 2)) : 0;
    std::vector<RowDecoder> decoders;
    for (size_t i = 0; i <= poolDecoders; ++i) decoders.emplace_back(i);
    SnapshotBuilder builder(snapshot, expected, decoders.size());
    {
        auto statement = db.prepare(QString::fromUtf8(RowChunk::nodesSelect));
        statement->bind({});
        auto pages = db.prepare(QStringLiteral("SELECT node_id, updated_at FROM pages"));
        pages->bind({});
        // The page stamps are read on the reading thread once the rows are
        // read, while this thread builds the child lists.
        const auto readStamps = [&] {
            while (pages->step()) snapshot.pageStamps.insert(pages->string(0), pages->double_(1));
        };
        ParallelRead read(db, *statement, pool, readStamps);
        read.run(decoders, [&](RowDecoder::Rows& rows) { builder.take(rows); });
        builder.finish();
        read.finish();
    }
    return snapshot;
}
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
        return Library::readSnapshot(*db, helpers);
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
    reload(readSnapshot(reader ? *reader : *m_db, &m_work->pool()));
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
    for (const auto& [old, now] : changed) {
        if (now->kind != NodeKind::file || !old) continue;
        if (old->byteSize != now->byteSize) {
            if (std::optional<QString> file = url(*now); file && pictures) {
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
                watchLinkedRoots();
                break;
            }
        }
    }
    if (!changedPages.isEmpty())
        Notifications::shared().post(QStringLiteral("app.corbelia.pages-changed-elsewhere"),
                                     QVariant::fromValue(changedPages));
}

} // namespace corbelia
