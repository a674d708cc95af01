#include "search/Indexer.h"

#include "library/Library.h"
#include "library/ReaderTrials.h"
#include "library/LinkedPaths.h"
#include "library/CloudFiles.h"
#include "library/NodeText.h"
#include "library/SQLite.h"
#include "library/SearchIndexing.h"
#include "library/StoredPlaces.h"
#include "platform/CloudProvider.h"
#include "platform/Log.h"
#include "platform/MimeTypes.h"
#include "search/IndexTextChild.h"
#include "search/TextExtraction.h"
#include "search/WorkspaceIndex.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <atomic>
#include <thread>

namespace corbelia {

namespace {

constexpr int batch = 200;
constexpr int wakeEvery = 20;

const QString markerQuery = QStringLiteral("SELECT t.node_id, n.path FROM node_text t JOIN nodes n ON n.id = t.node_id\n"
                                           "WHERE t.source = '%1' AND n.deleted_at IS NULL AND n.path IS NOT NULL");
const QString batchQuery = QStringLiteral(
    "SELECT n.id, t.source = 'scan' FROM nodes n LEFT JOIN node_text t ON t.node_id = n.id\n"
    "WHERE n.kind = 'file' AND n.deleted_at IS NULL AND n.path IS NOT NULL AND (t.node_id IS NULL OR t.source = 'scan')\n"
    "ORDER BY (t.node_id IS NOT NULL OR coalesce(n.mime, '') LIKE 'image/%'), n.updated_at DESC\n"
    "LIMIT 200");
// The tops of the linked items: absolute paths whose parent is not linked.
const QString linkedTopsQuery = QStringLiteral(
    "SELECT n.path FROM nodes n LEFT JOIN nodes p ON p.id = n.parent_id\n"
    "WHERE n.path LIKE '/%' AND (p.id IS NULL OR p.path IS NULL OR p.path NOT LIKE '/%')");

using Pairs = std::vector<std::pair<QString, QString>>;

Pairs idsAndPaths(SQLite& db, const QString& source)
{
    try {
        return db.query<std::pair<QString, QString>>(markerQuery.arg(source), {}, [](SQLite::Statement& s) {
            return std::make_pair(s.string(0), s.string(1));
        });
    } catch (const SQLite::Failure&) {
        return {};
    }
}

bool runQuietly(SQLite& db, const QString& sql, const SQLite::Values& values)
{
    try {
        db.run(sql, values);
        return true;
    } catch (const SQLite::Failure&) {
        return false;
    }
}

// A folder that is never read, or a file that may not be followed, gets
// 'none'; a deferred scan of it is retired too, or it would be selected and
// counted on every pass. Rows of other sources stay.
bool markNone(SQLite& db, const QString& id)
{
    try {
        db.transaction([&] {
            db.run(QStringLiteral("INSERT OR IGNORE INTO node_text (node_id, source, text) VALUES (?, 'none', NULL)"),
                   {id});
            db.run(QStringLiteral("UPDATE node_text SET source = 'none', text = NULL WHERE node_id = ? AND source = 'scan'"),
                   {id});
        });
        return true;
    } catch (const SQLite::Failure&) {
        return false;
    }
}

bool hasClimb(const QString& path)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    return std::any_of(parts.begin(), parts.end(), [](const QString& p) { return p == u".." || p == u"."; });
}

bool insideOrAt(const QString& path, const QString& folder)
{
    return path == folder || isInside(path, folder);
}

// Where the library's stored paths may lead: the library folder itself
// (which no item may be) and the real places of its linked items.
struct Places {
    std::optional<struct stat> root;
    QStringList linked;
};

Places placesOf(SQLite& db, const QString& root)
{
    Places places;
    struct stat status;
    if (::stat(QFile::encodeName(root).constData(), &status) == 0) places.root = status;
    try {
        for (const QString& top : db.query<QString>(linkedTopsQuery, {}, [](SQLite::Statement& s) { return s.string(0); }))
            if (!hasClimb(top)) places.linked << realPath(top);
    } catch (const SQLite::Failure&) {
    }
    return places;
}

bool sameItem(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The file a stored path names, only when it stays inside the library or a
// linked item's place: neither "..", nor a link in its parents, nor the file
// itself being a link that points out. `status` is what the file holds when
// it is there, so that the pass does not look at it again.
std::optional<QString> safeFile(const QString& stored, StoredPlaces& inside, const Places& places,
                                std::optional<struct stat>& status)
{
    if (hasClimb(stored)) return std::nullopt;
    // Below the root, the folders on the way and a link the file may be are
    // resolved there, once a pass for each folder.
    const std::optional<QString> file = inside.url(stored, QStringLiteral("indexed file"), status);
    if (!file || !status) return file; // 'missing' decides
    if (!stored.startsWith(u'/')) return places.root && sameItem(*status, *places.root) ? std::nullopt : file;
    const QString real = realPath(*file);
    for (const QString& top : places.linked)
        if (insideOrAt(real, top)) return file;
    return std::nullopt;
}

Date dateOf(const struct stat& status)
{
    return Date::fromSeconds(double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9);
}

// Set as the application ends, so that a pass stops after the file it reads.
std::atomic<bool>& quitting()
{
    static std::atomic<bool> flag{false};
    return flag;
}

// One file on its way through a pass: found readable, marked as read, its
// text being read.
struct Reading {
    Indexer::Job job;
    bool wasScan;
    Date before;
    std::optional<ReaderTrials::Trial> trial;
    QElapsedTimer clock;
    IndexTextChild::Read read;
    double elapsed;
};

// Stores what was read of one file; false when the application is ending
// and nothing was.
bool store(SQLite& db, const Reading& reading, Indexer::Counts& counts)
{
    const QString& id = reading.job.id;
    // The application is ending: the file is read at the next launch.
    if (reading.read.outcome == ReaderChildren::Outcome::stopped) return false;
    // Its reader ended before it was done, or gave no answer: the file is
    // kept as one that could not be read, and the pass goes on.
    if (reading.read.outcome != ReaderChildren::Outcome::drawn) {
        if (markNone(db, id)) ++counts.written;
        return true;
    }
    const TextExtraction::Result& result = reading.read.result;
    const std::optional<Date> after = Indexer::modificationDate(reading.job.url);
    // Changed while it was read: a later pass reads it again.
    if (!after || after->seconds != reading.before.seconds) return true;
    try {
        db.run(QStringLiteral("INSERT OR REPLACE INTO node_text (node_id, source, text) VALUES (?, ?, ?)"),
               {id, result.source, result.text});
        ++counts.written;
        if (!reading.wasScan && result.source == u"scan") ++counts.firstScans;
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("index: ") + failure.description());
    }
    const double pause = std::min(std::max(reading.elapsed * 0.5, 0.002), 0.05);
    std::this_thread::sleep_for(std::chrono::duration<double>(pause));
    if (counts.written % wakeEvery == 0) WorkspaceIndex::shared().schedule();
    return true;
}

// Reads the files read apart in batches, each in a child of its own, as many
// at once as may run, and stores what was read; false once the application
// is ending. The files a batch left unread, after one that ended its child,
// go into a later batch.
bool readApart(SQLite& db, std::vector<Reading>& pending, Indexer::Counts& counts)
{
    constexpr size_t most = IndexTextChild::batchFiles;
    bool going = true;
    while (!pending.empty() && going) {
        // Shared out evenly, so that the children end about together.
        const size_t batches = std::min(size_t(ReaderChildren::width), (pending.size() + most - 1) / most);
        const size_t each = (pending.size() + batches - 1) / batches;
        std::vector<std::vector<IndexTextChild::Read>> reads(batches);
        std::vector<double> took(batches, 0);
        const auto readOne = [&](size_t b) {
            QElapsedTimer clock;
            clock.start();
            std::vector<IndexTextChild::BatchJob> jobs;
            for (size_t i = b * each; i < std::min(pending.size(), (b + 1) * each); ++i)
                jobs.push_back({pending[i].job, pending[i].wasScan});
            reads[b] = IndexTextChild::readBatch(jobs);
            took[b] = double(clock.nsecsElapsed()) / 1e9;
        };
        // They wait on children, each in a thread of its own.
        std::vector<std::thread> others;
        for (size_t b = 1; b < batches; ++b) others.emplace_back(readOne, b);
        readOne(0);
        for (std::thread& other : others) other.join();
        std::vector<Reading> again;
        for (size_t i = 0; i < pending.size(); ++i) {
            const size_t b = i / each;
            const size_t at = i - b * each;
            if (at >= reads[b].size()) {
                again.push_back(std::move(pending[i]));
                continue;
            }
            pending[i].read = std::move(reads[b][at]);
            // Its share of the time the children took side by side, which
            // paces the pass as a read here would.
            pending[i].elapsed = took[b] / double(reads[b].size()) / double(batches);
            going = store(db, pending[i], counts) && going;
        }
        pending = std::move(again);
    }
    pending.clear();
    return going;
}

} // namespace

Indexer& Indexer::shared()
{
    static Indexer* instance = [] {
        Indexer* made = &of(Library::shared());
        // A file read in a child ends with it rather than hold the quit.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, [] {
                quitting().store(true);
                ReaderChildren::shared().stop();
            });
        qAddPostRoutine([] {
            quitting().store(true);
            shared().m_queue.stop();
        });
        return made;
    }();
    return *instance;
}

Indexer& Indexer::of(Library& library)
{
    if (auto* found = library.findChild<Indexer*>(QString(), Qt::FindDirectChildrenOnly)) return *found;
    return *new Indexer(library, &library);
}

Indexer::Indexer(Library& library, QObject* parent) : QObject(parent), m_library(library) {}

Indexer::~Indexer()
{
    m_queue.stop();
}

const QSet<QString>& Indexer::textExtensions()
{
    return indexerTextExtensions();
}

const QSet<QString>& Indexer::sheetExtensions()
{
    static const QSet<QString> list = {QStringLiteral("xlsx"), QStringLiteral("xlsm"), QStringLiteral("xlsb"),
                                       QStringLiteral("xls"), QStringLiteral("ods")};
    return list;
}

std::optional<Date> Indexer::modificationDate(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
    return dateOf(status);
}

void Indexer::schedule()
{
    if (!m_library.db()) return;
    if (m_running) {
        m_again = true;
        return;
    }
    m_running = true;
    const QString path = m_library.databasePath();
    const QString root = m_library.root();
    m_queue.async([this, path, root] {
        if (!m_db) {
            try {
                m_db = std::make_unique<SQLite>(path, SQLite::Sharing::threads, SQLite::Opening::existingOnly);
            } catch (const SQLite::Failure&) {
            }
        }
        Counts counts;
        if (m_db) {
            counts = pass(*m_db, root);
            if (counts.written >= 1) WorkspaceIndex::shared().schedule();
        }
        QMetaObject::invokeMethod(this, [this, counts] { finished(counts); }, Qt::QueuedConnection);
    });
}

void Indexer::finished(const Counts& counts)
{
    m_running = false;
    Q_EMIT passEnded(counts.written, counts.selected, counts.firstScans);
    if ((counts.written > 0 && counts.selected == batch) || counts.firstScans > 0 || m_again) {
        m_again = false;
        schedule();
    }
}

Indexer::Counts Indexer::pass(SQLite& db, const QString& root)
{
    StoredPlaces inside(root);
    for (const auto& [id, path] : idsAndPaths(db, QStringLiteral("cloud"))) {
        const std::optional<QString> file = inside.url(path, QStringLiteral("indexed file"));
        if (file && !isDataless(*file))
            runQuietly(db, QStringLiteral("DELETE FROM node_text WHERE node_id = ? AND source = 'cloud'"), {id});
    }
    for (const auto& [id, path] : idsAndPaths(db, QStringLiteral("missing"))) {
        const std::optional<QString> file = inside.url(path, QStringLiteral("indexed file"));
        if (file && modificationDate(*file))
            runQuietly(db, QStringLiteral("DELETE FROM node_text WHERE node_id = ? AND source = 'missing'"), {id});
    }
    std::vector<std::pair<QString, bool>> rows;
    try {
        rows = db.query<std::pair<QString, bool>>(batchQuery, {}, [](SQLite::Statement& s) {
            return std::make_pair(s.string(0), s.int_(1) == 1);
        });
    } catch (const SQLite::Failure&) {
    }
    const Places places = placesOf(db, root);
    Counts counts;
    counts.selected = int(rows.size());
    std::vector<Reading> apart;
    for (const auto& [id, wasScan] : rows) {
        // The application is ending: the rest waits for the next launch.
        if (quitting().load()) break;
        struct Fresh {
            std::optional<QString> path;
            std::optional<QString> mime;
            bool deleted;
        };
        std::vector<Fresh> fresh;
        try {
            fresh = db.query<Fresh>(QStringLiteral("SELECT path, mime, deleted_at FROM nodes WHERE id = ?"), {id},
                                    [](SQLite::Statement& s) { return Fresh{s.text(0), s.text(1), !s.isNull(2)}; });
        } catch (const SQLite::Failure&) {
            continue;
        }
        if (fresh.empty() || !fresh.front().path || fresh.front().deleted) continue;
        const QString stored = *fresh.front().path;
        if (WorkspaceIndex::isIgnoredPath(stored)) {
            if (markNone(db, id)) ++counts.written;
            continue;
        }
        std::optional<struct stat> status;
        const std::optional<QString> file = safeFile(stored, inside, places, status);
        if (!file) {
            log(QStringLiteral("index: not following the stored path of ") + id);
            if (markNone(db, id)) ++counts.written;
            continue;
        }
        if (!status) {
            if (runQuietly(db, QStringLiteral("INSERT OR REPLACE INTO node_text (node_id, source, text) VALUES (?, 'missing', NULL)"), {id}))
                ++counts.written;
            continue;
        }
        if (CloudProvider::current()->isPlaceholder(*file)) {
            if (runQuietly(db, QStringLiteral("INSERT OR REPLACE INTO node_text (node_id, source, text) VALUES (?, 'cloud', NULL)"), {id}))
                ++counts.written;
            continue;
        }
        QElapsedTimer clock;
        clock.start();
        const QString name = stored.section(u'/', -1);
        Job job{id, *file, mimeType(name, fresh.front().mime), S_ISREG(status->st_mode)};
        const bool inChild = IndexTextChild::inChild(job);
        // Marked only when read here: a child judges its own reads, and a
        // mark held while it reads would make the file a suspect should the
        // window end for another reason.
        std::optional<ReaderTrials::Trial> trial = inChild ? std::nullopt : ReaderTrials::begin(*file, *status);
        // It ended a reader while it was read: no text until it changes.
        if (inChild ? ReaderTrials::isSuspect(*file) : !trial) {
            if (markNone(db, id)) ++counts.written;
            continue;
        }
        Reading reading{std::move(job), wasScan, dateOf(*status), std::move(trial), clock, {}, 0};
        // A child's start costs more than most reads: the files read apart
        // wait to go together, while those read here go at once.
        if (inChild) {
            apart.push_back(std::move(reading));
            if (apart.size() >= size_t(ReaderChildren::width * IndexTextChild::batchFiles) &&
                !readApart(db, apart, counts))
                break;
            continue;
        }
        reading.read = IndexTextChild::read(reading.job, reading.wasScan);
        reading.elapsed = double(reading.clock.nsecsElapsed()) / 1e9;
        if (!store(db, reading, counts)) break;
    }
    readApart(db, apart, counts);
    return counts;
}

namespace {

// The indexer as the library asks for it.
class LibraryTextIndexer final : public TextIndexer {
public:
    void schedule() override
    {
        // Library edits ask from any thread; the pass starts on the main one.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { Indexer::shared().schedule(); },
                                  Qt::QueuedConnection);
    }
};

} // namespace

void Indexer::registerWithLibrary()
{
    static LibraryTextIndexer indexer;
    Provided<TextIndexer>::set(&indexer);
}

} // namespace corbelia
