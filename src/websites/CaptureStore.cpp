/*
 * Writes a finished website capture into the database, the shots folder and the library's memory,
 * in that order. Rows are committed before the picture is renamed into place, and caches, the item
 * in memory and the search index follow only after both worked. The address a person typed is kept
 * in a column of its own, which the capture's writes leave alone.
 */
#include "websites/CaptureStore.h"

#include "library/Library.h"
#include "library/NodeText.h"
#include "library/PictureStore.h"
#include "library/SQLite.h"
#include "library/SearchIndexing.h"
#include "platform/Log.h"

#include <QFile>
#include <cstdio>

namespace corbelia::CaptureStore {

namespace {

// On POSIX systems rename replaces an existing target in one step, so a reader finds the old
// picture or the new one and never half a file; QFile::rename would refuse an existing target.
// Both paths must lie on the same file system.
bool moveInto(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void forgetPicture(const QString& file)
{
    if (PictureStore* pictures = PictureStore::current()) pictures->forget(file);
}

} // namespace

bool isAutomaticTitle(const QString& title, const QUrl& url)
{
    // The host as the link was named when it was added, in either spelling.
    const QString host = url.host(QUrl::FullyEncoded);
    const QString whole = url.toString(QUrl::FullyEncoded);
    // Without a host, as in a mailto address, comparing with it would make an empty title count as
    // automatic.
    if (host.isEmpty()) return title == whole || title == url.toString();
    return title == host || title == url.host() || title == whole || title == url.toString();
}

void markTyped(Library& library, const QString& id, const QUrl& url)
{
    SQLite* db = library.db();
    if (!db) return;
    try {
        // Updates an existing row only: for an item without a row in links nothing is written and
        // no error is raised.
        db->run(QStringLiteral("UPDATE links SET typed_url = ? WHERE node_id = ?"), {url.toString(), id});
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("link capture: ") + failure.description());
    }
}

// A missing row, a null or empty column, an address that doesn't parse and a failed query all come
// back as none, so callers can't tell them apart.
std::optional<QUrl> typedAddress(Library& library, const QString& id)
{
    SQLite* db = library.db();
    if (!db) return std::nullopt;
    try {
        const auto rows = db->query<QString>(QStringLiteral("SELECT coalesce(typed_url, '') FROM links WHERE node_id = ?"),
                                             {id}, [](SQLite::Statement& s) { return s.string(0); });
        if (rows.empty() || rows.front().isEmpty()) return std::nullopt;
        const QUrl url(rows.front(), QUrl::StrictMode);
        if (url.isValid()) return url;
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("link capture: ") + failure.description());
    }
    return std::nullopt;
}

Stored saveCapture(Library& library, const QString& id, const WebShot::Page& page, const QUrl& url,
                   const QString& picture)
{
    const QString shots = library.dataDir() + QStringLiteral("/shots/");
    const QString jpeg = shots + id + QStringLiteral(".jpg");
    SQLite* db = library.db();
    const std::optional<Node> node = library.node(id);
    if (!db || !node) {
        // Nothing to store it with; the picture stays in the folder as it always did.
        if (!moveInto(picture, jpeg)) QFile::remove(picture);
        return Stored::gone;
    }
    // Decided from the item as it was at the start. The UPDATE below repeats the test in SQL by
    // asking for the old title, so a row renamed in between keeps its new name.
    const bool retitle = !page.title.isEmpty() && isAutomaticTitle(node->title, url);
    // The asked address as the item holds it, in the case it was typed,
    // when that is the address captured; a page that ended where it was
    // asked keeps those words too.
    const bool holdsAsked = node->url && QUrl(*node->url, QUrl::StrictMode) == url;
    const QString asked = holdsAsked ? *node->url : url.toString(QUrl::FullyEncoded);
    // A redirect from /old to /new stores /new in its encoded form; no final address, or one equal
    // to the asked one, stores the asked spelling.
    const QString finalURL =
        page.finalURL && *page.finalURL != url ? page.finalURL->toString(QUrl::FullyEncoded) : asked;
    // The searchable text is written anew as a whole further down, so the notes have to be fetched
    // here to be part of it.
    QString notes;
    try {
        const auto rows = db->query<QString>(QStringLiteral("SELECT coalesce(notes, '') FROM links WHERE node_id = ?"),
                                             {id}, [](SQLite::Statement& s) { return s.string(0); });
        if (!rows.empty()) notes = rows.front();
    } catch (const SQLite::Failure&) {
    }
    // One moment for both the row and the item in memory, so that the two agree.
    const Date now = Date::now();
    try {
        db->transaction([&] {
            // On an existing row url is not in the update list, so the address first stored there
            // stays. An INSERT OR REPLACE would delete the row first and lose its notes and
            // typed_url with it.
            db->run(QStringLiteral("INSERT INTO links (node_id, url, final_url, excerpt, readable) VALUES (?, ?, ?, ?, ?)\n"
                                   "ON CONFLICT(node_id) DO UPDATE SET final_url = excluded.final_url, excerpt = "
                                   "excluded.excerpt, readable = excluded.readable"),
                    {id, asked, finalURL, page.excerpt, page.readable});
            db->run(QStringLiteral("UPDATE nodes SET url = ? WHERE id = ?"), {finalURL, id});
            if (retitle)
                db->run(QStringLiteral("UPDATE nodes SET title = ?, updated_at = ? WHERE id = ? AND title = ?"),
                        {page.title, now, id, node->title});
            db->run(QStringLiteral("INSERT OR REPLACE INTO node_text (node_id, source, text) VALUES (?, 'link', ?)"),
                    {id, linkText(notes, page.excerpt, page.readable)});
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("link capture: ") + failure.description());
        QFile::remove(picture);
        library.bumpRevision();
        return Stored::failed;
    }
    // Only now does the new picture replace the old one.
    if (!moveInto(picture, jpeg)) {
        log(QStringLiteral("link capture: couldn't put the picture of ") + id + QStringLiteral(" in place"));
        QFile::remove(picture);
        library.bumpRevision();
        return Stored::failed;
    }
    library.cardCaches().addNativeShot(id);
    // An item may still have a picture under the WebP name; it goes, and the picture store is told
    // about both files so that it doesn't go on showing what it had loaded.
    const QString webp = shots + id + QStringLiteral(".webp");
    QFile::remove(webp);
    forgetPicture(webp);
    forgetPicture(library.shotURL(id));
    // Fetched again instead of reusing the copy from the start, so the new values are laid over
    // the item as it is now.
    if (std::optional<Node> current = library.node(id)) {
        current->url = finalURL;
        if (retitle) {
            current->title = page.title;
            current->updatedAt = now;
            // The tree and edit revisions move only with a new title; a changed address or text
            // alone raises just the general revision.
            library.bumpTreeRevision();
            library.bumpEditRevision();
        }
        library.setNode(*current);
    }
    library.bumpRevision();
    if (SearchIndexing* index = SearchIndexing::current()) index->schedule();
    return Stored::stored;
}

} // namespace corbelia::CaptureStore
