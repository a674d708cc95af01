/*
 * Reads a page's row from SQLite and turns its JSON into a PagePrepared, normally on a pool
 * thread. loadPrepared queues prepareRow, which fetches the row through lockedPageRow and hands
 * the JSON to PagePrepared::fromJSON. The reads share one kept connection, so the query runs under
 * readLock, while parsing happens after the lock is released.
 */
#include "library/KeptConnection.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageJSON.h"
#include "pages/document/PageSettings.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtConcurrent/qtconcurrenttask.h>

namespace corbelia {

namespace {

// The one read connection of prepared pages and card excerpts; only code
// holding the read lock touches it.
KeptConnection& readConnection()
{
    static KeptConnection connection;
    return connection;
}

SQLite* connectionFor(const QString& path)
{
    return readConnection().get(path);
}

std::optional<PagePrepared> prepareRow(const QString& path, const QString& id)
{
    const std::optional<std::pair<QString, double>> row = PageDocument::lockedPageRow(path, id);
    if (!row) return std::nullopt;
    PagePrepared prepared = PagePrepared::fromJSON(row->first);
    prepared.stamp = row->second;
    return prepared;
}

} // namespace

// When the read reports trouble, the result carries just the JSON and the trouble; text, look and
// attrs keep their defaults. Mentions get no chips here, since that takes the refreshMentions
// pass.
PagePrepared PagePrepared::fromJSON(const QString& json)
{
    PagePrepared prepared;
    prepared.json = json;
    PageTroubles::Read read = PageTroubles::read(json);
    prepared.trouble = read.trouble;
    if (prepared.trouble != PageTrouble::none) return prepared;
    const QJsonObject doc = std::move(read.document);
    std::optional<QJsonObject> attrs;
    if (doc.value(QStringLiteral("attrs")).isObject()) attrs = doc.value(QStringLiteral("attrs")).toObject();
    const PageSettings settings(attrs);
    PageStyle::Look look;
    look.family = settings.font;
    look.small = settings.smallText;
    prepared.text = PageDocument::attributedText(doc, look, true, true);
    prepared.look = look;
    prepared.attrs = attrs;
    return prepared;
}

// QMutex is not recursive: a thread already holding this lock must call pageRow, because
// lockedPageRow would deadlock.
QMutex& PageDocument::readLock()
{
    static QMutex lock;
    return lock;
}

// The caller must hold readLock(). No connection, no such row and a failed query all come back as
// nullopt, so callers can't tell them apart.
std::optional<std::pair<QString, double>> PageDocument::pageRow(const QString& path, const QString& id)
{
    SQLite* db = connectionFor(path);
    if (!db) return std::nullopt;
    try {
        std::vector<std::pair<QString, double>> rows = db->query<std::pair<QString, double>>(
            QStringLiteral("SELECT doc, updated_at FROM pages WHERE node_id = ?"), {id},
            [](SQLite::Statement& s) { return std::make_pair(s.string(0), s.double_(1)); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
}

std::optional<std::pair<QString, double>> PageDocument::lockedPageRow(const QString& path, const QString& id)
{
    QMutexLocker locker(&readLock());
    return pageRow(path, id);
}

QFuture<std::optional<PagePrepared>> PageDocument::loadPrepared(Library& library, const QString& id)
{
    if (!library.db() || library.writingPages().contains(id))
        return QtFuture::makeReadyFuture(std::optional<PagePrepared>());
    // The path is taken on the calling thread, so the task captures two strings and never touches
    // the library.
    const QString path = library.databasePath();
    // Someone waits for it: ahead of background work queued on the pool.
    return QtConcurrent::task([path, id] { return prepareRow(path, id); })
        .onThreadPool(*QThreadPool::globalInstance())
        .withPriority(1)
        .spawn();
}

} // namespace corbelia
