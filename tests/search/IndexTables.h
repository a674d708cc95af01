#pragma once

#include "library/SQLite.h"
#include "search/WorkspaceIndex.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace corbelia::test {

using Index = WorkspaceIndex;

// A database with the two library tables the index reads and the index's
// own storage, without a library or its worker around it.
class IndexTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("library.sqlite"));
        db = std::make_unique<SQLite>(path);
        db->exec(QStringLiteral(
            "CREATE TABLE nodes (id TEXT PRIMARY KEY, parent_id TEXT, kind TEXT NOT NULL, title TEXT NOT NULL, "
            "path TEXT, mime TEXT, position TEXT, updated_at REAL, deleted_at REAL);"
            "CREATE TABLE node_text (node_id TEXT PRIMARY KEY, source TEXT, text TEXT);"));
        Index::createIndexSchema(*db);
    }
    void add(const QString& id, const QString& title, const QString& kind = QStringLiteral("page"),
             const std::optional<QString>& parent = std::nullopt, const std::optional<QString>& text = std::nullopt)
    {
        db->run(QStringLiteral("INSERT INTO nodes (id, parent_id, kind, title, updated_at) VALUES (?, ?, ?, ?, 1)"),
                {id, parent, kind, title});
        if (text) db->run(QStringLiteral("INSERT INTO node_text (node_id, source, text) VALUES (?, 'page', ?)"), {id, *text});
    }
    QStringList queued()
    {
        QStringList out;
        for (const QString& id : db->query<QString>(QStringLiteral("SELECT node_id FROM chunk_queue ORDER BY seq"), {},
                                                    [](SQLite::Statement& s) { return s.string(0); }))
            out << id;
        return out;
    }
    qint64 count(const QString& sql)
    {
        return db->query<qint64>(sql, {}, [](SQLite::Statement& s) { return s.int_(0); }).front();
    }
    // The full-text index's segments, each with rows in its page index.
    qint64 segmentCount() { return count(QStringLiteral("SELECT count(DISTINCT segid) FROM chunk_fts_idx")); }
    // `items` notes "n0" on, each with the word "garden" and a word "own<number>" of its own.
    void addNotes(int items)
    {
        db->transaction([&] {
            for (int i = 0; i < items; ++i)
                add(QStringLiteral("n%1").arg(i), QStringLiteral("Note %1").arg(i), QStringLiteral("page"), std::nullopt,
                    QStringLiteral("The garden ledger entry own%1 for the season, kept apart.").arg(i));
        });
    }
    // Runs `sql` through the sqlite3 shell, as another program writing the file would.
    void shell(const QString& sql)
    {
        QProcess process;
        process.start(QStringLiteral("sqlite3"), {path, sql});
        ASSERT_TRUE(process.waitForFinished(20000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<SQLite> db;
};

} // namespace corbelia::test
