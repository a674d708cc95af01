// A page's version step undone while no editor has the page open, on the
// application's library, against a second writer (a tool server) on the
// same database: what that one stores after the step's version was read
// stays, or where it touched the same lines, stays in the page's history.
#include "viewers/TextLibrary.h"
#include "library/PageHistory.h"
#include "library/UndoJournal.h"
#include "pages/document/OpenPages.h"
#include "pages/document/PageServices.h"
#include "platform/UndoManager.h"
#include "support/SecondWriter.h"

#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

TEST(PageRevert, AStepUndoneWithThePageClosedKeepsWhatAnotherWriterStoredMeanwhile)
{
    Library& library = textLibrary();
    PageServices::registerWithLibrary();
    PageServices::useLibrary(library);
    const QString earlier = pageOfLines({QStringLiteral("First line")});
    const QString later = pageOfLines({QStringLiteral("First line"), QStringLiteral("Second line")});
    const struct {
        const char* what;
        SecondWriter::Change change;
        QStringList stored;
        std::optional<QStringList> kept; // the other writer's version, one step back in the history
    } cases[] = {
        {"appends a line",
         [](QJsonArray& blocks) { blocks.append(paragraphBlock(QStringLiteral("Their line"))); },
         {QStringLiteral("First line"), QStringLiteral("Their line")},
         std::nullopt},
        {"rewrites the line the step takes away",
         [](QJsonArray& blocks) {
             ASSERT_EQ(blocks.size(), 2) << "the other writer reads the page as the step found it";
             blocks.replace(1, paragraphBlock(QStringLiteral("Second line, theirs")));
         },
         {QStringLiteral("First line")},
         QStringList{QStringLiteral("First line"), QStringLiteral("Second line, theirs")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Node> page =
            library.newNode(NodeKind::page, QStringLiteral("Plan"), std::nullopt, QPointF());
        ASSERT_TRUE(page);
        ASSERT_TRUE(library.savePage(page->id, later));
        PageHistory::write(library, page->id, [id = page->id, earlier, later](SQLite& db) {
            PageHistory::append(db, id, earlier, std::nullopt);
            PageHistory::append(db, id, later, std::nullopt);
        });
        UndoJournal::queue().sync([] {});
        UndoManager& history = OpenPages::shared().history(page->id);
        ASSERT_TRUE(history.canUndo());

        SecondWriter second(library, page->id, c.change);
        history.undo();
        ASSERT_TRUE(second.finish()) << "the step never read the page";
        EXPECT_EQ(linesOfPage(library.pageDoc(page->id)), c.stored);

        UndoJournal::queue().sync([] {});
        const std::vector<PageHistory::Version> versions = PageHistory::versions(library, page->id);
        ASSERT_FALSE(versions.empty());
        if (c.kept)
            EXPECT_EQ(linesOfPage(versions.back().doc), *c.kept);
        else
            EXPECT_EQ(versions.back().doc, later);
        OpenPages::shared().remove(page->id);
    }
}

} // namespace
} // namespace corbelia::test
