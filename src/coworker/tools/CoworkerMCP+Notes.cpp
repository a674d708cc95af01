/*
 * Writes down notes on saved websites and pictures, new links, and the model's own notes, which
 * live in a table of the library's database. Once a write has succeeded, the change is logged with
 * what takes it back: “trash” for a link made, “forget” for a note kept, the former text for
 * changed notes. Changes to items then call postLibraryChanged; the model's own notes don't, as
 * they belong to no item. Refusals are thrown as Failure with a sentence that gives the reason.
 */
#include "coworker/tools/CoworkerMCP.h"

#include "library/FolderFailure.h"
#include "library/Library.h"
#include "library/LinkItem.h"
#include "library/SQLite.h"
#include "platform/Date.h"
#include "platform/LocalAddress.h"
#include "platform/MimeTypes.h"
#include "platform/PlatformWords.h"

#include <QUrl>
#include <QUuid>

namespace corbelia {

namespace {

// IF NOT EXISTS lets remember run this ahead of every insert: the first note makes the table,
// later ones find it there.
const QString notesTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS coworker_notes (id TEXT PRIMARY KEY, text TEXT NOT NULL, created_at REAL NOT NULL)");

} // namespace

QString CoworkerMCP::setLinkNotes(const QJsonObject& arguments)
{
    const Node node = liveNode(stringArgument(arguments, QStringLiteral("id")));
    const bool isLink = node.kind == NodeKind::link;
    // A file without a path is judged by its title and stored type.
    const bool isPicture = node.kind == NodeKind::file &&
                           mimeType(node.path ? *node.path : node.title, node.mime).startsWith(QLatin1String("image/"));
    if (!isLink && !isPicture)
        throw Failure(QStringLiteral("“") + node.title + QStringLiteral("” is a ") + toText(node.kind) +
                      QStringLiteral("; only saved websites and pictures have notes."));
    const QString before = m_library.notesText(node.id, isLink).value_or(QString());
    const QString added = stringArgument(arguments, QStringLiteral("notes")).value_or(QString()).trimmed();
    const QString old = before.trimmed();
    const bool replace = stringArgument(arguments, QStringLiteral("mode")) == QStringLiteral("replace");
    // Adding to nothing keeps the new text alone, with no blank line ahead of it. Old “A” and new
    // “B” make “A”, an empty line, “B”; in replace mode “B” alone is left.
    const QString text = replace || old.isEmpty() ? added : old + QStringLiteral("\n\n") + added;
    const QString stored = isLink ? m_library.saveLinkNotes(node.id, text) : m_library.saveFileNotes(node.id, text);
    // What the notes read back as must be what the library says it kept.
    const QString readBack = m_library.notesText(node.id, isLink).value_or(QString());
    // A difference in outer white space is no failure. The second test catches a save that reports
    // an empty text and reads back empty: the two agree, yet the words given are gone.
    if (readBack.trimmed() != stored.trimmed() || (readBack.trimmed().isEmpty() && !text.isEmpty()))
        throw Failure(QStringLiteral("Couldn't save the notes on “") + node.title + QStringLiteral("”. Try again."));
    // before is logged as it was read, untrimmed, so the former notes are on record exactly.
    // Pictures share this op with links.
    logChange(QJsonObject{{QStringLiteral("op"), QStringLiteral("link-notes")},
                          {QStringLiteral("id"), node.id},
                          {QStringLiteral("notes"), before},
                          {QStringLiteral("after"), readBack}});
    postLibraryChanged();
    return (replace ? QStringLiteral("Rewrote the notes on “") : QStringLiteral("Added to the notes on “")) + node.title +
           QStringLiteral("”.");
}

// The address is checked in full before a folder is looked for or anything is added, so a refused
// one leaves the library as it was.
QString CoworkerMCP::saveLink(const QJsonObject& arguments)
{
    const QString address = stringArgument(arguments, QStringLiteral("url")).value_or(QString());
    const QUrl url(address, QUrl::StrictMode);
    // A bare word such as “notes” parses as a valid relative URL with an empty scheme, so isValid
    // alone would let it through.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw Failure(QStringLiteral("That isn't a web address."));
    if (isLocalAddress(url))
        throw Failure(address + platformWords(QStringLiteral(" is on this Mac or its local network, not the web: only "
                                                             "websites are saved as links.")));
    const std::optional<QString> folder = targetFolder(arguments);
    const std::optional<Node> link = addLinkItem(m_library, {address, url}, folder, placement(folder, 0));
    if (!link) throw Failure(failureText(QStringLiteral("Couldn't save the link.")));
    // made marks an item this call created; restore logs the same op for items it put back,
    // without the mark.
    logChange(QJsonObject{{QStringLiteral("op"), QStringLiteral("trash")},
                          {QStringLiteral("ids"), QJsonArray{link->id}},
                          {QStringLiteral("made"), true}});
    postLibraryChanged();
    return QStringLiteral("Saved ") + address + QStringLiteral(" (id: ") + link->id + QStringLiteral(").");
}

QString CoworkerMCP::remember(const QJsonObject& arguments)
{
    const QString note = stringArgument(arguments, QStringLiteral("note")).value_or(QString());
    SQLite* db = m_library.db();
    // Without the database nothing is kept: saying "Noted" would be untrue.
    if (!db) throw Failure(QStringLiteral("Couldn't keep that note: the library isn't open."));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // On a read-only disk no try can keep it: the library's folder is named.
    const QString unkept = unchangeableIn(m_library.root(), QStringLiteral("Couldn't keep that note."));
    try {
        db->exec(notesTable);
    } catch (const SQLite::Failure& failure) {
        // Any other failure is left to the insert: if the table is there after all the note is
        // still kept, and if not the insert fails too.
        if (failure.readOnly()) throw Failure(unkept);
    }
    try {
        db->run(QStringLiteral("INSERT INTO coworker_notes (id, text, created_at) VALUES (?, ?, ?)"),
                {id, note, Date::now()});
    } catch (const SQLite::Failure& failure) {
        // The bare throw passes the database's own failure on unchanged; a read-only one becomes
        // the sentence prepared above.
        if (!failure.readOnly()) throw;
        throw Failure(unkept);
    }
    logChange(QJsonObject{{QStringLiteral("op"), QStringLiteral("forget")}, {QStringLiteral("noteId"), id}});
    return QStringLiteral("Noted (note id: ") + id + QStringLiteral(").");
}

QString CoworkerMCP::forget(const QJsonObject& arguments)
{
    const QString id = stringArgument(arguments, QStringLiteral("noteId")).value_or(QString());
    SQLite* db = m_library.db();
    if (!db) return QStringLiteral("Forgotten.");
    try {
        // Deleting an id that isn't there is no error in SQL, so an unknown or repeated id gets
        // the same answer as one that was removed.
        db->run(QStringLiteral("DELETE FROM coworker_notes WHERE id = ?"), {id});
    } catch (const SQLite::Failure& failure) {
        if (!failure.readOnly()) throw;
        throw Failure(unchangeableIn(m_library.root(), QStringLiteral("Couldn't forget that note.")));
    }
    return QStringLiteral("Forgotten.");
}

} // namespace corbelia
