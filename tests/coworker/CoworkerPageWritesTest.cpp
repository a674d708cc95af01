// The coworker's own writes of a page that no editor has open, against a
// second writer (another tool server) on the same database: what that one
// stores between the coworker's read of the page and its write stays.
#include "../viewers/TextLibrary.h"
#include "coworker/Coworker.h"
#include "coworker/CoworkerStore.h"
#include "coworker/UndoLog.h"
#include "coworker/runner/CoworkerRunner.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "pages/document/PageDocument.h"
#include "platform/JSONWriter.h"
#include "support/SecondWriter.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <gtest/gtest.h>

using namespace corbelia;
using corbelia::test::SecondWriter;

namespace {

// The turn's undo reads the page, finds it as the coworker left it, and
// writes back what it held before; a line another tool server appends in
// between means the page changed since, and it is left as it is.
TEST(CoworkerPageWrites, ALineAppendedBetweenTheUndosReadAndItsWriteStays)
{
    Library& library = test::textLibrary();
    const std::optional<Node> page = library.newNode(NodeKind::page, QStringLiteral("Plan"), std::nullopt, QPointF());
    ASSERT_TRUE(page);
    const QString before = test::pageOfLines({QStringLiteral("First line")});
    const QString after = test::pageOfLines({QStringLiteral("First line"), QStringLiteral("The coworker's line")});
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

    EXPECT_EQ(test::linesOfPage(library.pageDoc(page->id)),
              (QStringList{"First line", "The coworker's line", "Another server's line"}));
}

// How a write made from one version of a page carries over onto a later one
// another writer stored.
TEST(CoworkerPageWrites, AChangeCarriesOverOntoBlocksAnotherWriterLeftAlone)
{
    const auto blocks = [](const QStringList& texts) {
        QJsonArray out;
        for (const QString& text : texts) out.append(test::paragraphBlock(text));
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
        EXPECT_EQ(texts(PageDocument::mergeDocuments(blocks(c.base), blocks(c.ours), blocks(c.theirs))), c.merged)
            << c.what;

    // The page's settings are ours only where ours changed them.
    QJsonObject base = blocks({"a"}), ours = blocks({"a", "b"}), theirs = blocks({"a"});
    theirs.insert("attrs", QJsonObject{{"font", "serif"}});
    const auto font = [&] {
        return PageDocument::mergeDocuments(base, ours, theirs)->value("attrs").toObject().value("font").toString();
    };
    EXPECT_EQ(font(), QStringLiteral("serif"));
    ours.insert("attrs", QJsonObject{{"font", "mono"}});
    EXPECT_EQ(font(), QStringLiteral("mono"));
}

} // namespace
