// Saving page documents, at once on the main connection or in the background
// on the page-index queue, without an older text ever replacing a newer one.

#include "library/PageSaving.h"

#include "library/Library.h"

#include "library/FolderFailure.h"

#include "platform/Log.h"
#include "library/KeptConnection.h"
#include "library/SearchIndexing.h"
#include "library/SQLite.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace corbelia {

namespace {
// How a write in the background ended, and for a failure whether the
// database cannot be written at all.
struct Outcome {
    // The defaults matter: writePage() returns an empty Outcome when it has no connection, which
    // reads as a failure not put down to a read-only database.
    PageSaving::Written written = PageSaving::Written::failed;
    bool readOnly = false;
};
Outcome writePage(const QString& id, const QString& doc, const std::optional<QString>& text, Date at,
                  const QString& dbPath, const std::optional<PageSaving::MadeFrom>& madeFrom);
} // namespace

namespace {

constexpr qsizetype pageTextLimit = 200000;

// The SELECT yields a row only while the page still bears the stamp this text was made for. If a
// text stamped 10 runs after the page was saved again at 12, the comparison fails and the newer
// text stays. A page without a row gives NULL, which also writes nothing.
const char* const guardedTextStatement =
    "INSERT INTO node_text (node_id, source, text) SELECT ?, 'page', ? WHERE (SELECT updated_at FROM pages WHERE "
    "node_id = ?) = ?\n"
    "ON CONFLICT(node_id) DO UPDATE SET source = excluded.source, text = excluded.text";

const QString saveFailure = QStringLiteral("Couldn’t save this page. It’ll keep trying while the page is open.");

// The page-index worker's own connection: one per worker thread, so each
// library's queue has its own, closed when its worker ends. A failure to
// open is swallowed; a later use tries again.
SQLite* pageIndexConnection(const QString& dbPath)
{
    thread_local KeptConnection connection;
    return connection.get(dbPath);
}

QString searchText(const QString& doc, const std::optional<QString>& text)
{
    // A text that is given but empty still counts as given; the document is parsed only when there
    // is none.
    return text ? firstCharacters(*text, pageTextLimit) : PageSaving::indexText(doc);
}

void runGuardedText(SQLite& db, const QString& id, const QString& text, double stamp)
{
    // The id is bound twice, once for the new row and once for the look at the page's stamp.
    db.run(QString::fromUtf8(guardedTextStatement), {id, text, id, stamp});
}

void scheduleIndex()
{
    if (SearchIndexing* index = SearchIndexing::current()) index->schedule();
}

} // namespace

PageSaving::PageSaving(Library& library) : m_library(library) {}

void PageSaving::waitForPageWrites() const
{
    // The queue runs its jobs in order, so an empty job waited for here ends after every write
    // queued before it. Completions those writes post to the main thread may still be pending.
    m_library.work().pageIndex().sync([] {});
}

void PageSaving::writePageRow(const QString& id, const QString& doc, Date at, SQLite& db)
{
    // Both tables get the same time. The two statements open no transaction themselves; callers
    // wrap them in one so that the page and its item change together.
    db.run(QStringLiteral("INSERT INTO pages (node_id, doc, updated_at) VALUES (?, ?, ?) ON CONFLICT(node_id) DO "
                          "UPDATE SET doc = excluded.doc, updated_at = excluded.updated_at"),
           {id, doc, at});
    db.run(QStringLiteral("UPDATE nodes SET updated_at = ? WHERE id = ?"), {at, id});
}

bool Library::savePage(const QString& id, const QString& doc, const std::optional<QString>& text,
                       const std::optional<PageSaving::ExcerptLines>& excerpt)
{
    return m_pageSaving->savePage(id, doc, text, excerpt);
}

bool PageSaving::savePage(const QString& id, const QString& doc, const std::optional<QString>& text,
                       const std::optional<ExcerptLines>& excerpt)
{
    CORBELIA_ASSERT_MAIN();
    m_refusedAsReadOnly = false;
    if (!m_library.db()) return false;
    // A background write of this page must land first, or its older document could replace this
    // one afterwards. Removing the entry lets pageDoc() read the row again, and the late
    // finishBackgroundSave() finds no entry and leaves the item and caches alone.
    if (m_writingPages.contains(id)) {
        waitForPageWrites();
        m_writingPages.remove(id);
    }
    // This one time goes into the row and later guards the search text, so the two have to be the
    // same value.
    const Date now = Date::now();
    try {
        m_library.db()->transaction([&] { writePageRow(id, doc, now, *m_library.db()); });
    } catch (const SQLite::Failure& failure) {
        return reportSaveFailure(failure);
    }
    return finishSave(id, doc, text, now, excerpt);
}

std::optional<PageSaving::Change> PageSaving::changePage(const QString& id, const Rewrite& change)
{
    CORBELIA_ASSERT_MAIN();
    m_refusedAsReadOnly = false;
    SQLite* db = m_library.db();
    if (!db) return std::nullopt;
    // The background document has to be in its row before the transaction reads it; otherwise
    // `change` would be given the version before it.
    if (m_writingPages.contains(id)) {
        waitForPageWrites();
        m_writingPages.remove(id);
    }
    const Date now = Date::now();
    // Stays none when `change` declines, which tells that case apart from a write after the
    // transaction ends.
    std::optional<Change> made;
    // Only database failures are caught here. A refusal thrown by `change` goes on to the caller.
    try {
        // BEGIN IMMEDIATE takes the write lock before the read, so the
        // document read is the last one written by anyone.
        db->transaction([&] {
            const std::vector<QString> rows = db->query<QString>(QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"),
                                                                 {id}, [](SQLite::Statement& s) { return s.string(0); });
            const std::optional<QString> stored = rows.empty() ? std::nullopt : std::optional<QString>(rows.front());
            std::optional<QString> after = change(stored);
            if (!after) return;
            writePageRow(id, *after, now, *db);
            made = Change{stored, std::move(*after)};
        });
    } catch (const SQLite::Failure& failure) {
        reportSaveFailure(failure);
        return std::nullopt;
    }
    // No search text is passed, so it is drawn from the new document.
    if (!made || !finishSave(id, made->after, std::nullopt, now, std::nullopt)) return std::nullopt;
    return made;
}

bool PageSaving::reportSaveFailure(const SQLite::Failure& failure)
{
    log(QStringLiteral("Couldn't save page: ") + failure.description());
    // Both savePage() and changePage() clear this at their start, so it speaks of the latest
    // attempt.
    m_refusedAsReadOnly = failure.readOnly();
    m_library.reportFailure(saveFailureSentence(failure.readOnly()));
    return false;
}

QString PageSaving::saveFailureSentence(bool readOnly) const
{
    return readOnly ? unchangeableIn(m_library.root(), saveFailure) : saveFailure;
}

bool PageSaving::finishSave(const QString& id, const QString& doc, const std::optional<QString>& text, Date at,
                            const std::optional<ExcerptLines>& excerpt)
{
    // The window's process leaves the text to the page-index queue, so parsing a long document
    // does not hold the main thread. A tool server writes it at once on the main connection.
    if (!isToolServer()) {
        queuePageText(id, doc, text, m_library.databasePath(), at.seconds);
    } else {
        // The page is stored: a search text that fails to land only leaves
        // the page's earlier text found, until the next save writes it.
        try {
            runGuardedText(*m_library.db(), id, searchText(doc, text), at.seconds);
        } catch (const SQLite::Failure& failure) {
            log(QStringLiteral("index page: ") + failure.description());
        }
    }
    // Reached whether or not the text was written, since the page row is already committed.
    notePageSaved(id, at, excerpt);
    return true;
}

namespace {

// The first column of the first row, or none on no row or a database error.
template <typename T>
std::optional<T> firstValue(SQLite* db, const QString& sql, const QString& id,
                            const std::function<T(SQLite::Statement&)>& read)
{
    // A missing database, an error and an absent row all look the same to the caller: none.
    if (!db) return std::nullopt;
    try {
        auto rows = db->query<T>(sql, {id}, read);
        if (!rows.empty()) return rows.front();
    } catch (const SQLite::Failure&) {
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> PageSaving::pageDoc(const QString& id) const
{
    // While a background write is under way, the row may still hold the earlier document, so the
    // waiting one is answered first.
    auto writing = m_writingPages.constFind(id);
    if (writing != m_writingPages.constEnd()) return writing->doc;
    return firstValue<QString>(m_library.db(), QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), id,
                               [](SQLite::Statement& s) { return s.string(0); });
}

std::optional<double> PageSaving::pageUpdatedAt(const QString& id) const
{
    // Follows the same order as pageDoc(), so that a document and its stamp belong to the same
    // version.
    auto writing = m_writingPages.constFind(id);
    if (writing != m_writingPages.constEnd()) return writing->stamp;
    return firstValue<double>(m_library.db(), QStringLiteral("SELECT updated_at FROM pages WHERE node_id = ?"), id,
                              [](SQLite::Statement& s) { return s.double_(0); });
}

void PageSaving::queuePageText(const QString& id, const QString& doc, const std::optional<QString>& text,
                            const QString& dbPath, double stamp)
{
    // The job copies all it needs and calls a static function, so it does not refer to this
    // object.
    m_library.work().pageIndex().async([id, doc, text, dbPath, stamp] { writePageText(id, doc, text, dbPath, stamp); });
}

void PageSaving::writePageText(const QString& id, const QString& doc, const std::optional<QString>& text,
                            const QString& dbPath, double stamp)
{
    if (SQLite* db = pageIndexConnection(dbPath)) {
        try {
            runGuardedText(*db, id, searchText(doc, text), stamp);
        } catch (const SQLite::Failure& failure) {
            log(QStringLiteral("index page: ") + failure.description());
        }
    }
    // Scheduled even when the text could not be written or the guard turned it away.
    scheduleIndex();
}

namespace {

Outcome writePage(const QString& id, const QString& doc, const std::optional<QString>& text, Date at,
                  const QString& dbPath, const std::optional<PageSaving::MadeFrom>& madeFrom)
{
    SQLite* db = pageIndexConnection(dbPath);
    if (!db) return {};
    bool changed = false;
    try {
        // BEGIN IMMEDIATE holds off every other writer from the look at the
        // row to the write.
        db->transaction([&] {
            // Compares the row's stamp with that of the version the document was made from. Made
            // from 5 with 5 stored, it is written; with 7 stored, it is not. None matches only a
            // page without a row, so a page created or deleted meanwhile also counts as changed.
            // Without `madeFrom` the write is unconditional.
            if (madeFrom) {
                const std::vector<double> stamps =
                    db->query<double>(QStringLiteral("SELECT updated_at FROM pages WHERE node_id = ?"), {id},
                                      [](SQLite::Statement& s) { return s.double_(0); });
                const std::optional<double> stored =
                    stamps.empty() ? std::nullopt : std::optional<double>(stamps.front());
                if (stored != madeFrom->stamp) {
                    changed = true;
                    return;
                }
            }
            PageSaving::writePageRow(id, doc, at, *db);
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("Couldn't save page: ") + failure.description());
        return {PageSaving::Written::failed, failure.readOnly()};
    }
    // The search text is skipped too, since it belongs to a document that was not stored.
    if (changed) return {PageSaving::Written::changed};
    // Runs after the commit, so a failure here is logged and the page still counts as saved.
    try {
        runGuardedText(*db, id, searchText(doc, text), at.seconds);
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("index page: ") + failure.description());
    }
    scheduleIndex();
    return {PageSaving::Written::saved};
}

} // namespace

void PageSaving::savePageInBackground(const QString& id, const QString& doc, const std::optional<QString>& text,
                                   Date at, const QString& dbPath, const std::optional<ExcerptLines>& excerpt,
                                   const std::optional<MadeFrom>& madeFrom, std::function<void(Written)> completion)
{
    // The write happens on the calling thread; everything that touches the library's state waits
    // for the main thread.
    const Outcome outcome = writePage(id, doc, text, at, dbPath, madeFrom);
    // The library may be gone by the time the main thread gets to this. The completion is then
    // still told the outcome, without the steps on the library.
    QPointer<Library> self(&m_library);
    onMain([self, id, outcome, at, excerpt, completion = std::move(completion)] {
        if (self)
            self->pageSaving().finishBackgroundSave(id, outcome.written, at, excerpt, at.seconds, completion,
                                                    outcome.readOnly);
        else if (completion)
            completion(outcome.written);
    });
}

void PageSaving::finishBackgroundSave(const QString& id, Written result, Date at,
                                      const std::optional<ExcerptLines>& excerpt, double stamp,
                                      const std::function<void(Written)>& completion, bool readOnly)
{
    CORBELIA_ASSERT_MAIN();
    auto writing = m_writingPages.find(id);
    // A newer save of the page puts its own stamp in the entry. If the write stamped 10 ends while
    // the entry says 12, the entry must stay, or pageDoc() would fall back to the older row.
    if (writing != m_writingPages.end() && writing->stamp == stamp) {
        m_writingPages.erase(writing);
        // A changed result is neither noted nor reported as a failure; the completion is what
        // hears of it.
        if (result == Written::saved)
            notePageSaved(id, at, excerpt);
        else if (result == Written::failed)
            m_library.reportFailure(saveFailureSentence(readOnly));
    }
    // Runs even when a newer save has taken over the entry, so each caller learns how its own
    // write ended.
    if (completion) completion(result);
}

void PageSaving::notePageSaved(const QString& id, Date at, const std::optional<ExcerptLines>& excerpt)
{
    // The item may have been removed while its page was being written; the caches and revisions
    // are updated all the same.
    if (const Node* n = m_library.nodePtr(id)) {
        Node changed = *n;
        changed.updatedAt = at;
        m_library.setNode(changed);
    }
    m_library.cardCaches().pageSaved(id, at.seconds, excerpt);
    // The revisions go up last, once the item and the card caches hold the new state.
    m_library.bumpEditRevision();
    m_library.bumpRevision();
}

QString PageSaving::docWithinLimit(const QString& column)
{
    // A CASE without ELSE gives NULL, so for "doc" the result is CASE WHEN length(doc) <= 4194304
    // THEN doc END. The column goes in verbatim and must be an SQL name or expression, not a
    // value.
    return QStringLiteral("CASE WHEN length(%1) <= %2 THEN %1 END").arg(column).arg(storedLimit);
}

QString PageSaving::indexText(const QString& doc)
{
    const QJsonDocument parsed = QJsonDocument::fromJson(doc.toUtf8());
    // Text that is not a JSON object, broken JSON included, gives an empty search text rather than
    // an error.
    if (!parsed.isObject()) return QString();
    static const QSet<QString> inlineTypes = {QStringLiteral("text"), QStringLiteral("mention"),
                                              QStringLiteral("hardBreak")};
    return firstCharacters(plainText(parsed.object(), inlineTypes), pageTextLimit);
}

// Walks the document tree depth first. A paragraph of "See " and a mention labelled "Plan",
// followed by a paragraph "Bye", gives "See Plan\nBye": inline pieces are joined directly, blocks
// by line breaks.
QString PageSaving::plainText(const QJsonObject& node, const QSet<QString>& inlineTypes)
{
    const QJsonValue typeValue = node.value(QStringLiteral("type"));
    const QString type = typeValue.isString() ? typeValue.toString() : QString();
    if (type == u"text") {
        const QJsonValue text = node.value(QStringLiteral("text"));
        return text.isString() ? text.toString() : QString();
    }
    if (type == u"hardBreak") return QStringLiteral("\n");
    if (type == u"mention") {
        const QJsonObject attrs = node.value(QStringLiteral("attrs")).toObject();
        const QJsonValue label = attrs.value(QStringLiteral("label"));
        // The label wins whenever it is a string, even an empty one; the title is used only in its
        // absence.
        if (label.isString()) return label.toString();
        const QJsonValue title = attrs.value(QStringLiteral("title"));
        return title.isString() ? title.toString() : QString();
    }
    const QJsonValue content = node.value(QStringLiteral("content"));
    // A node with no content list, such as an unknown leaf, adds an empty string, which shows as
    // an empty line between block siblings.
    if (!content.isArray()) return QString();
    const QJsonArray children = content.toArray();
    bool allInline = true;
    for (const QJsonValue& child : children) {
        if (!child.isObject()) return QString(); // a list that is not all objects counts as empty
        const QJsonValue childType = child.toObject().value(QStringLiteral("type"));
        // One child that is not inline, or has no type, puts line breaks between all the children,
        // so words of neighbouring blocks do not run together.
        if (!childType.isString() || !inlineTypes.contains(childType.toString())) allInline = false;
    }
    QStringList parts;
    parts.reserve(children.size());
    for (const QJsonValue& child : children) parts.push_back(plainText(child.toObject(), inlineTypes));
    return parts.join(allInline ? QString() : QStringLiteral("\n"));
}

} // namespace corbelia
