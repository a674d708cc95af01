// Reading what is stored and applying only what differs from memory.

#include "library/Library.h"

#include "library/KeptConnection.h"
#include "library/LibraryServices.h"
#include "library/SQLite.h"
#include "platform/Notifications.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <string_view>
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
std::optional<Library::Snapshot> readSnapshotInBackground(const QString& path);
} // namespace

namespace {

const char* const nodesSelect =
    "SELECT id, space_id, parent_id, kind, title, icon, color, x, y, position, path, created_at, updated_at, deleted_at,\n"
    "       mime, byte_size, width, height, url FROM nodes";

std::string_view rawText(sqlite3_stmt* s, int column)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(s, column)));
}

// Texts that repeat across thousands of rows (ids, parent ids, icons, MIME
// types) share one copy for the length of one read. Looked up by their raw
// bytes, so a repeat costs no conversion and no allocation: an open table
// probed in place, since a launch asks it four times a row.
class SharedTexts {
public:
    QString share(sqlite3_stmt* s, int column)
    {
        const std::string_view bytes = rawText(s, column);
        const size_t hash = std::hash<std::string_view>{}(bytes);
        if (m_slots.empty()) m_slots.resize(256);
        const size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        for (; m_slots[i].used; i = (i + 1) & mask)
            if (m_slots[i].hash == hash && m_slots[i].bytes == bytes) return m_slots[i].text;
        QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        m_slots[i] = Slot{true, hash, std::string(bytes), text};
        if (++m_count * 2 > m_slots.size()) grow();
        return text;
    }
    std::optional<QString> shareOptional(sqlite3_stmt* s, int column)
    {
        if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
        return share(s, column);
    }

private:
    struct Slot {
        bool used = false;
        size_t hash = 0;
        std::string bytes;
        QString text;
    };
    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (Slot& slot : old) {
            if (!slot.used) continue;
            size_t i = slot.hash & mask;
            while (m_slots[i].used) i = (i + 1) & mask;
            m_slots[i] = std::move(slot);
        }
    }
    std::vector<Slot> m_slots; // a power of two long, at most half used
    size_t m_count = 0;
};

NodeKind kindOf(std::string_view text)
{
    if (text == "folder") return NodeKind::folder;
    if (text == "page") return NodeKind::page;
    if (text == "link") return NodeKind::link;
    return NodeKind::file; // "file", and any text that is no kind
}

NodeColor colorOf(std::string_view text)
{
    if (text == "gray" || text.empty()) return NodeColor::gray;
    return nodeColorFromText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))
        .value_or(NodeColor::gray);
}

std::optional<int> optionalInt(const std::optional<qint64>& v)
{
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

} // namespace

Library::Snapshot Library::readSnapshot(SQLite& db)
{
    Snapshot snapshot;
    snapshot.spaces = db.query<Space>(QStringLiteral("SELECT id, slug, name, mode, folder FROM spaces ORDER BY created_at"),
                                      {}, [](SQLite::Statement& s) {
                                          return Space{s.string(0), s.string(1), s.string(2),
                                                       Space::modeFromText(s.string(3)).value_or(Space::Mode::local),
                                                       s.string(4)};
                                      });
    SharedTexts shared;
    auto statement = db.prepare(QString::fromUtf8(nodesSelect));
    statement->bind({});
    sqlite3_stmt* raw = statement->raw();
    while (statement->step()) {
        SQLite::Statement& s = *statement;
        Node n;
        n.kind = kindOf(rawText(raw, 3));
        // Only folder ids come back as parent ids; other ids are unique.
        n.id = n.kind == NodeKind::folder ? shared.share(raw, 0) : s.string(0);
        n.spaceID = shared.share(raw, 1);
        n.parentID = shared.shareOptional(raw, 2);
        n.title = s.string(4);
        n.icon = shared.shareOptional(raw, 5);
        n.color = colorOf(rawText(raw, 6));
        n.x = s.double_(7);
        n.y = s.double_(8);
        n.position = s.string(9);
        n.path = s.text(10);
        n.createdAt = s.date(11).value_or(Date::distantPast());
        n.updatedAt = s.date(12).value_or(Date::distantPast());
        n.deletedAt = s.date(13);
        n.mime = shared.shareOptional(raw, 14);
        n.byteSize = s.int64(15);
        n.width = optionalInt(s.int64(16));
        n.height = optionalInt(s.int64(17));
        n.url = s.text(18);
        snapshot.nodes.push_back(std::move(n));
    }
    auto pages = db.prepare(QStringLiteral("SELECT node_id, updated_at FROM pages"));
    pages->bind({});
    while (pages->step()) snapshot.pageStamps.insert(pages->string(0), pages->double_(1));
    return snapshot;
}

namespace {

std::optional<Library::Snapshot> readSnapshotInBackground(const QString& path)
{
    static std::mutex mutex;
    static KeptConnection connection; // lives for the process, used only under the lock
    std::lock_guard lock(mutex);
    SQLite* db = connection.get(path);
    if (!db) return std::nullopt;
    try {
        return Library::readSnapshot(*db);
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
}

} // namespace

void Library::refresh()
{
    if (!m_db) return;
    reload(readSnapshot(*m_db));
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
        self->m_work->pool().start([self, generation, revisionBefore, path] {
            std::optional<Snapshot> snapshot = readSnapshotInBackground(path);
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
    QHash<QString, Node> fresh;
    fresh.reserve(static_cast<qsizetype>(snapshot.nodes.size()));
    // (whether the node was in m_nodes, id of the new node in fresh); the
    // first load, with nothing to compare, only counts them.
    std::vector<std::pair<bool, QString>> changedIds;
    bool anyChanged = false;
    bool structural = false;
    snapshot.nodes.consume([&](Node&& n) {
        auto old = m_nodes.constFind(n.id);
        if (old != m_nodes.constEnd() && !nodeDiffers(*old, n)) {
            fresh.insert(n.id, *old);
            return;
        }
        anyChanged = true;
        if (old == m_nodes.constEnd()) {
            if (hadNodes) changedIds.emplace_back(false, n.id);
            structural = true;
        } else {
            changedIds.emplace_back(true, n.id);
            if (old->parentID != n.parentID || old->position != n.position ||
                old->deletedAt.has_value() != n.deletedAt.has_value())
                structural = true;
        }
        QString id = n.id;
        fresh.emplace(std::move(id), std::move(n)); // insert() would copy the node
    });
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
    auto& forget = LibraryServices::shared().forgetPicture;
    for (const auto& [old, now] : changed) {
        if (now->kind != NodeKind::file || !old) continue;
        if (old->byteSize != now->byteSize) {
            if (std::optional<QString> file = url(*now); file && forget) {
                forget(*file);
                forget(thumbURL(now->id));
            }
        }
    }
    for (const QString& id : removed) m_cardCaches.forgetLines(id);
    ++m_treeRevision;
    ++m_editRevision;
    if (hadNodes && !isToolServer()) {
        auto& capture = LibraryServices::shared().captureLinkIfNeeded;
        for (const auto& [old, now] : changed) {
            if (now->kind != NodeKind::link || now->deletedAt) continue;
            if (old && old->url) continue;
            if (!now->url) continue;
            const QUrl parsed(*now->url, QUrl::StrictMode);
            if (!parsed.isValid() || parsed.isEmpty()) continue;
            if (capture) capture(now->id, *now->url);
        }
    }
    if (removed.isEmpty() && !structural)
        bumpRevision();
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
