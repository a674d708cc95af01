#pragma once

#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/JSONWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>

namespace corbelia::test {

inline QJsonObject paragraphBlock(const QString& text)
{
    return QJsonObject{{"type", "paragraph"}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}};
}

// A page document of one paragraph a line.
inline QString pageOfLines(const QStringList& lines)
{
    QJsonArray blocks;
    for (const QString& line : lines) blocks.append(paragraphBlock(line));
    return *JSONWriter::string(QJsonObject{{"type", "doc"}, {"content", blocks}});
}

// The lines of a page document of paragraphs.
inline QStringList linesOfPage(const std::optional<QString>& json)
{
    QStringList out;
    if (!json) return out;
    for (const QJsonValue& block : QJsonDocument::fromJson(json->toUtf8()).object().value("content").toArray())
        out << block.toObject().value("content").toArray().at(0).toObject().value("text").toString();
    return out;
}

// Another process's writer on its own connection: it changes the page's
// blocks in a transaction of its own the first time the library's
// connection reads a row of that page's document. It never waits for the
// library's own write transaction: when the library holds the lock, the
// change is made once the library let go, as a writer waiting its turn
// would.
class SecondWriter {
public:
    using Change = std::function<void(QJsonArray& blocks)>;

    SecondWriter(Library& library, QString pageID, Change change)
        : m_library(library)
        , m_db(library.databasePath())
        , m_page(std::move(pageID))
        , m_change(std::move(change))
    {
        sqlite3_busy_timeout(m_db.handle(), 0);
        sqlite3_trace_v2(m_library.db()->handle(), SQLITE_TRACE_ROW, &SecondWriter::onRow, this);
    }
    // One that appends a paragraph of `line`.
    SecondWriter(Library& library, QString pageID, const QString& line)
        : SecondWriter(library, std::move(pageID), [line](QJsonArray& blocks) { blocks.append(paragraphBlock(line)); })
    {
    }
    ~SecondWriter() { sqlite3_trace_v2(m_library.db()->handle(), 0, nullptr, nullptr); }
    SecondWriter(const SecondWriter&) = delete;
    SecondWriter& operator=(const SecondWriter&) = delete;

    // Makes the change now if it had to wait; whether the read happened.
    bool finish()
    {
        sqlite3_trace_v2(m_library.db()->handle(), 0, nullptr, nullptr);
        if (m_waited) {
            EXPECT_TRUE(write()) << "the library still holds the database";
        }
        return m_fired;
    }

private:
    static int onRow(unsigned, void* context, void* statement, void*)
    {
        auto* self = static_cast<SecondWriter*>(context);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (self->m_fired || !sql || !std::strstr(sql, "SELECT doc FROM pages WHERE node_id")) return 0;
        self->m_fired = true;
        // Inside the library's own write transaction the change has to wait
        // for it to end. Any other holder of the lock is one of the
        // library's background writers, which a writer waiting its turn
        // outlasts; failing on it instead would make the change after the
        // library's step, on what the step left.
        const bool libraryWrites = sqlite3_txn_state(self->m_library.db()->handle(), nullptr) == SQLITE_TXN_WRITE;
        if (libraryWrites) {
            self->m_waited = true;
            return 0;
        }
        sqlite3_busy_timeout(self->m_db.handle(), 10000);
        self->m_waited = !self->write();
        sqlite3_busy_timeout(self->m_db.handle(), 0);
        return 0;
    }
    bool write()
    {
        try {
            m_db.transaction([&] {
                const std::vector<QString> docs =
                    m_db.query<QString>(QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), {m_page},
                                        [](SQLite::Statement& s) { return s.string(0); });
                QJsonObject doc = QJsonDocument::fromJson(docs.at(0).toUtf8()).object();
                QJsonArray blocks = doc.value("content").toArray();
                m_change(blocks);
                doc.insert("content", blocks);
                m_db.run(QStringLiteral("UPDATE pages SET doc = ?, updated_at = updated_at + 1 WHERE node_id = ?"),
                         {*JSONWriter::string(doc), m_page});
            });
            return true;
        } catch (const SQLite::Failure& failure) {
            if (!failure.busy()) ADD_FAILURE() << failure.description().toStdString();
            return false;
        }
    }

    Library& m_library;
    SQLite m_db;
    QString m_page;
    Change m_change;
    bool m_fired = false;
    bool m_waited = false;
};

} // namespace corbelia::test
