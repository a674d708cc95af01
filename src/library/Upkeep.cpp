// Bringing libraries of earlier versions up to date and cleaning up what they
// left behind: numbered schema upgrades, repairs at every open and one-shot
// thumbnail repairs. Nothing here reaches the user.

#include "library/Upkeep.h"

#include "library/Library.h"
#include "library/StoredPlaces.h"
#include "library/ReaderTrials.h"
#include "library/FetchAhead.h"
#include "library/ItemFiles.h"
#include "library/PageSaving.h"

#include "platform/Log.h"
#include "library/SearchIndexing.h"
#include "library/PictureStore.h"
#include "library/PageTexts.h"
#include "library/SQLite.h"
#include "library/ThumbnailJPEG.h"
#include "platform/Defaults.h"
#include "platform/JPEGComment.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace corbelia {

namespace {
// Declared ahead of its definition because runUpkeep calls it first; the excerpts are read last,
// after the upgrades and backfills have written to the database.
std::vector<Upkeep::RecentExcerpt> recentPageExcerpts(SQLite& db);
} // namespace

namespace {
void relinkEditCopies(SQLite& db);
} // namespace

namespace {
void upgradeToVersion1(SQLite& db);
} // namespace

namespace {

// For steps that may fail on their own, such as one that names a table this library does not have.
// A failure is neither logged nor reported, and the caller goes on to its next statement.
void execIgnoringErrors(SQLite& db, const QString& sql)
{
    try {
        db.exec(sql);
    } catch (const SQLite::Failure&) {
    }
}

// None when the version cannot be read: the upgrade then runs.
std::optional<qint64> userVersion(SQLite& db)
{
    // SQLite gives 0 for a database that was never stamped, so an unstamped library and an
    // unreadable version both lead into the upgrade.
    try {
        auto rows = db.query<qint64>(QStringLiteral("PRAGMA user_version"), {},
                                     [](SQLite::Statement& s) { return s.int_(0); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
}

template <typename T>
std::vector<T> readOrNothing(SQLite& db, const QString& sql, const std::function<T(SQLite::Statement&)>& row)
{
    // A failed query looks the same to the caller as one without rows, and rows read before the
    // failure are dropped with it.
    try {
        return db.query<T>(sql, {}, row);
    } catch (const SQLite::Failure&) {
        return {};
    }
}

// The statement that drops PDF texts holding nothing but page markers.
QString pageMarkerStatement()
{
    // Builds nested replace() calls that take out the ten digits first and the marker second. The
    // order matters: "[page 12]" becomes "[page ]" only once its digits are gone, and only then
    // does one pattern fit every page number. "[page 1]" and "[page 2]" on two lines thus shrink
    // to a line feed, which trim() removes, leaving '' and so a match. A text of digits and white
    // space alone shrinks to '' as well.
    QString expression = QStringLiteral("text");
    for (int digit = 0; digit <= 9; ++digit)
        expression = QStringLiteral("replace(") + expression + QStringLiteral(", '") + QString::number(digit) +
                     QStringLiteral("', '')");
    expression = QStringLiteral("replace(") + expression + QStringLiteral(", '[page ]', '')");
    // Texts of 20000 characters or more stay, whatever they hold.
    return QStringLiteral("DELETE FROM node_text WHERE source = 'pdf' AND length(text) < 20000 AND trim(") +
           expression + QStringLiteral(", ' ' || char(9) || char(10) || char(12) || char(13)) = ''");
}

// Swaps the suffix and keeps the dot: "ab.jpg" loses three characters, becomes "ab." and then
// "ab.none".
QString noneMarker(const QString& thumbnail)
{
    return thumbnail.chopped(QFileInfo(thumbnail).suffix().size()) + QStringLiteral("none");
}

// Called after files were removed or replaced on disk, so that the picture store lets go of what
// it holds under those paths. Without a current store there is nothing to do.
void forgetPictures(const QStringList& paths)
{
    if (PictureStore* pictures = PictureStore::current())
        for (const QString& path : paths) pictures->forget(path);
}

// Upkeep passes still at work, for waitForUpkeep().
std::mutex passesLock;
// Signalled each time a pass ends; passesRunning is read and written only under passesLock.
std::condition_variable passesDone;
int passesRunning = 0;

// Runs `work` on the library's pool, then `done` on the main thread while
// the library still exists.
template <typename Work, typename Done>
void inBackground(Library* library, Work work, Done done)
{
    // The guard is made here and tested only in the function handed to the main thread, so the
    // worker never touches the library. `work` must therefore capture copies of the paths and ids
    // it needs. If the library is gone by then, the result is dropped and `done` does not run.
    QPointer<Library> guard(library);
    library->work().pool().start([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        onMain([guard, done = std::move(done), result = std::move(result)]() mutable {
            if (guard) done(*guard, std::move(result));
        });
    });
}

} // namespace

Upkeep::Upkeep(Library& library) : m_library(library) {}

namespace {

// Whether the last component of `name` begins with "~$", as the lock files of
// office programs do. Asked of every item at launch, so one scan from the end.
bool isLockFileName(const QString& name)
{
    // For "docs/~$a.docx" the scan stops at 5, just after the slash, and finds "~$" there. A name
    // ending in a slash has an empty last component; the length test comes first so that neither
    // character is read past the end.
    const QChar* text = name.constData();
    qsizetype start = name.size();
    while (start > 0 && text[start - 1] != u'/') --start;
    return name.size() - start >= 2 && text[start] == u'~' && text[start + 1] == u'$';
}

// The launch checks ask each item its kind and how its stored name (the
// path, else the title) ends; this pass fetches just that ahead: the name's
// last two cache lines, which hold its last component as a rule.
template <typename Visit>
void walkNames(const QHash<QString, Node>& nodes, Visit visit)
{
    using Item = QHash<QString, Node>::const_iterator;
    // Two stages, because the name's address is stored inside the node: `far` only asks for the
    // node's fields, while `near` reads them to find the text and would wait on memory if the node
    // had not arrived yet.
    const auto far = [](Item it) {
        fetch(&it->kind);
        fetch(&it->path);
    };
    const auto near = [](Item it) {
        const QString& name = it->path ? *it->path : it->title;
        // A QChar takes two bytes, so 32 of them fill a 64-byte cache line. The last character
        // lies in one line and the 33rd from the end in the line before it; shorter names need no
        // second fetch.
        const QChar* end = name.constData() + name.size();
        if (!name.isEmpty()) fetch(end - 1);
        if (name.size() > 32) fetch(end - 33);
    };
    walkFetchingAhead(nodes.cbegin(), nodes.cend(), far, near, [&](Item it) { visit(*it); });
}

} // namespace

bool Upkeep::isLockFile(const Node& node)
{
    return node.kind == NodeKind::file && !node.deletedAt && isLockFileName(node.path ? *node.path : node.title);
}

void Upkeep::removeLockFiles(const QStringList& found)
{
    CORBELIA_ASSERT_MAIN();
    if (!m_library.db()) return;
    QStringList ids;
    // Each id is checked again, since the item may have been removed, renamed or put in the Trash
    // after the list was gathered.
    for (const QString& id : found)
        if (const Node* n = m_library.nodePtr(id); n && isLockFile(*n)) ids.push_back(id);
    if (ids.isEmpty()) return;
    try {
        // One transaction for all three tables, so a failure leaves every record in place. The
        // model is changed only after the commit; otherwise memory and database would disagree
        // when a delete fails.
        m_library.db()->transaction([&] {
            // Each target completes one statement, such as "DELETE FROM nodes WHERE id = ?", which
            // is prepared once and run for every id. Only these fixed texts are joined into the
            // SQL; the ids are bound.
            for (const char* target : {"nodes WHERE id", "node_text WHERE node_id", "fan_members WHERE node_id"}) {
                auto statement =
                    m_library.db()->prepare(QStringLiteral("DELETE FROM ") + QString::fromLatin1(target) + QStringLiteral(" = ?"));
                for (const QString& id : std::as_const(ids)) {
                    statement->bind({id});
                    statement->run();
                }
            }
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("lock files: ") + failure.description());
        return;
    }
    for (const QString& id : std::as_const(ids)) {
        m_library.removeNode(id);
        m_library.m_fileIDs.remove(id);
        m_library.m_fileTimes.remove(id);
    }
    // Done once after the last removal instead of once for each item.
    m_library.rebuildChildren();
}

void Upkeep::startUpkeep()
{
    CORBELIA_ASSERT_MAIN();
    // Both repairs put their file work on the pool themselves and return at once. They are not
    // counted in passesRunning, so waitForUpkeep does not wait for them.
    checkPDFThumbnails();
    checkPptxThumbnails();
    const QString path = m_library.databasePath();
    {
        // Counted before the work is queued, so a waitForUpkeep right after this call cannot find
        // the count at 0 while the pass has yet to start.
        std::lock_guard<std::mutex> lock(passesLock);
        ++passesRunning;
    }
    inBackground(
        &m_library,
        [path] {
            std::vector<RecentExcerpt> excerpts = runUpkeep(path);
            // Taken only after runUpkeep has returned and its connection is closed, so whoever
            // waits may then count on the pass having let go of the database.
            std::lock_guard<std::mutex> lock(passesLock);
            --passesRunning;
            passesDone.notify_all();
            return excerpts;
        },
        [](Library& library, std::vector<RecentExcerpt> excerpts) { library.upkeep().keepRecentExcerpts(excerpts); });
}

void Upkeep::waitForUpkeep()
{
    // Waits for the database work alone. The count falls before the excerpts are handed to the
    // main thread, so keepRecentExcerpts may still be to come when this returns.
    std::unique_lock<std::mutex> lock(passesLock);
    passesDone.wait(lock, [] { return passesRunning == 0; });
}

std::vector<Upkeep::RecentExcerpt> Upkeep::runUpkeep(const QString& databasePath)
{
    std::unique_ptr<SQLite> db;
    try {
        // A database that cannot be opened ends the pass quietly, with no excerpts to keep.
        db = std::make_unique<SQLite>(databasePath, SQLite::Sharing::threads, SQLite::Opening::existingOnly);
    } catch (const SQLite::Failure&) {
        return {};
    }
    // The upgrades must run in rising order: version 2 stamps the database with 2, and
    // upgradeToVersion1 would then see 2 >= 1 and skip its steps for good. The calls after them
    // have no version of their own and run at every open.
    upgradeToVersion1(*db);
    upgradeToVersion2(*db);
    relinkEditCopies(*db);
    backfillPageTexts(*db);
    backfillLinkTexts(*db);
    return recentPageExcerpts(*db);
}

namespace {

void upgradeToVersion1(SQLite& db)
{
    // Versions 1 and above leave here; 0 or an unreadable version goes on.
    if (const std::optional<qint64> version = userVersion(db); version && *version >= 1) return;
    execIgnoringErrors(db, QStringLiteral("DROP TABLE IF EXISTS search_body"));
    // 'PK' followed by the characters 3 and 4 is how a zip archive begins, so these rows hold an
    // archive's bytes taken for text. The last two are control characters and are therefore
    // written with char().
    execIgnoringErrors(db, QStringLiteral("DELETE FROM node_text WHERE source = 'text' AND substr(text, 1, 4) = 'PK' "
                                          "|| char(3) || char(4)"));
    execIgnoringErrors(db, pageMarkerStatement());
    execIgnoringErrors(db, QStringLiteral("DELETE FROM node_text WHERE source = 'page'"));
    execIgnoringErrors(db, QStringLiteral("DELETE FROM node_text WHERE source = 'ocr' AND node_id IN (SELECT id FROM "
                                          "nodes WHERE mime LIKE 'image/%')"));

    using Notes = std::pair<QString, QString>;
    // Link items whose notes are NULL or empty get the plain text of their page. Notes already
    // written are never replaced. The rows are read in full first because plainLines turns the
    // document into text here, not in SQL.
    const std::vector<Notes> notes = readOrNothing<Notes>(
        db,
        QStringLiteral("SELECT p.node_id, p.doc FROM pages p JOIN links l ON l.node_id = p.node_id JOIN nodes n ON "
                       "n.id = p.node_id\nWHERE n.kind = 'link' AND coalesce(l.notes, '') = ''"),
        [](SQLite::Statement& s) { return Notes(s.string(0), plainLines(s.string(1))); });
    try {
        db.transaction([&] {
            for (const auto& [id, text] : notes)
                if (!text.isEmpty())
                    db.run(QStringLiteral("UPDATE links SET notes = ? WHERE node_id = ?"), {text, id});
        });
    } catch (const SQLite::Failure&) {
    }
    // Stamped last, so a run cut short begins again at the next open. Repeating the steps does no
    // harm: the deletes find nothing more, and links that have their notes by then are not
    // selected.
    execIgnoringErrors(db, QStringLiteral("PRAGMA user_version = 1"));
}

} // namespace

void Upkeep::upgradeToVersion2(SQLite& db)
{
    if (const std::optional<qint64> version = userVersion(db); version && *version >= 2) return;
    using Row = std::pair<QString, QString>;
    // Rows with source 'none' are left out, as are items without a path, since the path is what
    // isVendored judges.
    const std::vector<Row> rows = readOrNothing<Row>(
        db,
        QStringLiteral("SELECT t.node_id, n.path FROM node_text t JOIN nodes n ON n.id = t.node_id\nWHERE t.source != "
                       "'none' AND n.path IS NOT NULL"),
        [](SQLite::Statement& s) { return Row(s.string(0), s.string(1)); });
    QStringList vendored;
    if (const SearchIndexing* index = SearchIndexing::current())
        for (const auto& [id, path] : rows)
            if (index->isVendored(path)) vendored.push_back(id);
    // Unlike in version 1, a failure here returns before the version is stamped, so the next open
    // tries again.
    try {
        db.transaction([&] { clearNodeText(vendored, db); });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("shrink: ") + failure.description());
        return;
    }
    execIgnoringErrors(db, QStringLiteral("PRAGMA user_version = 2"));
    log(QStringLiteral("library: dropped the words of ") + QString::number(vendored.size()) +
        QStringLiteral(" vendored files"));
}

namespace {

// Finds edited copies that have no record of their original and ties each to a forgotten link of
// the same name. It runs at every open, and a copy that has its record is no longer selected.
void relinkEditCopies(SQLite& db)
{
    using Copy = std::pair<QString, QString>;
    // The LEFT JOIN gives NULL for a copy without a row in edit_originals, and the last condition
    // keeps just those.
    const std::vector<Copy> copies = readOrNothing<Copy>(
        db,
        QStringLiteral("SELECT n.id, n.path FROM nodes n LEFT JOIN edit_originals e ON e.node_id = n.id\nWHERE n.path "
                       "LIKE '.corbelia/edits/%' AND e.node_id IS NULL"),
        [](SQLite::Statement& s) { return Copy(s.string(0), s.string(1)); });
    if (copies.empty()) return;
    // Groups the forgotten paths by name, so that each copy needs one lookup and a name shared by
    // several paths shows as a longer list.
    QHash<QString, QStringList> forgotten;
    for (const QString& path : readOrNothing<QString>(db, QStringLiteral("SELECT path FROM forgotten_links"),
                                                      [](SQLite::Statement& s) { return s.string(0); }))
        forgotten[DiskPlan::name(path)].push_back(path);
    try {
        db.transaction([&] {
            for (const auto& [id, path] : copies) {
                const QStringList matches = forgotten.value(DiskPlan::name(path));
                // Only a single match is taken. If "/a/x.jpg" and "/b/x.jpg" were both forgotten,
                // nothing tells which one a copy named x.jpg came from, and it stays without a
                // record.
                if (matches.size() != 1) continue;
                // OR IGNORE keeps a record that was written after the copies were read, instead of
                // failing the whole transaction.
                db.run(QStringLiteral("INSERT OR IGNORE INTO edit_originals (node_id, path, bookmark) VALUES (?, ?, "
                                      "NULL)"),
                       {id, matches.front()});
            }
        });
    } catch (const SQLite::Failure&) {
    }
}

} // namespace

namespace {

std::vector<Upkeep::RecentExcerpt> recentPageExcerpts(SQLite& db)
{
    PageTexts* texts = PageTexts::current();
    if (!texts) return {};
    // Takes the 2000 pages changed last, outside the Trash. The time of change goes along with
    // each excerpt because the page may be edited before the excerpt reaches its card.
    return readOrNothing<Upkeep::RecentExcerpt>(
        db,
        QStringLiteral("SELECT p.node_id, p.updated_at, ") + PageSaving::docWithinLimit(QStringLiteral("p.doc")) +
            QStringLiteral(" FROM pages p JOIN nodes n ON n.id = p.node_id\nWHERE "
                           "n.kind = 'page' AND n.deleted_at IS NULL ORDER BY p.updated_at DESC LIMIT 2000"),
        [&](SQLite::Statement& s) {
            return Upkeep::RecentExcerpt{s.string(0), s.double_(1), texts->excerpt(s.string(2), 14)};
        });
}

} // namespace

void Upkeep::keepRecentExcerpts(const std::vector<RecentExcerpt>& excerpts)
{
    CORBELIA_ASSERT_MAIN();
    // The time read with the excerpt is passed on so that the cache can turn away one whose page
    // has changed since.
    for (const RecentExcerpt& entry : excerpts)
        m_library.cardCaches().keepIfCurrent(entry.id, entry.updatedAt, entry.lines);
    // Runs even when there are no excerpts, since the pass may have changed the stored texts all
    // the same.
    if (TextIndexer* indexer = TextIndexer::current()) indexer->schedule();
}

void Upkeep::checkOfficeThumbnails()
{
    // The root in the key gives each library its own flag. A new number in the key would make the
    // check run once more everywhere.
    const QString key = QStringLiteral("officeThumbnails.v3.") + m_library.root();
    if (Defaults::shared().boolean(key)) return;
    // The ids share the model's texts; each place is made on the worker, so
    // that a first launch does not hold one more path per item.
    QStringList ids;
    walkNames(m_library.nodes(), [&](const Node& n) {
        if (n.kind != NodeKind::file) return;
        if (n.hasExtension(QLatin1StringView("docx")) || n.hasExtension(QLatin1StringView("xlsx")) ||
            n.hasExtension(QLatin1StringView("pptx")))
            ids.push_back(n.id);
    });
    m_library.work().pool().start([ids, dataDir = m_library.dataDir(), key] {
        for (const QString& id : ids) {
            const QString thumb = thumbPlace(dataDir, id);
            QFileInfo info(thumb);
            if (!info.exists()) continue;
            if (info.size() == 0) {
                QFile::remove(thumb);
                continue;
            }
            // size() asks for the dimensions without decoding the picture, which keeps a walk over
            // many thumbnails cheap. A file whose size cannot be told is left alone.
            QImageReader reader(thumb);
            const QSize size = reader.size();
            // Only the width counts: 1040 by any height stays, any other width goes.
            if (size.isValid() && size.width() != 1040) QFile::remove(thumb);
        }
        // Set after the last file, so a run cut short is repeated. It is posted to the application
        // object and not to the library, so the flag is kept even if the library has closed
        // meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [key] { Defaults::shared().set(key, true); }, Qt::QueuedConnection);
    });
}

// Judges a small copy: blank means that more than 97 percent of its pixels are nearly white. A
// 1040 by 1300 thumbnail is read at 64 by 80, which is 5120 pixels, and 4967 of them must be
// light.
bool Upkeep::thumbnailLooksBlank(const QString& thumbnail)
{
    QImageReader reader(thumbnail);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0) {
        // Pictures already within 80 pixels are not enlarged. The lower bound of 1 serves long
        // strips: 4000 by 10 gives a height of 0.2, which would round to 0.
        const double scale = 80.0 / std::max(size.width(), size.height());
        if (scale < 1)
            reader.setScaledSize(QSize(std::max(1, int(size.width() * scale + 0.5)),
                                       std::max(1, int(size.height() * scale + 0.5))));
    }
    QImage image = reader.read();
    // An unreadable picture does not count as blank.
    if (image.isNull()) return false;
    if (image.width() > 80 || image.height() > 80)
        image = image.scaled(80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Drawn onto black without alpha, as a bitmap that skips its fourth byte.
    QImage bitmap(image.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it must be filled before drawing. On black,
    // transparent parts come out dark and do not count as light.
    bitmap.fill(Qt::black);
    {
        QPainter painter(&bitmap);
        painter.drawImage(0, 0, image);
    }
    qint64 light = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(bitmap.constScanLine(y));
        // The darkest channel decides, so a strong colour such as pure yellow, with blue at 0, is
        // not light.
        for (int x = 0; x < bitmap.width(); ++x)
            if (std::min({qRed(line[x]), qGreen(line[x]), qBlue(line[x])}) >= 240) ++light;
    }
    // Compared in whole numbers, and strictly: exactly 97 percent is not blank.
    return light * 100 > qint64(bitmap.width()) * bitmap.height() * 97;
}

// Runs once for each library: clears the marks of PDFs that gave no picture and draws thumbnails
// again that are blank or exactly 1040 by 1300. The main thread only gathers the entries; files
// are read and drawn on the pool, and the flag is set when the results come back.
void Upkeep::checkPDFThumbnails()
{
    CORBELIA_ASSERT_MAIN();
    const QString key = QStringLiteral("pdfThumbnails.v1.") + m_library.root();
    if (Defaults::shared().boolean(key)) return;
    struct Entry {
        QString id;
        QString file; // the stored path until the work resolves it
        QString thumb;
        bool blank = false;
    };
    std::vector<Entry> entries;
    walkNames(m_library.nodes(), [&](const Node& n) {
        if (n.kind != NodeKind::file || !n.path || !n.hasExtension(QLatin1StringView("pdf"))) return;
        entries.push_back(Entry{n.id, *n.path, {}});
    });
    struct Outcome {
        QStringList markers;
        QStringList remade;
    };
    inBackground(
        &m_library,
        [entries = std::move(entries), root = m_library.root(), dataDir = m_library.dataDir()] {
            Outcome outcome;
            std::vector<Entry> remake;
            StoredPlaces places(root);
            for (const Entry& stored : entries) {
                // Only the entries to remake keep their places: a first launch
                // walks every PDF, and the list shares the model's texts.
                Entry entry{stored.id, {}, thumbPlace(dataDir, stored.id)};
                // Resolved here, not at launch: each place checks its folders on disk.
                const std::optional<QString> place = places.url(stored.file, QStringLiteral("item ") + stored.id);
                // An item whose file has no place to follow keeps its thumbnail and its marker.
                if (!place) continue;
                entry.file = *place;
                // Removing the marker is all that happens to such an item here; no picture is
                // drawn for it in this pass.
                const QString marker = noneMarker(entry.thumb);
                if (QFileInfo::exists(marker)) {
                    QFile::remove(marker);
                    outcome.markers.push_back(marker);
                    continue;
                }
                QFile file(entry.thumb);
                if (!file.open(QIODevice::ReadOnly)) continue;
                const QByteArray bytes = file.readAll();
                QImageReader reader(entry.thumb);
                const QSize size = reader.size();
                if (!size.isValid()) continue;
                // A JPEG whose comment is "Corbelia" is left as it is, whatever its size or
                // content. Only the others are decoded to be judged.
                if (JPEGComment::userComment(bytes) == QStringLiteral("Corbelia")) continue;
                const bool oldSize = size == QSize(1040, 1300);
                entry.blank = thumbnailLooksBlank(entry.thumb);
                // The entry is moved from here, so nothing may use it after this line.
                if (oldSize || entry.blank) remake.push_back(std::move(entry));
            }
            // Blank thumbnails are remade before those that are merely of the old size; within
            // each group the order stays.
            std::stable_sort(remake.begin(), remake.end(),
                             [](const Entry& a, const Entry& b) { return a.blank && !b.blank; });
            DocumentThumbnails* documents = DocumentThumbnails::current();
            for (const Entry& entry : remake) {
                if (!QFileInfo::exists(entry.file) || !documents) continue;
                // The drawer reads apart from this process and judges its own reads.
                if (ReaderTrials::isSuspect(entry.file)) continue;
                const std::optional<QImage> picture = documents->thumbnail(entry.file);
                // Without a new picture the old thumbnail stays in place.
                if (!picture || picture->isNull()) continue;
                // Written beside the thumbnail, under a unique hidden name, so that the rename
                // stays within one file system.
                const QString temporary = QFileInfo(entry.thumb).path() + QStringLiteral("/.") +
                                          QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg");
                // The rename replaces the old thumbnail in one step, so a reader finds either the
                // old or the new picture whole. std::rename is used because QFile::rename refuses
                // to overwrite an existing file.
                if (writeThumbnailJPEG(*picture, temporary) &&
                    std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(entry.thumb).constData()) ==
                        0) {
                    outcome.remade.push_back(entry.id);
                    continue;
                }
                // Reached when the writing or the rename failed; nothing half made is left in the
                // folder.
                QFile::remove(temporary);
            }
            return outcome;
        },
        [key](Library& library, Outcome outcome) {
            // The worker's list holds paths for markers but ids for remade thumbnails, so the ids
            // are turned into paths before the store forgets both.
            QStringList forgotten = outcome.markers;
            for (const QString& id : std::as_const(outcome.remade)) forgotten.push_back(library.thumbURL(id));
            forgetPictures(forgotten);
            if (!forgotten.isEmpty()) library.bumpRevision();
            // Set whatever the outcome, so a PDF that gave no picture is not tried again by this
            // check.
            Defaults::shared().set(key, true);
        });
}

void Upkeep::checkPptxThumbnails()
{
    CORBELIA_ASSERT_MAIN();
    const QString key = QStringLiteral("pptxThumbnails.v1.") + m_library.root();
    if (Defaults::shared().boolean(key)) return;
    QStringList ids;
    walkNames(m_library.nodes(), [&](const Node& n) {
        // No stored path is asked for, unlike with PDFs: the files to remove follow from the id
        // alone.
        if (n.kind == NodeKind::file && n.hasExtension(QLatin1StringView("pptx"))) ids.push_back(n.id);
    });
    inBackground(
        &m_library,
        [ids, dataDir = m_library.dataDir()] {
            // Both the stored picture and the mark that none could be made
            // go, so that the slide drawing makes them again.
            QStringList removed;
            for (const QString& id : ids) {
                const QString thumb = thumbPlace(dataDir, id);
                // QFile::remove returns false for a file that is not there, so the list names only
                // what really went, and a library without such files gets no new revision.
                for (const QString& file : {thumb, PictureStore::noneMarkerOf(thumb)})
                    if (!file.isEmpty() && QFile::remove(file)) removed.push_back(file);
            }
            return removed;
        },
        [key](Library& library, QStringList removed) {
            forgetPictures(removed);
            if (!removed.isEmpty()) library.bumpRevision();
            Defaults::shared().set(key, true);
        });
}

} // namespace corbelia
