/*
 * A fixture that writes rows straight into the open library's database, so search and indexer
 * tests can set up exact states without going through an import. `add` makes the node first;
 * setText and setNote then attach text to its id, and textRow reads back what the indexer stored.
 * Files made with writeFile lie under the library's root, and the path it returns is the one to
 * put into an Item.
 */
#pragma once

#include "../library/LibraryFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>

namespace corbelia::test {

// A library fixture that adds items with the facts search and the indexer
// read: when they changed, their file, MIME type and trash state.
class SearchLibrary : public LibraryFixture {
protected:
    // The defaults let a test name just the fields that matter to it.
    struct Item {
        QString id;
        NodeKind kind = NodeKind::file;
        QString title;
        std::optional<QString> parent = std::nullopt;
        std::optional<QString> path = std::nullopt;
        std::optional<QString> mime = std::nullopt;
        double updated = 1000;
        bool trashed = false;
    };
    QString add(const Item& item)
    {
        // The id also serves as the position, so siblings are ordered by their ids. `updated`
        // fills the creation and change times and, for a trashed item, the deletion time;
        // otherwise that stays null, which marks the item as live. Without an open space the space
        // id is "s".
        library->db()->run(
            QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, position, path, mime, created_at, "
                           "updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {item.id, library->space() ? library->space()->id : QStringLiteral("s"), item.parent, toText(item.kind),
             item.title, item.id, item.path, item.mime, Date::fromSeconds(item.updated), Date::fromSeconds(item.updated),
             item.trashed ? SQLite::Value(Date::fromSeconds(item.updated)) : SQLite::Value()});
        return item.id;
    }
    // Replaces an earlier row of the same node. The text may be null, as for a scan not yet
    // recognised.
    void setText(const QString& id, const QString& source, const std::optional<QString>& text)
    {
        library->db()->run(QStringLiteral("INSERT OR REPLACE INTO node_text (node_id, source, text) VALUES (?, ?, ?)"),
                           {id, source, text});
    }
    void setNote(const QString& id, const QString& notes, double updated = 1000)
    {
        // The table is made here if the library has none yet, so notes can be set in any order.
        library->db()->run(QStringLiteral("CREATE TABLE IF NOT EXISTS file_notes (node_id TEXT PRIMARY KEY, notes TEXT "
                                          "NOT NULL, updated_at REAL NOT NULL)"));
        library->db()->run(QStringLiteral("INSERT OR REPLACE INTO file_notes (node_id, notes, updated_at) VALUES (?, ?, ?)"),
                           {id, notes, Date::fromSeconds(updated)});
    }
    // Writes a file below the library's folder and gives its stored path.
    QString writeFile(const QString& relative, const QByteArray& bytes)
    {
        const QString full = root + u'/' + relative;
        // QFile does not create missing folders.
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return relative;
    }
    // An empty result means that there is no row; a pair with an empty second part means a row
    // whose text is null.
    std::optional<std::pair<QString, std::optional<QString>>> textRow(const QString& id)
    {
        const auto rows = library->db()->query<std::pair<QString, std::optional<QString>>>(
            QStringLiteral("SELECT source, text FROM node_text WHERE node_id = ?"), {id},
            [](SQLite::Statement& s) { return std::make_pair(s.string(0), s.text(1)); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    }
};

} // namespace corbelia::test
