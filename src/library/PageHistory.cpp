/*
 * Keeps the stored versions of each page as numbered rows in page_history and trims them by size
 * and count. On the main thread, write() hands a body to the journal queue, where inTransaction()
 * runs it on that worker's connection. The functions that change rows work on whatever database
 * they are given, so a body can combine them in one transaction. versions() reads on the main
 * connection and first consults a cached set of page ids, which write() extends.
 */
#include "library/PageHistory.h"

#include "platform/Log.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "library/UndoJournal.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <sqlite3.h>

namespace corbelia {

namespace {

// The set of pages with history belongs to one library's database.
struct PagesWithHistory {
    QString database;
    // None means not loaded yet; an empty set means loaded, with no page having history.
    std::optional<QSet<QString>> pages;
};

PagesWithHistory& pagesState()
{
    // One state serves every Library object. Both functions that reach it assert the main thread,
    // so it needs no lock.
    static PagesWithHistory state;
    return state;
}

QString databasePath(const Library& library)
{
    return library.databasePath();
}

// The set as it stands for this library: none when not loaded for it.
std::optional<QSet<QString>>& pagesFor(const Library& library)
{
    PagesWithHistory& state = pagesState();
    // Another path drops the set, so ids from one database are not looked up in another.
    if (state.database != databasePath(library)) {
        state.database = databasePath(library);
        state.pages.reset();
    }
    return state.pages;
}

// Used on the journal queue only, and closed when its worker ends.
PageHistory::Connection& ownConnection()
{
    thread_local PageHistory::Connection connection;
    return connection;
}

qint64 utf8Length(const QString& text)
{
    // The limits count bytes, while QString::size() counts UTF-16 units: "é" is one unit but two
    // bytes.
    return text.toUtf8().size();
}

} // namespace

void PageHistory::inTransaction(const QString& path, const std::function<void(SQLite&)>& body, Connection& connection,
                                const QString& label)
{
    SQLite* opened = connection.get(path);
    if (!opened) return; // the next write tries again
    SQLite& db = *opened;
    try {
        // Autocommit is off when this connection is already inside a transaction. SQLite refuses a
        // nested BEGIN, so the body joins the open transaction and the commit is left to whoever
        // began it.
        if (sqlite3_get_autocommit(db.handle()) == 0) {
            body(db);
            return;
        }
        // IMMEDIATE takes the write lock up front, so what the body reads, such as max(seq),
        // cannot change before it writes.
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            body(db);
            db.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            // SQLite may have rolled back by itself after some errors, and ROLLBACK then fails.
            // That second failure is swallowed so that the first one is rethrown and logged.
            try {
                db.exec(QStringLiteral("ROLLBACK"));
            } catch (const SQLite::Failure&) {
            }
            throw;
        }
    } catch (const SQLite::Failure& failure) {
        log(label + failure.description());
    } catch (const std::exception& failure) {
        log(label + QString::fromUtf8(failure.what()));
    }
}

std::vector<PageHistory::Version> PageHistory::versions(Library& library, const QString& page)
{
    CORBELIA_ASSERT_MAIN();
    SQLite* db = library.db();
    std::optional<QSet<QString>>& pages = pagesFor(library);
    if (!pages) {
        pages.emplace();
        if (db) {
            try {
                for (const QString& id :
                     db->query<QString>(QStringLiteral("SELECT DISTINCT node_id FROM page_history"), {},
                                        [](SQLite::Statement& s) { return s.string(0); }))
                    pages->insert(id);
            } catch (const SQLite::Failure&) {
            }
        }
    }
    // The set can still name a page whose rows have been trimmed away; the query below then simply
    // finds nothing.
    if (!pages->contains(page) || !db) return {};
    try {
        return db->query<Version>(QStringLiteral("SELECT doc, icon FROM page_history WHERE node_id = ? ORDER BY seq"),
                                  {page}, [](SQLite::Statement& s) { return Version{s.string(0), s.text(1)}; });
    } catch (const SQLite::Failure&) {
        return {};
    }
}

void PageHistory::write(Library& library, const QString& page, std::function<void(SQLite&)> body)
{
    CORBELIA_ASSERT_MAIN();
    if (isToolServer() || !library.db()) return;
    // A set not loaded yet is left alone, since one holding just this page would pass for
    // complete.
    if (std::optional<QSet<QString>>& pages = pagesFor(library)) pages->insert(page);
    const QString path = databasePath(library);
    // The job holds the path and body by value, so it does not touch the Library from the queue.
    UndoJournal::queue().async([path, body = std::move(body)] {
        inTransaction(path, body, ownConnection(), QStringLiteral("page history: "));
    });
}

void PageHistory::append(SQLite& db, const QString& page, const QString& doc, const std::optional<QString>& icon)
{
    const qint64 bytes = utf8Length(doc);
    // A document over the limit clears the page's history, so no older version is left posing as
    // the latest. One of exactly versionLimit bytes is kept.
    if (bytes > versionLimit) {
        db.run(QStringLiteral("DELETE FROM page_history WHERE node_id = ?"), {page});
        return;
    }
    // Numbering is per page and starts at 1, as coalesce turns the missing maximum into 0.
    db.run(QStringLiteral("INSERT INTO page_history (node_id, seq, doc, icon, bytes, at) VALUES (?1, "
                          "(SELECT coalesce(max(seq), 0) + 1 FROM page_history WHERE node_id = ?1), ?2, ?3, ?4, ?5)"),
           {page, doc, icon, bytes, Date::now().seconds});
    db.run(QStringLiteral("DELETE FROM page_history WHERE node_id = ?1 AND seq NOT IN (SELECT seq FROM page_history "
                          "WHERE node_id = ?1 ORDER BY seq DESC LIMIT ?2)"),
           {page, versionsPerPage});
    // Drops the page's oldest version until its total fits, sparing the last one. Three versions
    // of 3,500,000 bytes make 10,500,000, over 8,388,608; dropping one leaves 7,000,000 and the
    // loop ends.
    for (auto [total, count] = usage(db, page); total > pageLimit && count >= 2; std::tie(total, count) = usage(db, page))
        db.run(QStringLiteral("DELETE FROM page_history WHERE node_id = ?1 AND seq = (SELECT min(seq) FROM "
                              "page_history WHERE node_id = ?1)"),
               {page});
    // The limit over all pages removes the oldest row by time, whichever page owns it. An emptied
    // table sums to 0, so the loop ends.
    for (;;) {
        const auto totals = db.query<qint64>(QStringLiteral("SELECT coalesce(sum(bytes), 0) FROM page_history"), {},
                                             [](SQLite::Statement& s) { return s.int_(0); });
        if (totals.empty() || totals.front() <= totalLimit) break;
        db.run(QStringLiteral(
            "DELETE FROM page_history WHERE rowid = (SELECT rowid FROM page_history ORDER BY at LIMIT 1)"));
    }
}

void PageHistory::appendAfterBase(SQLite& db, const QString& page, const std::optional<Version>& base,
                                  const QString& doc, const std::optional<QString>& icon)
{
    // A base replaces the whole history, leaving base as 1 and the new document as 2. Without one,
    // the document joins the versions already there.
    if (base) {
        db.run(QStringLiteral("DELETE FROM page_history WHERE node_id = ?"), {page});
        append(db, page, base->doc, base->icon);
    }
    append(db, page, doc, icon);
}

void PageHistory::reset(SQLite& db, const QString& page, const QString& doc, const std::optional<QString>& icon)
{
    db.run(QStringLiteral("DELETE FROM page_history WHERE node_id = ?"), {page});
    append(db, page, doc, icon);
}

void PageHistory::dropAfter(SQLite& db, const QString& page, const QString& doc, const std::optional<QString>& icon)
{
    // The last match counts: with A, B, A, C and a search for A, only C goes. Without a match
    // max(seq) is NULL, the comparison is not true and nothing is deleted. IS lets a missing icon
    // match a missing icon, which = would not.
    db.run(QStringLiteral("DELETE FROM page_history WHERE node_id = ?1 AND seq > (SELECT max(seq) FROM page_history "
                          "WHERE node_id = ?1 AND doc = ?2 AND icon IS ?3)"),
           {page, doc, icon});
}

void PageHistory::rewrite(SQLite& db, const QString& page, const QString& doc, const std::optional<QString>& icon,
                          const QString& to)
{
    // Changes the newest match in place, keeping its number and time. The byte count must change
    // with the document, because usage() and the total limit sum that column.
    db.run(QStringLiteral("UPDATE page_history SET doc = ?4, bytes = ?5 WHERE node_id = ?1 AND seq = (SELECT max(seq) "
                          "FROM page_history WHERE node_id = ?1 AND doc = ?2 AND icon IS ?3)"),
           {page, doc, icon, to, utf8Length(to)});
}

std::pair<qint64, qint64> PageHistory::usage(SQLite& db, const QString& page)
{
    // An aggregate without GROUP BY gives one row even for a page with no versions, here (0, 0).
    const auto rows = db.query<std::pair<qint64, qint64>>(
        QStringLiteral("SELECT coalesce(sum(bytes), 0), count(*) FROM page_history WHERE node_id = ?"), {page},
        [](SQLite::Statement& s) { return std::pair(s.int_(0), s.int_(1)); });
    return rows.empty() ? std::pair<qint64, qint64>(0, 0) : rows.front();
}

} // namespace corbelia
