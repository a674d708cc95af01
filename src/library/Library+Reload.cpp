// Reading what is stored and applying only what differs from memory.

#include "library/Library.h"

#include "library/ChildLists.h"
#include "library/Housekeeping.h"
#include "library/KeptConnection.h"
#include "library/LinkCaptures.h"
#include "library/PictureStore.h"
#include "library/SQLite.h"
#include "library/Upkeep.h"
#include "platform/Notifications.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdint>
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

// A load reads some twenty columns of each of 100,000 rows, and each column
// call of SQLite takes the connection's lock. So the read holds the lock for
// its whole length (HeldConnection) and asks once per column for the
// column's value, whose type, text and number are then read without the
// lock: a value is safe to read while its connection's lock is held.
class HeldConnection {
public:
    explicit HeldConnection(SQLite& db) : m_mutex(sqlite3_db_mutex(db.handle())) { sqlite3_mutex_enter(m_mutex); }
    ~HeldConnection() { sqlite3_mutex_leave(m_mutex); }
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;

private:
    sqlite3_mutex* m_mutex;
};

std::string_view rawText(sqlite3_value* v)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return std::string_view(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
}

bool isNull(sqlite3_value* v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

std::optional<QString> optionalText(sqlite3_value* v)
{
    if (isNull(v)) return std::nullopt;
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

QString text(sqlite3_value* v)
{
    return optionalText(v).value_or(QString());
}

std::optional<double> optionalDouble(sqlite3_value* v)
{
    if (isNull(v)) return std::nullopt;
    return sqlite3_value_double(v);
}

std::optional<qint64> optionalInt64(sqlite3_value* v)
{
    if (isNull(v)) return std::nullopt;
    return sqlite3_value_int64(v);
}

// Texts that repeat across thousands of rows (ids, parent ids, icons, MIME
// types) share one copy for the length of one read. Looked up by their raw
// bytes, so a repeat costs no conversion and no allocation: an open table
// probed in place, since a launch asks it four times a row. The table holds
// only a part of each hash and an entry number, and the bytes lie end to end
// in one buffer, so that a probe stays in the cache.
class SharedTexts {
public:
    QString share(sqlite3_value* v) { return m_entries[entry(rawText(v))].text; }
    std::optional<QString> shareOptional(sqlite3_value* v)
    {
        if (isNull(v)) return std::nullopt;
        return share(v);
    }
    // The number of a text, the same for every repeat of its bytes: 0 for
    // the first text met, 1 for the next, and so on.
    size_t entry(sqlite3_value* v) { return entry(rawText(v)); }
    const QString& text(size_t entry) const { return m_entries[entry].text; }

private:
    struct Slot {
        uint32_t hash = 0;  // the hash's low half
        uint32_t entry = 0; // 1 + the index in m_entries; 0 when free
    };
    struct Entry {
        size_t offset;
        size_t size;
        QString text;
    };

    size_t entry(std::string_view bytes)
    {
        const size_t full = std::hash<std::string_view>{}(bytes);
        const auto hash = static_cast<uint32_t>(full);
        if (m_slots.empty()) m_slots.resize(256);
        const size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        for (; m_slots[i].entry; i = (i + 1) & mask) {
            if (m_slots[i].hash != hash) continue;
            const Entry& entry = m_entries[m_slots[i].entry - 1];
            if (std::string_view(m_bytes.data() + entry.offset, entry.size) == bytes) return m_slots[i].entry - 1;
        }
        m_entries.push_back(
            Entry{m_bytes.size(), bytes.size(), QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))});
        m_bytes.append(bytes);
        m_slots[i] = Slot{hash, static_cast<uint32_t>(m_entries.size())};
        if (m_entries.size() * 2 > m_slots.size()) grow();
        return m_entries.size() - 1;
    }
    // Doubles the table. The low half of the hash picks the slot, so the
    // table never needs the bytes again while it grows.
    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (!slot.entry) continue;
            size_t i = slot.hash & mask;
            while (m_slots[i].entry) i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }
    std::vector<Slot> m_slots; // a power of two long, at most half used
    std::vector<Entry> m_entries;
    std::string m_bytes; // the entries' texts, end to end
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
    QHash<QString, Node>& nodes = snapshot.nodes;
    nodes.reserve(expectedRows(db));
    SharedTexts shared;
    // The child lists are gathered row by row, each parent's group found by
    // the number of its shared text, so no parent id is hashed again.
    ChildLists lists;
    std::vector<size_t> groupOfParent; // by shared text number; 0 for none yet, else 1 + the group
    size_t topGroup = 0;               // likewise
    bool repeatedID = false;
    auto statement = db.prepare(QString::fromUtf8(nodesSelect));
    statement->bind({});
    sqlite3_stmt* s = statement->raw();
    HeldConnection held(db);
    const double distantPast = Date::distantPast().seconds;
    while (statement->step()) {
        const auto column = [s](int i) { return sqlite3_column_value(s, i); };
        const NodeKind kind = kindOf(rawText(column(3)));
        // Only folder ids come back as parent ids; other ids are unique.
        QString id = kind == NodeKind::folder ? shared.share(column(0)) : text(column(0));
        const qsizetype before = nodes.size();
        Node& n = *nodes.emplace(id);
        repeatedID = repeatedID || nodes.size() == before;
        n.id = std::move(id);
        n.kind = kind;
        n.spaceID = shared.share(column(1));
        std::optional<size_t> parent;
        if (sqlite3_value* value = column(2); !isNull(value)) {
            parent = shared.entry(value);
            n.parentID = shared.text(*parent);
        }
        n.title = text(column(4));
        n.icon = shared.shareOptional(column(5));
        n.color = colorOf(rawText(column(6)));
        n.x = sqlite3_value_double(column(7));
        n.y = sqlite3_value_double(column(8));
        n.position = text(column(9));
        n.path = optionalText(column(10));
        n.createdAt = Date{optionalDouble(column(11)).value_or(distantPast)};
        n.updatedAt = Date{optionalDouble(column(12)).value_or(distantPast)};
        if (const std::optional<double> deleted = optionalDouble(column(13))) n.deletedAt = Date{*deleted};
        n.mime = shared.shareOptional(column(14));
        n.byteSize = optionalInt64(column(15));
        n.width = optionalInt(optionalInt64(column(16)));
        n.height = optionalInt(optionalInt64(column(17)));
        n.url = optionalText(column(18));
        if (Upkeep::isLockFile(n)) snapshot.lockFiles.push_back(n.id);
        if (Housekeeping::isEditCopy(n)) snapshot.editCopies.insert(n.id);
        if (n.deletedAt || repeatedID) continue;
        size_t* group = &topGroup;
        if (parent) {
            if (*parent >= groupOfParent.size()) groupOfParent.resize(*parent + 1, 0);
            group = &groupOfParent[*parent];
        }
        if (*group == 0) *group = 1 + lists.group(n.parentID ? *n.parentID : QString());
        lists.add(*group - 1, n.id, n.position);
    }
    // A repeated id replaced the node its first row made, and with it the
    // position that row's entry reads.
    if (!repeatedID) snapshot.children = std::move(lists).build();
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
