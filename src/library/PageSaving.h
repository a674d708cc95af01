#pragma once

#include "library/Block.h"
#include "library/SQLite.h"
#include "platform/Date.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QJsonObject;

namespace corbelia {

class Library;
class SQLite;

// Saving page documents, at once on the main connection or in the background
// on the page-index queue, with the search text written beside them; an
// older text never replaces a newer one. Keeps the documents being written
// in the background, so that reads see them before the rows land. One
// belongs to each library; main thread only, except the static functions
// and the background save, which run wherever they are called.
class PageSaving {
public:
    using ExcerptLines = QList<ExcerptLine>;
    // A document on its way to the database, and the stamp it will bear.
    struct WritingPage {
        QString doc;
        double stamp = 0;
    };
    // The stored version a document was made from, by the stamp its row
    // bore (none: the page had no row yet).
    struct MadeFrom {
        std::optional<double> stamp;
    };
    // How a write in the background ended.
    enum class Written {
        saved,
        failed,
        // Another writer stored the page after the version the document was
        // made from: nothing was written, so that its words are merged
        // first rather than written over.
        changed,
    };

    explicit PageSaving(Library& library);
    PageSaving(const PageSaving&) = delete;
    PageSaving& operator=(const PageSaving&) = delete;

    // False when the write failed (reported already).
    bool savePage(const QString& id, const QString& doc, const std::optional<QString>& text = std::nullopt,
                  const std::optional<ExcerptLines>& excerpt = std::nullopt);
    // A page's document before and after a change written by changePage().
    struct Change {
        std::optional<QString> before;
        QString after;
    };
    // What the page's stored document is given to `change` for. Nothing to
    // write: none; a refusal may be thrown, and leaves the page as it was.
    using Rewrite = std::function<std::optional<QString>(const std::optional<QString>& stored)>;
    // Reads the stored document and writes what `change` makes of it in one
    // transaction: a writer in another process (a second tool server, the
    // window) either wrote before, and `change` is given its words, or waits
    // until this one is written, so that neither write drops the other's.
    // None when nothing was written or the write failed (reported already).
    std::optional<Change> changePage(const QString& id, const Rewrite& change);
    // Whether the last write on the main connection that failed found the
    // database unwritable, for a caller that words its own failure.
    bool refusedAsReadOnly() const { return m_refusedAsReadOnly; }
    std::optional<QString> pageDoc(const QString& id) const;
    std::optional<double> pageUpdatedAt(const QString& id) const;
    QHash<QString, WritingPage>& writingPages() { return m_writingPages; }
    // Runs on the page-index queue; the caller has put (doc, stamp) into
    // writingPages first. With `madeFrom`, the row is written only while it
    // still bears that version's stamp. The completion runs on the main
    // thread.
    void savePageInBackground(const QString& id, const QString& doc, const std::optional<QString>& text, Date at,
                              const QString& dbPath, const std::optional<ExcerptLines>& excerpt,
                              const std::optional<MadeFrom>& madeFrom, std::function<void(Written)> completion);
    void waitForPageWrites() const;
    // `readOnly`: a failed write found the database unwritable.
    void finishBackgroundSave(const QString& id, Written result, Date at, const std::optional<ExcerptLines>& excerpt,
                              double stamp, const std::function<void(Written)>& completion, bool readOnly = false);

    // Stored documents past this many characters are more than the editor
    // lays out without holding the window: it opens them read-only, and the
    // readers in the background (card excerpts, pictures, search text) pass
    // them by rather than hold each one whole, several times over.
    static constexpr qsizetype storedLimit = 4 * 1024 * 1024;
    // `column` as an SQL expression that is NULL for a document past
    // storedLimit.
    static QString docWithinLimit(const QString& column);
    // The search text of a page document, at most 200,000 characters.
    static QString indexText(const QString& doc);
    // The page row and its item's time; throws SQLite::Failure.
    static void writePageRow(const QString& id, const QString& doc, Date at, SQLite& db);
    // The search text on the page-index worker's connection, kept only while
    // the row still bears `stamp`.
    static void writePageText(const QString& id, const QString& doc, const std::optional<QString>& text,
                              const QString& dbPath, double stamp);
    static QString plainText(const QJsonObject& node, const QSet<QString>& inlineTypes);

private:
    // The steps after a page's row is written: its search text, the item's
    // time and the card caches.
    bool finishSave(const QString& id, const QString& doc, const std::optional<QString>& text, Date at,
                    const std::optional<ExcerptLines>& excerpt);
    void queuePageText(const QString& id, const QString& doc, const std::optional<QString>& text,
                       const QString& dbPath, double stamp);
    // Logs and reports a failed write; false.
    bool reportSaveFailure(const SQLite::Failure& failure);
    QString saveFailureSentence(bool readOnly) const;
    void notePageSaved(const QString& id, Date at, const std::optional<ExcerptLines>& excerpt);

    Library& m_library;
    QHash<QString, WritingPage> m_writingPages;
    bool m_refusedAsReadOnly = false;
};

} // namespace corbelia
