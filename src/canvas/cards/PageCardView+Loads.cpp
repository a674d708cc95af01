/*
 * Reads the excerpt lines and the pictures of page cards from the library's database off the main
 * thread. Line requests made in one turn are gathered into a batch, read on a serial queue and
 * handed back on the main thread, where the library's card caches take the sound results and the
 * waiters are called. Pictures use a second queue, one page at a time, and a process-wide cache
 * keyed by page and stamp. Both queues keep a database connection and replace it when the
 * library's path changes. A cache hit is answered at once, within the call.
 */
#include "canvas/cards/PageCardView.h"

#include "library/Library.h"
#include "library/PageSaving.h"
#include "library/PageTexts.h"
#include "library/SQLite.h"
#include "platform/DecimalText.h"
#include "platform/MainThread.h"
#include "platform/PictureRead.h"
#include "platform/SerialQueue.h"

#include <algorithm>

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <memory>

namespace corbelia {

namespace {

using Excerpt = PageCardView::Excerpt;
using Pictures = PageCardView::Pictures;

constexpr int excerptLimit = 14;
// Ids per SELECT, each bound to its own placeholder: a batch of 450 runs as 200, 200 and 50.
constexpr int chunkSize = 200;

// A caller waiting for a page's lines, with the library it asked: page ids
// repeat across libraries, and a library reopened at once is a new one.
struct Waiter {
    QPointer<Library> library;
    std::function<void(const Excerpt&)> done;
};

// An id stays in `waiting` until its lines are delivered, but in `pending` only until the flush,
// so one found in `waiting` alone is being read. `library` speaks for all pending ids, so a batch
// must not mix libraries.
struct Batcher {
    QHash<QString, QList<Waiter>> waiting; // main thread, by page id
    QStringList pending;                                                 // main thread
    QPointer<Library> library;                                           // of the pending ids
    std::unique_ptr<SQLite> connection;                                  // excerpts queue only
    QString connectionPath;                                              // excerpts queue only
    SerialQueue queue{QStringLiteral("app.corbelia.page-excerpts")};
};

Batcher& batcher()
{
    static Batcher* made = new Batcher; // lives for the process with its connection
    return *made;
}

// pictures() reads and fills the cache on the main thread, while the connection and its path
// belong to blocks on the queue; there is no lock, so that split must hold. An entry costs 1 plus
// its number of pictures: 4096 is room for 4096 pages without pictures, or 819 with four each.
struct PictureLoads {
    QCache<QString, Pictures> cache{4096};
    std::unique_ptr<SQLite> connection;
    QString connectionPath;
    SerialQueue queue{QStringLiteral("app.corbelia.page-card-pictures")};
};

PictureLoads& pictureLoads()
{
    static PictureLoads* made = new PictureLoads; // lives for the process
    return *made;
}

QString databasePath(const Library& library)
{
    return library.databasePath();
}

double stampOf(Library& library, const QString& id)
{
    return library.cardCaches().stamp(id);
}

// With the stamp in the key a changed page misses its old entry, which stays until the cache
// pushes it out.
QString pictureKey(Library& library, const QString& id)
{
    return id + QLatin1Char('|') + decimalText(stampOf(library, id));
}

Excerpt excerptOf(const QString& doc)
{
    PageTexts* texts = PageTexts::current();
    return texts ? texts->excerpt(doc, excerptLimit) : Excerpt{};
}

struct Read {
    Excerpt lines;
    bool sound = true; // false: the database failed us; deliver but keep nothing
};

// On the excerpts queue.
QList<Read> readBatch(const QString& path, const QStringList& ids)
{
    Batcher& b = batcher();
    if (!b.connection || b.connectionPath != path) {
        try {
            b.connection = std::make_unique<SQLite>(path, SQLite::Sharing::threads, SQLite::Opening::existingOnly);
            b.connectionPath = path;
        } catch (const std::exception&) {
            // After a change of path the connection here is still the earlier library's, since the
            // throw came before the assignment. Left in place, it would answer the query below
            // with the wrong library's pages.
            b.connection.reset(); // the next batch tries again
        }
    }
    QList<Read> reads(ids.size());
    if (!b.connection) {
        for (Read& read : reads) read.sound = false;
        return reads;
    }
    // Rows may come in any order, and a page may be absent or have a null doc, so documents are
    // gathered by id and matched to the input at the end. A page without one gets empty lines yet
    // stays sound.
    QHash<QString, QString> docs;
    for (qsizetype start = 0; start < ids.size(); start += chunkSize) {
        const QStringList chunk = ids.mid(start, chunkSize);
        QStringList marks;
        SQLite::Values values;
        for (const QString& id : chunk) {
            marks.append(QStringLiteral("?"));
            values.emplace_back(id);
        }
        const QString sql =
            QStringLiteral("SELECT node_id, ") + PageSaving::docWithinLimit(QStringLiteral("doc")) +
            QStringLiteral(" FROM pages WHERE node_id IN (") + marks.join(QLatin1Char(',')) + ")";
        try {
            using Row = std::pair<QString, std::optional<QString>>;
            const std::vector<Row> rows = b.connection->query<Row>(
                sql, values, [](SQLite::Statement& s) { return Row{s.string(0), s.text(1)}; });
            for (const Row& row : rows)
                if (row.second) docs.insert(row.first, *row.second);
        } catch (const std::exception&) {
            // Only this chunk's ids are marked: of 450 ids, a failure at start 400 touches 400 to
            // 449. The other chunks are still read and kept.
            for (qsizetype i = start; i < std::min<qsizetype>(start + chunkSize, ids.size()); ++i)
                reads[i].sound = false;
        }
    }
    for (qsizetype i = 0; i < ids.size(); ++i) {
        auto found = docs.constFind(ids[i]);
        if (found != docs.constEnd()) reads[i].lines = excerptOf(*found);
    }
    return reads;
}

// Takes the waiters for `id` of `library`; those of a closed library go
// with it (they would ask it for more), those of other libraries stay.
QList<Waiter> takeWaiters(const QString& id, const Library* library)
{
    Batcher& b = batcher();
    auto found = b.waiting.find(id);
    if (found == b.waiting.end()) return {};
    QList<Waiter> taken;
    for (auto it = found->begin(); it != found->end();) {
        // With a null `library` both tests match only waiters whose library is gone, so flush()
        // can drop a dead batch without touching live ones.
        if (!it->library || it->library == library) {
            if (it->library) taken.append(std::move(*it));
            it = found->erase(it);
        } else {
            ++it;
        }
    }
    if (found->isEmpty()) b.waiting.erase(found);
    return taken;
}

void deliver(const QPointer<Library>& library, const QStringList& ids, const QList<Read>& reads,
             const QList<double>& stamps)
{
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString& id = ids[i];
        // Waiters leave the hash before any callback runs, so a `done` that asks for more lines
        // can change the hash without upsetting this loop. They are taken even when the library is
        // gone, to clear its entries.
        const QList<Waiter> waiters = takeWaiters(id, library.data());
        if (!library) continue;
        if (reads[i].sound) library->cardCaches().linesRead(id, stamps[i], reads[i].lines);
        for (const Waiter& w : waiters)
            if (w.done) w.done(reads[i].lines);
    }
}

void flush()
{
    CORBELIA_ASSERT_MAIN();
    Batcher& b = batcher();
    // Emptied first, so that later requests start a batch of their own. Nothing is left to do here
    // if lines() already flushed early for another library.
    const QStringList ids = std::exchange(b.pending, {});
    if (ids.isEmpty()) return;
    const QPointer<Library> library = b.library;
    if (!library) {
        for (const QString& id : ids) takeWaiters(id, nullptr);
        return;
    }
    const QString path = databasePath(*library);
    QList<double> stamps;
    // Stamps are taken before the read and travel with it. If a page goes from stamp 5 to 6
    // meanwhile, its lines reach the caches under 5 and don't pass for those of 6.
    for (const QString& id : ids) stamps.append(stampOf(*library, id));
    b.queue.async([library, path, ids, stamps] {
        const QList<Read> reads = readBatch(path, ids);
        onMain([library, ids, reads, stamps] { deliver(library, ids, reads, stamps); });
    });
}

} // namespace

std::optional<Excerpt> PageCardView::cachedLines(Library& library, const QString& id)
{
    return library.cardCaches().lines(id);
}

void PageCardView::lines(Library& library, const QString& id, std::function<void(const Excerpt&)> done)
{
    CORBELIA_ASSERT_MAIN();
    if (std::optional<Excerpt> cached = cachedLines(library, id)) {
        done(*cached);
        return;
    }
    Batcher& b = batcher();
    if (b.library != &library) flush(); // one library per batch, a closed one's dropped
    // Taken after the flush, which may erase entries of this hash and would leave an earlier
    // reference dangling.
    QList<Waiter>& waiting = b.waiting[id];
    // Checked before the new waiter is appended, as it would match itself. A waiter of another
    // library doesn't count, because that library's delivery leaves this one waiting.
    const bool asked =
        std::any_of(waiting.cbegin(), waiting.cend(), [&](const Waiter& w) { return w.library == &library; });
    waiting.append({&library, std::move(done)});
    if (asked) return;
    b.library = &library;
    // Only the first id posts a flush, so 30 cards asking in one turn share one batch.
    const bool first = b.pending.isEmpty();
    b.pending.append(id);
    if (first) onMain(flush); // after everything else of this turn
}

std::optional<QImage> PageCardView::pictureFrom(const std::optional<QString>& source)
{
    // Only data URLs are decoded; any other source gives no picture, and nothing is fetched.
    if (!source || !source->startsWith(QStringLiteral("data:"))) return std::nullopt;
    const qsizetype comma = source->indexOf(QLatin1Char(','));
    if (comma < 0) return std::nullopt;
    QByteArray base64;
    // Characters outside the base64 alphabet are dropped, so spaces and line breaks do no harm:
    // "AB CD" is decoded as "ABCD".
    for (QChar c : QStringView(*source).mid(comma + 1)) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/' ||
            u == '=')
            base64.append(static_cast<char>(u));
    }
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(base64);
    if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
    QByteArray data = decoded.decoded;
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    QSize scaled;
    // Brings the longer side down to 400 and keeps the shorter at 1 or more: 1600 by 400 becomes
    // 400 by 100, and 4000 by 2 becomes 400 by 1, where rounding alone would give 0. For smaller
    // pictures, or an unknown size, `scaled` stays invalid.
    if (size.isValid() && std::max(size.width(), size.height()) > 400) {
        const double scale = 400.0 / std::max(size.width(), size.height());
        scaled = QSize(std::max(1, qRound(size.width() * scale)), std::max(1, qRound(size.height() * scale)));
    }
    QImage image = PictureRead::scaled(reader, scaled);
    if (image.isNull()) return std::nullopt;
    return image;
}

namespace {

// Goes depth first, in document order. An image that can't be decoded still takes a place, as
// nullopt, because the card pairs its picture marks with this list by position; if a bad first
// image were left out, the second would be drawn in its place.
void walk(const QJsonArray& nodes, Pictures& list)
{
    for (const QJsonValue& value : nodes) {
        // Tested before each node at every depth, so the outer levels stop too once a nested one
        // has filled the list.
        if (list.size() >= 4) return;
        const QJsonObject node = value.toObject();
        if (node.value(QStringLiteral("type")).toString() == QStringLiteral("image")) {
            const QJsonValue src = node.value(QStringLiteral("attrs")).toObject().value(QStringLiteral("src"));
            list.append(PageCardView::pictureFrom(src.isString() ? std::optional<QString>(src.toString())
                                                                 : std::nullopt));
            continue;
        }
        const QJsonValue content = node.value(QStringLiteral("content"));
        if (content.isArray()) walk(content.toArray(), list);
    }
}

} // namespace

Pictures PageCardView::picturesOf(const QString& doc)
{
    // A text consisting of just that word passes this test too; it costs a parse, and walk() then
    // finds nothing.
    if (!doc.contains(QStringLiteral("\"image\""))) return {}; // no image block: no parsing
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(doc.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !json.isObject()) return {};
    Pictures list;
    walk(json.object().value(QStringLiteral("content")).toArray(), list);
    return list;
}

std::optional<Pictures> PageCardView::cachedPictures(Library& library, const QString& id)
{
    if (Pictures* made = pictureLoads().cache.object(pictureKey(library, id))) return *made;
    return std::nullopt;
}

void PageCardView::pictures(Library& library, const QString& id, std::function<void(const Pictures&)> done)
{
    CORBELIA_ASSERT_MAIN();
    // Made once, before the read, so the result is filed under the stamp the page had when asked
    // for.
    const QString key = pictureKey(library, id);
    if (Pictures* made = pictureLoads().cache.object(key)) {
        done(*made);
        return;
    }
    const QString path = databasePath(library);
    pictureLoads().queue.async([path, id, key, done] {
        PictureLoads& loads = pictureLoads();
        std::optional<QString> doc;
        try {
            if (!loads.connection || loads.connectionPath != path) {
                loads.connection = std::make_unique<SQLite>(path, SQLite::Sharing::threads, SQLite::Opening::existingOnly);
                loads.connectionPath = path;
            }
            const std::vector<std::optional<QString>> rows = loads.connection->query<std::optional<QString>>(
                QStringLiteral("SELECT ") + PageSaving::docWithinLimit(QStringLiteral("doc")) +
                    QStringLiteral(" FROM pages WHERE node_id = ?"),
                {id},
                [](SQLite::Statement& s) { return s.text(0); });
            if (!rows.empty()) doc = rows.front();
        } catch (const std::exception&) {
            loads.connection.reset();
        }
        const Pictures made = doc ? picturesOf(*doc) : Pictures{};
        onMain([key, made, done] {
            // The cache owns its copy and may delete it on an insert, so `done` is given the
            // block's own `made`.
            pictureLoads().cache.insert(key, new Pictures(made), 1 + static_cast<int>(made.size()));
            done(made);
        });
    });
}

// The queues are serial, so an empty block runs only after all blocks queued before it. Ids still
// waiting for their flush aren't covered, and the answers passed to onMain may still be
// undelivered on return.
void PageCardView::waitForLoads()
{
    batcher().queue.sync([] {});
    pictureLoads().queue.sync([] {});
}

} // namespace corbelia
