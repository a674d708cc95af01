// Files whose content changed on disk get their new facts, and files matched
// at their known paths get their identities written.

#include "library/DiskSync.h"

#include "platform/Log.h"
#include "library/Library.h"
#include "library/KeptConnection.h"
#include "library/PictureStore.h"
#include "library/CanvasHost.h"
#include "library/SQLite.h"
#include "library/StoredPlaces.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace corbelia {

namespace {

// Records what the disk now says about files the library already has, by two routes. A file with
// new content goes through refreshChangedFiles on the main thread, which commits its row first and
// only then brings memory, caches and thumbnail into line. A file that only needs its identity
// noted goes through queueNoteFiles to the library's seen queue, where noteFiles writes the row
// over a connection of its own. The routes meet at that queue: refreshChangedFiles waits for it to
// drain, so that older facts cannot land on top of newer ones.
SQLite::Value identityValue(quint64 inode)
{
    return static_cast<qint64>(inode); // the same 64 bits, read as signed
}

std::optional<int> whole(double value)
{
    return static_cast<int>(value); // the fraction dropped
}

} // namespace

// The modification time serves as the node's update time only strictly between distantPast and
// now. A file stamped tomorrow by a wrong clock gets now instead, so it cannot count as updated in
// the future; file_modified still takes the stamp as scanned.
Date DiskSync::factsDate(const DiskPlan::Entry& entry, Date now)
{
    if (entry.modified > Date::distantPast() && entry.modified < now) return entry.modified;
    return now;
}

// Expects to run inside the caller's transaction: a failure at the third item then undoes the
// first two as well. Both statements are prepared once and bound again for each item.
void DiskSync::writeChangedFacts(SQLite& db, const QList<ChangedFile>& items, Date now)
{
    auto update = db.prepare(QStringLiteral("UPDATE nodes SET byte_size = ?, updated_at = ?, file_id = ?, "
                                            "file_modified = ?, width = coalesce(?, width), "
                                            "height = coalesce(?, height) WHERE id = ?"));
    auto dropText = db.prepare(QStringLiteral("DELETE FROM node_text WHERE node_id = ?"));
    for (const ChangedFile& item : items) {
        const std::optional<int> width = item.shape ? whole(item.shape->width()) : std::nullopt;
        const std::optional<int> height = item.shape ? whole(item.shape->height()) : std::nullopt;
        // A node without a byte size stays without one. An absent shape binds no width or height,
        // and coalesce then keeps the stored ones.
        update->bind({item.node.byteSize ? SQLite::Value(item.entry.size) : SQLite::Value(),
                      factsDate(item.entry, now), identityValue(item.entry.inode), item.entry.modified, width, height,
                      item.id});
        update->run();
        // The row's text was taken from the old content. Once it is gone, applyDiskPlan schedules
        // the indexer for the changed files.
        dropText->bind({item.id});
        dropText->run();
    }
}

// Returns the ids whose facts were stored, or an empty set when the transaction fails, with memory
// left as it was. Shapes come in two ways: given a map, only its measurements count and an image
// missing from it keeps its stored size; given none, as for files that moved and changed, each
// image is measured here, on the main thread.
QSet<QString> DiskSync::refreshChangedFiles(const QList<ChangedEntry>& files,
                                           const std::optional<QHash<QString, QSizeF>>& shapes)
{
    CORBELIA_ASSERT_MAIN();
    if (!m_library.db() || files.isEmpty()) return {};
    const Date now = Date::now();
    QList<ChangedFile> items;
    StoredPlaces places(m_library.root());
    for (const auto& [id, entry] : files) {
        const Node* node = m_library.nodePtr(id);
        if (!node) continue;
        const std::optional<QString> location = Library::url(*node, places);
        if (!location) continue;
        std::optional<QSizeF> shape;
        if (shapes) {
            const auto measured = shapes->constFind(id);
            if (measured != shapes->cend()) shape = *measured;
        } else if (node->isImage()) {
            shape = PictureStore::pixelSizeOf(*location);
        }
        items.push_back({id, entry, *node, *location, shape});
    }
    m_library.work().seen().sync([] {}); // identities seen earlier are stored first, not over these facts
    try {
        m_library.db()->transaction([&] { writeChangedFacts(*m_library.db(), items, now); });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("file changed: ") + failure.description());
        return {};
    }
    // A redraw to queue, held as plain strings so that the worker needs nothing from the library's
    // nodes.
    struct Renewal {
        QString id;
        QString file;
        QString thumb;
    };
    QList<Renewal> renewals;
    QSet<QString> recorded;
    PictureStore* pictures = PictureStore::current();
    CanvasHost* canvas = CanvasHost::current();
    for (const ChangedFile& item : std::as_const(items)) {
        Node changed = m_library.nodes().value(item.id, item.node);
        if (changed.byteSize) changed.byteSize = item.entry.size;
        changed.updatedAt = factsDate(item.entry, now);
        if (item.shape) {
            changed.width = whole(item.shape->width());
            changed.height = whole(item.shape->height());
        }
        m_library.setNode(changed);
        m_library.m_fileIDs.insert(item.id, item.entry.inode);
        m_library.m_fileTimes.insert(item.id, item.entry.modified.seconds);
        if (pictures) pictures->forget(item.url);
        if (canvas) canvas->forgetTextHead(item.url);
        const QString thumb = m_library.thumbURL(item.id);
        // Only an existing thumbnail is drawn again; a node that has none gets none here.
        if (QFileInfo::exists(thumb)) renewals.push_back({item.id, item.url, thumb});
        recorded.insert(item.id);
    }
    if (!items.isEmpty()) m_library.bumpEditRevision();
    QPointer<DiskSync> self(this);
    for (const Renewal& renewal : std::as_const(renewals))
        m_library.work().redraws().async(
            [renewal, self] { renewThumbnail(renewal.file, renewal.thumb, renewal.id, self); });
    return recorded;
}

// The lambda holds copies of the path and the list, so the worker never reaches into the library,
// which belongs to the main thread.
void DiskSync::queueNoteFiles(const QList<NotedFile>& noted, const QString& databasePath)
{
    m_library.work().seen().async([databasePath, noted] { noteFiles(databasePath, noted); });
}

namespace {

// The identity writer's own connection, one per worker thread: each
// library's seen queue has its own.
KeptConnection& noteFilesDB()
{
    thread_local KeptConnection connection;
    return connection;
}

} // namespace

void DiskSync::noteFiles(const QString& databasePath, const QList<NotedFile>& items)
{
    SQLite* opened = noteFilesDB().get(databasePath);
    if (!opened) return; // tried again with the next batch
    SQLite& db = *opened;
    const auto body = [&] {
        // The CASE leaves a folder's file_modified as it is, since only files are compared by
        // modification time.
        auto identity = db.prepare(QStringLiteral("UPDATE nodes SET file_id = ?, file_modified = CASE WHEN kind = "
                                                  "'file' THEN ? ELSE file_modified END WHERE id = ?"));
        auto size = db.prepare(QStringLiteral("UPDATE nodes SET byte_size = ? WHERE id = ?"));
        for (const NotedFile& item : items) {
            identity->bind({identityValue(item.entry.inode), item.entry.modified, item.id});
            identity->run();
            if (!item.size) continue;
            size->bind({item.entry.size, item.id});
            size->run();
        }
    };
    // SQLite turns autocommit off while a transaction is open, and a second BEGIN would fail
    // there. In that case the updates join the open transaction and its owner commits them.
    const bool inTransaction = sqlite3_get_autocommit(db.handle()) == 0;
    try {
        if (inTransaction) {
            body();
            return;
        }
        // IMMEDIATE takes the write lock at once, so a busy database is met here, before any
        // update has run.
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            body();
            db.exec(QStringLiteral("COMMIT"));
        } catch (const SQLite::Failure&) {
            // SQLite may already have rolled back by itself, and ROLLBACK then fails. That failure
            // is dropped, so the throw below passes on the one that stopped the batch.
            try {
                db.exec(QStringLiteral("ROLLBACK"));
            } catch (const SQLite::Failure&) {
            }
            throw;
        }
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("note files: ") + failure.description());
    }
}

} // namespace corbelia
