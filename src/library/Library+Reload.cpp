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
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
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
std::optional<Library::Snapshot> readSnapshotInBackground(const QString& path, QThreadPool* helpers);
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

// The rows as the reading thread copies them out of SQLite for the thread
// that builds the model: per column, none or a text's bytes or a number,
// read exactly as the column's kind asks (sqlite3_value_text, _double or
// _int64, whatever the stored type). A chunk is filled and emptied many
// times, so a load allocates a few of them, not one per row.
class RowChunk {
public:
    static constexpr int columns = 19;
    static constexpr size_t rowsPerChunk = 512;

    struct Bytes {
        uint32_t offset;
        uint32_t size;
    };
    struct Cell {
        bool null = true;
        union {
            double real;
            qint64 integer;
            Bytes text;
        };
    };

    size_t size() const { return m_cells.size() / columns; }
    bool isFull() const { return size() == rowsPerChunk; }
    bool isEmpty() const { return m_cells.empty(); }
    void clear()
    {
        m_cells.clear();
        m_bytes.clear();
    }

    // Copies the statement's present row.
    void add(sqlite3_stmt* s)
    {
        if (m_cells.capacity() == 0) m_cells.reserve(rowsPerChunk * columns);
        for (int i = 0; i < columns; ++i) {
            sqlite3_value* v = sqlite3_column_value(s, i);
            Cell& cell = m_cells.emplace_back();
            cell.null = sqlite3_value_type(v) == SQLITE_NULL;
            if (cell.null) continue;
            switch (kindOfColumn(i)) {
            case Kind::real: cell.real = sqlite3_value_double(v); break;
            case Kind::integer: cell.integer = sqlite3_value_int64(v); break;
            case Kind::text: {
                const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
                const auto n = static_cast<uint32_t>(p ? sqlite3_value_bytes(v) : 0);
                cell.text = {static_cast<uint32_t>(m_bytes.size()), n};
                m_bytes.append(p ? p : "", n);
                break;
            }
            }
        }
    }

    // Column `i` of row `row`.
    bool isNull(size_t row, int i) const { return cell(row, i).null; }
    std::string_view bytes(size_t row, int i) const
    {
        const Cell& c = cell(row, i);
        if (c.null) return std::string_view("", 0);
        return std::string_view(m_bytes.data() + c.text.offset, c.text.size);
    }
    std::optional<QString> optionalText(size_t row, int i) const
    {
        if (isNull(row, i)) return std::nullopt;
        const std::string_view b = bytes(row, i);
        return QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
    }
    QString text(size_t row, int i) const { return optionalText(row, i).value_or(QString()); }
    std::optional<double> optionalReal(size_t row, int i) const
    {
        if (isNull(row, i)) return std::nullopt;
        return cell(row, i).real;
    }
    double real(size_t row, int i) const { return optionalReal(row, i).value_or(0.0); }
    std::optional<qint64> optionalInteger(size_t row, int i) const
    {
        if (isNull(row, i)) return std::nullopt;
        return cell(row, i).integer;
    }

private:
    enum class Kind { text, real, integer };
    // The columns of nodesSelect, in its order.
    static Kind kindOfColumn(int i)
    {
        switch (i) {
        case 7: case 8: case 11: case 12: case 13: return Kind::real;
        case 15: case 16: case 17: return Kind::integer;
        default: return Kind::text;
        }
    }
    const Cell& cell(size_t row, int i) const { return m_cells[row * columns + static_cast<size_t>(i)]; }

    std::vector<Cell> m_cells;
    std::string m_bytes;
};

// Texts that repeat across thousands of rows (ids, parent ids, icons, MIME
// types) share one copy for the length of one read. Looked up by their raw
// bytes, so a repeat costs no conversion and no allocation: an open table
// probed in place, since a launch asks it four times a row. The table holds
// only a part of each hash and an entry number, and the bytes lie end to end
// in one buffer, so that a probe stays in the cache.
class SharedTexts {
public:
    // The number of a text, the same for every repeat of its bytes: 0 for
    // the first text met, 1 for the next, and so on.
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
    const QString& text(size_t entry) const { return m_entries[entry].text; }
    QString share(std::string_view bytes) { return text(entry(bytes)); }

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

// Makes the snapshot's nodes out of read rows, straight into the map, and
// with them the child lists and what the launch passes look for while each
// row is at hand. A parent's group is found by the number of its shared
// text, so no parent id is hashed twice.
class SnapshotBuilder {
public:
    SnapshotBuilder(LibrarySnapshot& snapshot, qsizetype expected) : m_snapshot(snapshot)
    {
        m_snapshot.nodes.reserve(expected);
    }

    void take(const RowChunk& rows)
    {
        QHash<QString, Node>& nodes = m_snapshot.nodes;
        for (size_t r = 0; r < rows.size(); ++r) {
            const NodeKind kind = kindOf(rows.bytes(r, 3));
            // Only folder ids come back as parent ids; other ids are unique.
            QString id = kind == NodeKind::folder ? m_shared.share(rows.bytes(r, 0)) : rows.text(r, 0);
            const qsizetype before = nodes.size();
            Node& n = *nodes.emplace(id);
            m_repeatedID = m_repeatedID || nodes.size() == before;
            n.id = std::move(id);
            n.kind = kind;
            n.spaceID = m_shared.share(rows.bytes(r, 1));
            std::optional<size_t> parent;
            if (!rows.isNull(r, 2)) {
                parent = m_shared.entry(rows.bytes(r, 2));
                n.parentID = m_shared.text(*parent);
            }
            n.title = rows.text(r, 4);
            if (!rows.isNull(r, 5)) n.icon = m_shared.share(rows.bytes(r, 5));
            n.color = colorOf(rows.bytes(r, 6));
            n.x = rows.real(r, 7);
            n.y = rows.real(r, 8);
            n.position = rows.text(r, 9);
            n.path = rows.optionalText(r, 10);
            n.createdAt = Date{rows.optionalReal(r, 11).value_or(m_distantPast)};
            n.updatedAt = Date{rows.optionalReal(r, 12).value_or(m_distantPast)};
            if (const std::optional<double> deleted = rows.optionalReal(r, 13)) n.deletedAt = Date{*deleted};
            if (!rows.isNull(r, 14)) n.mime = m_shared.share(rows.bytes(r, 14));
            n.byteSize = rows.optionalInteger(r, 15);
            n.width = optionalInt(rows.optionalInteger(r, 16));
            n.height = optionalInt(rows.optionalInteger(r, 17));
            n.url = rows.optionalText(r, 18);
            if (Upkeep::isLockFile(n)) m_snapshot.lockFiles.push_back(n.id);
            if (Housekeeping::isEditCopy(n)) m_snapshot.editCopies.insert(n.id);
            if (n.deletedAt || m_repeatedID) continue;
            size_t* group = &m_topGroup;
            if (parent) {
                if (*parent >= m_groupOfParent.size()) m_groupOfParent.resize(*parent + 1, 0);
                group = &m_groupOfParent[*parent];
            }
            if (*group == 0) *group = 1 + m_lists.group(n.parentID ? *n.parentID : QString());
            m_lists.add(*group - 1, n.id, n.position);
        }
    }

    void finish()
    {
        // A repeated id replaced the node its first row made, and with it
        // the position that row's entry reads.
        if (!m_repeatedID) m_snapshot.children = std::move(m_lists).build();
    }

private:
    LibrarySnapshot& m_snapshot;
    SharedTexts m_shared;
    ChildLists m_lists;
    std::vector<size_t> m_groupOfParent; // by shared text number; 0 for none yet, else 1 + the group
    size_t m_topGroup = 0;               // likewise
    bool m_repeatedID = false;
    const double m_distantPast = Date::distantPast().seconds;
};

// Steps the statement on a thread of `pool` while the calling thread builds
// the model from the chunks it fills: the two halves of a load take about
// as long each. A reader that gets ahead waits, so that few rows are held
// twice. With no pool, or when the pool has not begun the read soon, the
// calling thread reads too, a chunk at a time. The thread that steps holds
// the connection for the whole read (see HeldConnection), and after the
// rows it runs `then`, a smaller read of the same connection, while the
// calling thread finishes with the last rows.
class ParallelRead {
public:
    ParallelRead(SQLite& db, SQLite::Statement& statement, QThreadPool* pool, std::function<void()> then)
        : m_db(db), m_statement(statement), m_then(std::move(then)), m_state(std::make_shared<State>())
    {
        if (!pool) {
            m_state->here = true;
            return;
        }
        // The job keeps the state, since it may begin after this read has
        // ended; it touches the rest only when it claimed the read, and then
        // the read waits for it to end.
        pool->start([this, state = m_state] {
            {
                std::lock_guard lock(state->mutex);
                if (state->here) return;
                state->onPool = true;
                state->changed.notify_one();
            }
            readOnPool();
        });
    }
    ~ParallelRead()
    {
        State& state = *m_state;
        std::unique_lock lock(state.mutex);
        if (!state.onPool) {
            state.here = true; // a job that begins late reads nothing
            return;
        }
        state.stopped = true;
        state.space.notify_one();
        state.changed.wait(lock, [&] { return state.ended; });
    }
    ParallelRead(const ParallelRead&) = delete;
    ParallelRead& operator=(const ParallelRead&) = delete;

    // Hands every row to `take`, a chunk at a time, in the statement's order.
    template <typename Take>
    void run(Take take)
    {
        State& state = *m_state;
        std::unique_lock lock(state.mutex);
        if (!state.here && !state.changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return state.onPool; }))
            state.here = true;
        if (state.here) {
            lock.unlock();
            HeldConnection held(m_db);
            readHere(take);
            m_then();
            return;
        }
        for (;;) {
            state.changed.wait(lock, [&] { return state.rowsEnded || state.ended || !state.full.empty(); });
            if (state.full.empty()) {
                if (state.ended && state.failure) throw *state.failure;
                return;
            }
            RowChunk chunk = std::move(state.full.front());
            state.full.pop_front();
            state.space.notify_one();
            lock.unlock();
            take(chunk);
            chunk.clear();
            lock.lock();
            state.empty.push_back(std::move(chunk));
        }
    }

    // Waits for `then` to end, after run().
    void finish()
    {
        State& state = *m_state;
        std::unique_lock lock(state.mutex);
        if (!state.onPool) return;
        state.changed.wait(lock, [&] { return state.ended; });
        if (state.failure) throw *state.failure;
    }

private:
    static constexpr size_t mostQueued = 4;

    struct State {
        std::mutex mutex;
        std::condition_variable changed; // the pool claimed the read, filled a chunk, read the last row or ended
        std::condition_variable space;   // the builder took a chunk, or stopped
        std::deque<RowChunk> full;
        std::vector<RowChunk> empty;
        std::optional<SQLite::Failure> failure;
        bool here = false;      // the calling thread reads
        bool onPool = false;    // a thread of the pool reads
        bool rowsEnded = false; // the statement stepped to its end
        bool ended = false;
        bool stopped = false;
    };

    // Steps the statement to its end, handing each full chunk and the last
    // one to `hand`, which passes the chunk to fill next and answers false
    // to stop the read. The caller holds the connection.
    template <typename Hand>
    void stepChunks(Hand hand)
    {
        RowChunk chunk;
        for (;;) {
            const bool more = m_statement.step();
            if (more) chunk.add(m_statement.raw());
            if ((chunk.isFull() || (!more && !chunk.isEmpty())) && !hand(chunk)) return;
            if (!more) return;
        }
    }

    template <typename Take>
    void readHere(Take take)
    {
        stepChunks([&](RowChunk& chunk) {
            take(chunk);
            chunk.clear();
            return true;
        });
    }

    void readOnPool()
    {
        State& state = *m_state;
        try {
            HeldConnection held(m_db);
            bool stepped = true;
            stepChunks([&](RowChunk& chunk) {
                std::unique_lock lock(state.mutex);
                state.space.wait(lock, [&] { return state.stopped || state.full.size() < mostQueued; });
                if (state.stopped) {
                    stepped = false;
                    return false;
                }
                state.full.push_back(std::move(chunk));
                chunk = RowChunk();
                if (!state.empty.empty()) {
                    chunk = std::move(state.empty.back());
                    state.empty.pop_back();
                }
                state.changed.notify_one();
                return true;
            });
            if (stepped) {
                {
                    std::lock_guard lock(state.mutex);
                    state.rowsEnded = true;
                    state.changed.notify_one();
                }
                m_then();
            }
        } catch (const SQLite::Failure& failure) {
            std::lock_guard lock(state.mutex);
            state.failure = failure;
        }
        // Told under the lock: once it is let go, the read may end and go.
        std::lock_guard lock(state.mutex);
        state.ended = true;
        state.changed.notify_one();
    }

    SQLite& m_db;
    SQLite::Statement& m_statement;
    std::function<void()> m_then;
    std::shared_ptr<State> m_state;
};

} // namespace

Library::Snapshot Library::readSnapshot(SQLite& db, QThreadPool* helpers)
{
    Snapshot snapshot;
    snapshot.spaces = db.query<Space>(QStringLiteral("SELECT id, slug, name, mode, folder FROM spaces ORDER BY created_at"),
                                      {}, [](SQLite::Statement& s) {
                                          return Space{s.string(0), s.string(1), s.string(2),
                                                       Space::modeFromText(s.string(3)).value_or(Space::Mode::local),
                                                       s.string(4)};
                                      });
    const qsizetype expected = expectedRows(db);
    SnapshotBuilder builder(snapshot, expected);
    {
        auto statement = db.prepare(QString::fromUtf8(nodesSelect));
        statement->bind({});
        auto pages = db.prepare(QStringLiteral("SELECT node_id, updated_at FROM pages"));
        pages->bind({});
        // The page stamps are read on the reading thread once the rows are
        // read, while this thread builds the child lists.
        const auto readStamps = [&] {
            while (pages->step()) snapshot.pageStamps.insert(pages->string(0), pages->double_(1));
        };
        // A few chunks are read at once on one thread.
        const bool small = expected < qsizetype(4 * RowChunk::rowsPerChunk);
        ParallelRead read(db, *statement, small ? nullptr : helpers, readStamps);
        read.run([&](const RowChunk& rows) { builder.take(rows); });
        builder.finish();
        read.finish();
    }
    return snapshot;
}
namespace {

std::optional<Library::Snapshot> readSnapshotInBackground(const QString& path, QThreadPool* helpers)
{
    static std::mutex mutex;
    static KeptConnection connection; // lives for the process, used only under the lock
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
    reload(readSnapshot(*m_db, &m_work->pool()));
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
