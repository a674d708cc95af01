// Notes on file and link cards: the plain notes that search and the coworker
// read, and the rich notes document the notes editor shows.

#include "library/CardNotes.h"

#include "library/Library.h"

#include "library/ItemNotes.h"
#include "library/NodeText.h"
#include "library/PageTexts.h"
#include "library/SQLite.h"
#include "library/SearchIndexing.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Notifications.h"

namespace corbelia {

namespace {

const QString fileNotesChanged = QStringLiteral("app.corbelia.file-notes-changed");
const QString linkNotesChanged = QStringLiteral("app.corbelia.link-notes-changed");

// For statements whose failure is acceptable, such as adding a column that is already there.
// Writes that must succeed together call the database directly instead.
void runIgnoringErrors(SQLite& db, const QString& sql, const SQLite::Values& values = {})
{
    try {
        db.run(sql, values);
    } catch (const SQLite::Failure&) {
    }
}

// No row and a failed query both come back as none, so callers cannot tell a broken read from
// absent notes.
std::optional<QString> firstText(SQLite& db, const QString& sql, const QString& id)
{
    try {
        auto rows = db.query<std::optional<QString>>(sql, {id}, [](SQLite::Statement& s) { return s.text(0); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
}

QString notesDocument(const QString& text, const QStringList& keeping, const Library& library)
{
    if (PageTexts* texts = PageTexts::current()) return texts->notesDocument(text, keeping, library);
    return {};
}

QString notesPlain(const QString& doc, bool coworker)
{
    if (PageTexts* texts = PageTexts::current()) return texts->notesText(doc, coworker);
    return {};
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// The plain notes where search and the item's own table read them; both throw
// SQLite::Failure.
void writeLinkNotes(SQLite& db, const QString& id, const QString& text)
{
    db.run(QStringLiteral("UPDATE links SET notes = ? WHERE node_id = ?"), {text, id});
}

// Blank text removes the row instead of storing it, so a row written here holds text other than
// white space. A link has its notes in a column of its existing row, which is why writeLinkNotes()
// updates and never inserts.
void writeFileNotes(SQLite& db, const QString& id, const QString& text)
{
    if (isBlank(text))
        db.run(QStringLiteral("DELETE FROM file_notes WHERE node_id = ?"), {id});
    else
        db.run(QStringLiteral("INSERT INTO file_notes (node_id, notes, updated_at) VALUES (?, ?, ?)\n"
                              "ON CONFLICT(node_id) DO UPDATE SET notes = excluded.notes, "
                              "updated_at = excluded.updated_at"),
               {id, text, Date::now()});
}

// The current document comes first, then the one it replaced. After the notes were cleared the row
// has no current document, and the earlier one alone still carries the look for the next text.
QStringList templatesOf(const std::optional<CardNotes::NotesDocRow>& row)
{
    QStringList templates;
    if (row && row->doc) templates.push_back(*row->doc);
    if (row && row->was) templates.push_back(*row->was);
    return templates;
}

} // namespace

CardNotes::CardNotes(Library& library) : m_library(library)
{
    // A new connection that happens to reuse the address is never taken for a prepared one.
    QObject::connect(&library, &Library::dbChanged, &library, [this] { m_readyOn = nullptr; });
}

// The tables are ensured once per connection; later calls return at the pointer comparison.
// Methods that read or write file_notes or notes_docs get their connection here, as the tables may
// not exist on a connection taken straight from the library.
SQLite* CardNotes::notesDatabase()
{
    SQLite* db = m_library.db();
    if (!db) return nullptr;
    if (db == m_readyOn) return db;
    runIgnoringErrors(*db, QStringLiteral("CREATE TABLE IF NOT EXISTS file_notes (node_id TEXT PRIMARY KEY, notes TEXT "
                                          "NOT NULL, updated_at REAL NOT NULL)"));
    runIgnoringErrors(*db, QStringLiteral("CREATE TABLE IF NOT EXISTS notes_docs (node_id TEXT PRIMARY KEY, doc TEXT, "
                                          "plain TEXT NOT NULL, was TEXT, updated_at REAL NOT NULL)"));
    // Rows of nodes that no longer exist are cleared out at this point, once per connection,
    // rather than when a node is deleted.
    runIgnoringErrors(*db, QStringLiteral("DELETE FROM file_notes WHERE node_id NOT IN (SELECT id FROM nodes)"));
    runIgnoringErrors(*db, QStringLiteral("DELETE FROM notes_docs WHERE node_id NOT IN (SELECT id FROM nodes)"));
    m_readyOn = db;
    return db;
}

std::optional<QString> CardNotes::linkNotes(const QString& id)
{
    SQLite* db = m_library.db();
    if (!m_linkColumnTried) {
        // SQLite has no "IF NOT EXISTS" for a new column, so the statement is simply tried, and
        // the error for a column already present is ignored.
        if (db) runIgnoringErrors(*db, QStringLiteral("ALTER TABLE links ADD COLUMN notes TEXT"));
        m_linkColumnTried = true;
    }
    if (!db) return std::nullopt;
    return firstText(*db, QStringLiteral("SELECT notes FROM links WHERE node_id = ?"), id);
}

std::optional<QString> CardNotes::fileNotes(const QString& id)
{
    SQLite* db = notesDatabase();
    if (!db) return std::nullopt;
    return firstText(*db, QStringLiteral("SELECT notes FROM file_notes WHERE node_id = ?"), id);
}

// A row without a document stands for notes that were emptied: the writers store NULL in place of
// a document whose plain text is empty, but keep the row for the sake of the earlier document.
std::optional<CardNotes::NotesDocRow> CardNotes::notesDocRow(const QString& id)
{
    SQLite* db = notesDatabase();
    if (!db) return std::nullopt;
    try {
        auto rows = db->query<NotesDocRow>(QStringLiteral("SELECT doc, plain, was FROM notes_docs WHERE node_id = ?"),
                                           {id}, [](SQLite::Statement& s) {
                                               return NotesDocRow{s.text(0), s.text(1).value_or(QString()), s.text(2)};
                                           });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
}

// The plain notes decide; the stored document counts only while its own plain text equals them.
// With "Buy tiles" in both places the stored document is returned. If the item's table has since
// come to say "Buy grout", the texts differ and a new document is made from the plain notes, with
// the stored ones as templates. That new document is returned but not written back.
std::optional<QString> CardNotes::notesDoc(const QString& id, bool isLink)
{
    CORBELIA_ASSERT_MAIN();
    QString text = (isLink ? linkNotes(id) : fileNotes(id)).value_or(QString());
    while (text.endsWith(u'\n')) text.chop(1);
    const std::optional<NotesDocRow> row = notesDocRow(id);
    if (row && row->doc && row->plain == text) {
        if (text.isEmpty()) return std::nullopt;
        return row->doc;
    }
    if (text.isEmpty()) return std::nullopt;
    return notesDocument(text, templatesOf(row), m_library);
}

// The way in for a document that already has its rich form, so nothing is merged: the plain text
// is derived from it and both are written. False means that nothing was stored, and then neither
// the search text is refreshed nor a notification posted.
bool storeNotesDocument(Library& library, const QString& id, bool isLink, const QString& doc)
{
    CORBELIA_ASSERT_MAIN();
    const QString plain = notesPlain(doc, false);
    if (isLink) (void)library.cardNotes().linkNotes(id); // adds the column to an older database
    SQLite* db = library.cardNotes().notesDatabase();
    if (!db) return false;
    // The document and its plain text are stored together or not at all, so
    // a failed write never leaves search reading notes the editor no longer shows.
    try {
        db->transaction([&] {
            // The statement leaves out the "was" column, so storing a document this way keeps
            // whatever earlier document the row had.
            db->run(QStringLiteral("INSERT INTO notes_docs (node_id, doc, plain, updated_at) VALUES (?, ?, ?, ?)\n"
                                   "ON CONFLICT(node_id) DO UPDATE SET doc = excluded.doc, plain = excluded.plain, "
                                   "updated_at = excluded.updated_at"),
                    {id, plain.isEmpty() ? SQLite::Value() : SQLite::Value(doc), plain, Date::now()});
            if (isLink)
                writeLinkNotes(*db, id, plain);
            else
                writeFileNotes(*db, id, plain);
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("Couldn't save notes: ") + failure.description());
        return false;
    }
    // This reads the notes back from the links table, so it has to follow the finished
    // transaction.
    if (isLink) library.cardNotes().refreshLinkText(id);
    Notifications::shared().post(isLink ? linkNotesChanged : fileNotesChanged, id);
    return true;
}

// Callers should go on with the returned text, which is taken from the merged document and may
// differ from what was passed in. The same text goes to notes_docs and to links, and this match is
// what lets notesDoc() accept the stored document later.
QString CardNotes::saveLinkNotes(const QString& id, const QString& text)
{
    CORBELIA_ASSERT_MAIN();
    const QString stored = mergeNotesText(id, text);
    storeLinkNotes(id, stored);
    Notifications::shared().post(linkNotesChanged, id);
    return stored;
}

QString CardNotes::saveFileNotes(const QString& id, const QString& text)
{
    CORBELIA_ASSERT_MAIN();
    const QString stored = mergeNotesText(id, text);
    storeFileNotes(id, stored);
    Notifications::shared().post(fileNotesChanged, id);
    return stored;
}

// Turns plain text into a document styled after the earlier ones and stores it in notes_docs; the
// item's own table is left to the caller. Without a database the text comes back unchanged.
QString CardNotes::mergeNotesText(const QString& id, const QString& text)
{
    SQLite* db = notesDatabase();
    if (!db) return text;
    const std::optional<NotesDocRow> row = notesDocRow(id);
    const QString doc = notesDocument(text, templatesOf(row), m_library);
    const QString plain = notesPlain(doc, false);
    std::optional<QString> was;
    // An emptied row passes its earlier document on, so the look outlives clearing. From document
    // A, saving empty notes leaves no document and A as the earlier one; saving new text then uses
    // A as its template and still keeps A as the earlier one.
    if (row) was = row->doc ? row->doc : row->was;
    runIgnoringErrors(*db,
                      QStringLiteral("INSERT INTO notes_docs (node_id, doc, plain, was, updated_at) VALUES (?, ?, ?, ?, ?)\n"
                                     "ON CONFLICT(node_id) DO UPDATE SET doc = excluded.doc, plain = excluded.plain, "
                                     "was = excluded.was, updated_at = excluded.updated_at"),
                      {id, plain.isEmpty() ? SQLite::Value() : SQLite::Value(doc), plain, was, Date::now()});
    return plain;
}

// The linkNotes() call is made for its side effect of adding the notes column, without which the
// update would fail on an older database. The refresh comes last because it reads the column just
// written.
void CardNotes::storeLinkNotes(const QString& id, const QString& text)
{
    (void)linkNotes(id);
    if (m_library.db()) {
        try {
            writeLinkNotes(*m_library.db(), id, text);
        } catch (const SQLite::Failure&) {
        }
    }
    refreshLinkText(id);
}

void CardNotes::storeFileNotes(const QString& id, const QString& text)
{
    // Taken from notesDatabase() and not from the library, because the write needs the file_notes
    // table.
    SQLite* db = notesDatabase();
    if (!db) return;
    try {
        writeFileNotes(*db, id, text);
    } catch (const SQLite::Failure&) {
    }
}

// Goes through the document rather than the plain column, because the coworker's text is a
// different rendering of it from the plain one that search reads. An empty rendering counts as no
// notes.
std::optional<QString> CardNotes::notesText(const QString& id, bool isLink)
{
    const std::optional<QString> doc = notesDoc(id, isLink);
    if (!doc) return std::nullopt;
    const QString text = notesPlain(*doc, true);
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// Rebuilds the whole entry from the link's row, so it can be called after a change to any of the
// three parts. A link without a row, or a failed read, ends here with the index untouched.
void CardNotes::refreshLinkText(const QString& id)
{
    CORBELIA_ASSERT_MAIN();
    SQLite* db = m_library.db();
    if (!db) return;
    try {
        auto rows = db->query<QString>(
            QStringLiteral("SELECT coalesce(notes, ''), coalesce(excerpt, ''), coalesce(readable, '') FROM links "
                           "WHERE node_id = ?"),
            {id}, [](SQLite::Statement& s) { return linkText(s.string(0), s.string(1), s.string(2)); });
        if (rows.empty()) return;
        try {
            db->run(QStringLiteral("INSERT OR REPLACE INTO node_text (node_id, source, text) VALUES (?, 'link', ?)"),
                    {id, rows.front()});
        } catch (const SQLite::Failure&) {
        }
    } catch (const SQLite::Failure&) {
        return;
    }
    // Reached even when the write above failed, as that error is swallowed on its own.
    if (SearchIndexing* index = SearchIndexing::current()) index->schedule();
}

} // namespace corbelia
