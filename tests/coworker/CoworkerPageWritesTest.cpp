// The coworker's own writes of a page that no editor has open, against a
// second writer (another tool server) on the same database: what that one
// stores between the coworker's read of the page and its write stays.
#include "../viewers/TextLibrary.h"
#include "coworker/Coworker.h"
#include "coworker/CoworkerStore.h"
#include "coworker/UndoLog.h"
#include "coworker/engine/PageWrites.h"
#include "coworker/runner/CoworkerRunner.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/JSONWriter.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace corbelia;

namespace {

QJsonObject paragraph(const QString& text)
{
    return QJsonObject{{"type", "paragraph"}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}};
}

QString document(const QStringList& lines)
{
    QJsonArray blocks;
    for (const QString& line : lines) blocks.append(paragraph(line));
    return *JSONWriter::string(QJsonObject{{"type", "doc"}, {"content", blocks}});
}

QStringList lines(const std::optional<QString>& json)
{
    QStringList out;
    if (!json) return out;
    for (const QJsonValue& block : QJsonDocument::fromJson(json->toUtf8()).object().value("content").toArray())
        out << block.toObject().value("content").toArray().at(0).toObject().value("text").toString();
    return out;
}

// Another process's writer on its own connection: it appends a line to the
// page in a transaction of its own the first time the library's connection
// reads a row of that page's document. It never waits for the lock: when
// the library holds it, the line is appended once the library let go, as
// a writer waiting its turn would.
class SecondWriter {
public:
    SecondWriter(Library& library, QString pageID, QString line)
        : m_library(library), m_db(library.databasePath()), m_page(std::move(pageID)), m_line(std::move(line))
    {
        sqlite3_busy_timeout(m_db.handle(), 0);
        sqlite3_trace_v2(m_library.db()->handle(), SQLITE_TRACE_ROW, &SecondWriter::onRow, this);
    }
    ~SecondWriter() { sqlite3_trace_v2(m_library.db()->handle(), 0, nullptr, nullptr); }
    // Appends the line now if it had to wait; whether the read happened.
    bool finish()
    {
        sqlite3_trace_v2(m_library.db()->handle(), 0, nullptr, nullptr);
        if (m_waited) {
            EXPECT_TRUE(append()) << "the library still holds the database";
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
        self->m_waited = !self->append();
        return 0;
    }
    bool append()
    {
        try {
            m_db.transaction([&] {
                const std::vector<QString> docs = m_db.query<QString>(
                    QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), {m_page},
                    [](SQLite::Statement& s) { return s.string(0); });
                QJsonObject doc = QJsonDocument::fromJson(docs.at(0).toUtf8()).object();
                QJsonArray blocks = doc.value("content").toArray();
                blocks.append(paragraph(m_line));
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
    QString m_line;
    bool m_fired = false;
    bool m_waited = false;
};

// The turn's undo reads the page, finds it as the coworker left it, and
// writes back what it held before; a line another tool server appends in
// between means the page changed since, and it is left as it is.
TEST(CoworkerPageWrites, ALineAppendedBetweenTheUndosReadAndItsWriteStays)
{
    Library& library = test::textLibrary();
    const std::optional<Node> page = library.newNode(NodeKind::page, QStringLiteral("Plan"), std::nullopt, QPointF());
    ASSERT_TRUE(page);
    const QString before = document({QStringLiteral("First line")});
    const QString after = document({QStringLiteral("First line"), QStringLiteral("The coworker's line")});
    ASSERT_TRUE(library.savePage(page->id, after));

    CoworkerTurn turn;
    turn.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    turn.question = QStringLiteral("Add a line to my plan");
    turn.answer = QStringLiteral("Added.");
    turn.done = true;
    const std::optional<QString> log = UndoLog::path(CoworkerRunner::coworkerFolder(), turn.id);
    ASSERT_TRUE(log);
    turn.undoLog = *log;
    const QJsonObject record{{"op", "page"}, {"id", page->id}, {"doc", before}, {"after", after}};
    ASSERT_TRUE(test::writeFile(*log, QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n'));
    CoworkerThread thread = CoworkerThread::fresh();
    thread.title = QStringLiteral("Plan");
    thread.turns.append(turn);
    CoworkerStore::createTable(*library.db());
    ASSERT_TRUE(CoworkerStore::save(*library.db(), thread));

    SecondWriter second(library, page->id, QStringLiteral("Another server's line"));
    Coworker::shared().undo(turn.id);
    ASSERT_TRUE(second.finish()) << "the undo never read the page";

    EXPECT_EQ(lines(library.pageDoc(page->id)),
              (QStringList{"First line", "The coworker's line", "Another server's line"}));
}

// How a write made from one version of a page carries over onto a later one
// another writer stored.
TEST(CoworkerPageWrites, AChangeCarriesOverOntoBlocksAnotherWriterLeftAlone)
{
    const auto blocks = [](const QStringList& texts) {
        QJsonArray out;
        for (const QString& text : texts) out.append(paragraph(text));
        return QJsonObject{{"type", "doc"}, {"content", out}};
    };
    const auto texts = [](const std::optional<QJsonObject>& doc) -> std::optional<QStringList> {
        if (!doc) return std::nullopt;
        QStringList out;
        for (const QJsonValue& block : doc->value("content").toArray())
            out << block.toObject().value("content").toArray().at(0).toObject().value("text").toString();
        return out;
    };
    const struct {
        const char* what;
        QStringList base, ours, theirs;
        std::optional<QStringList> merged;
    } cases[] = {
        {"both add at the end: ours first", {"a"}, {"a", "ours"}, {"a", "theirs"}, QStringList{"a", "ours", "theirs"}},
        {"ours replaces the draft, theirs adds after it", {"a", "draft"}, {"a", "final", "more"},
         {"a", "draft", "theirs"}, QStringList{"a", "final", "more", "theirs"}},
        {"ours takes the draft away, theirs adds", {"a", "draft"}, {"a"}, {"a", "draft", "theirs"},
         QStringList{"a", "theirs"}},
        {"theirs changed the top, ours the end", {"a", "b", "c"}, {"a", "b", "c2"}, {"a2", "b", "c"},
         QStringList{"a2", "b", "c2"}},
        {"theirs alone changed", {"a"}, {"a"}, {"b"}, QStringList{"b"}},
        {"ours alone changed", {"a"}, {"b"}, {"a"}, QStringList{"b"}},
        {"both changed the same line", {"a", "b"}, {"a", "ours"}, {"a", "theirs"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(mergedOver(blocks(c.base), blocks(c.ours), blocks(c.theirs))), c.merged) << c.what;

    // The page's settings are ours only where ours changed them.
    QJsonObject base = blocks({"a"}), ours = blocks({"a", "b"}), theirs = blocks({"a"});
    theirs.insert("attrs", QJsonObject{{"font", "serif"}});
    EXPECT_EQ(mergedOver(base, ours, theirs)->value("attrs").toObject().value("font").toString(), QStringLiteral("serif"));
    ours.insert("attrs", QJsonObject{{"font", "mono"}});
    EXPECT_EQ(mergedOver(base, ours, theirs)->value("attrs").toObject().value("font").toString(), QStringLiteral("mono"));
}

} // namespace
