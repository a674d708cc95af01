/*
 * Drives the find logic first on its own, then through a real text viewer. The first test gives
 * TextFind a fixed answer in place of a matcher, so it can count searches and check delay,
 * wrapping, clamping and cancelling without a document. The second calls the viewer's static
 * matcher directly on a list of lines. The last one loads a file, opens the find bar, waits for
 * the hit and checks page, status, highlight and scrolling in that order, then closes the find and
 * destroys the view.
 */
#include "viewers/TextLibrary.h"

#include "support/StillShot.h"
#include "support/TestSupport.h"
#include "support/TimerWait.h"
#include "viewers/text/CodeTextView.h"
#include "viewers/FileEdit.h"
#include "viewers/text/TextFileView.h"
#include "viewers/text/TextFind.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;

namespace {

// A find whose matching is a fixed answer, as the text viewer gives it.
struct Counted {
    TextFind find;
    int searches = 0;
    std::vector<int> revealed;
    // Number of matches first, then the current one counted from 1: {5, 1} reads as "1/5".
    std::pair<int, int> answer{5, 1};
    Counted()
    {
        // The callbacks hold this, so a Counted must stay where it was made; a copy would still
        // count into the first one.
        find.matches = [this](const QString&) {
            ++searches;
            return answer;
        };
        find.reveal = [this](int i) { revealed.push_back(i); };
    }
};

} // namespace

TEST(TextFind, SearchesWaitForTypingAndStepsWrapAround)
{
    Counted c;
    c.find.open();
    ASSERT_TRUE(waitUntil([&] { return c.searches == 0 || c.searches == 1; }));
    c.searches = 0;
    c.find.setQuery(QStringLiteral("a"));
    c.find.setQuery(QStringLiteral("ab"));
    c.find.setQuery(QStringLiteral("abc"));
    // setQuery does not search at once. Three quick queries restart the wait and end in a single
    // search.
    EXPECT_EQ(c.searches, 0);
    ASSERT_TRUE(waitUntil([&] { return c.searches == 1; }));
    EXPECT_EQ(c.find.count(), 5);
    EXPECT_EQ(c.find.current(), 1);
    c.find.step(-1);
    EXPECT_EQ(c.find.current(), 5);
    c.find.step(1);
    EXPECT_EQ(c.find.current(), 1);
    EXPECT_EQ(c.find.statusText(false), QStringLiteral("1/5"));
    EXPECT_EQ(c.find.spokenStatus(false), QStringLiteral("1 of 5"));

    struct Case {
        std::pair<int, int> answer;
        int current;
    };
    // The answer's current match is brought into range: 7 of 3 becomes 3, 0 of 3 becomes 1, and 0
    // stays 0 where nothing matches. The status checks below rely on the empty case being last.
    for (const Case& k : {Case{{3, 7}, 3}, Case{{3, 0}, 1}, Case{{0, 0}, 0}}) {
        c.answer = k.answer;
        c.find.search();
        EXPECT_EQ(c.find.current(), k.current);
    }
    EXPECT_EQ(c.find.spokenStatus(false), QStringLiteral("No matches"));
    EXPECT_EQ(c.find.statusText(false), QStringLiteral("0/0"));

    // Closing cancels the pending search.
    c.searches = 0;
    c.find.setQuery(QStringLiteral("later"));
    c.find.close();
    // Twice the debounce is long enough for a search that outlived close() to have run and been
    // counted.
    ASSERT_TRUE(test::waitPastTimers(std::chrono::milliseconds(TextFind::debounce * 2)));
    EXPECT_EQ(c.searches, 0);
    EXPECT_EQ(c.find.count(), 0);
}

TEST(TextFind, SourceMatchesIgnoreCaseAndAccentsAndStopAtAThousand)
{
    // The last line spells its é as e plus a combining accent, so it matches only if accents are
    // ignored in that form too.
    const QStringList lines = {QStringLiteral("Café and CAFE"), QStringLiteral("no"), QStringLiteral("cafe\u0301")};
    const std::vector<TextFileView::Match> found = TextFileView::findMatches(lines, QStringLiteral("cafe"));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], (TextFileView::Match{0, 0, 4}));
    EXPECT_EQ(found[1], (TextFileView::Match{0, 9, 4}));
    EXPECT_EQ(found[2].line, 2);
    QStringList many;
    // Two hits a line make 1500, well past the limit of 1000.
    for (int i = 0; i < 750; ++i) many << QStringLiteral("word word");
    EXPECT_EQ(TextFileView::findMatches(many, QStringLiteral("WORD")).size(), 1000u);
}

TEST(TextFind, TheViewerFindsAcrossPagesAndTheRegistryFollowsIt)
{
    QByteArray bytes;
    for (int i = 0; i < 450; ++i) bytes += (i == 420 ? "the needle here\n" : "hay\n");
    const Node node = test::addTextFile(QStringLiteral("hay.txt"), bytes);
    FileEdit edit;
    // Held by pointer so that the view can be destroyed while edit, the registry's key, is still
    // alive.
    auto view = std::make_unique<TextFileView>(
        TextFileView::Inputs{test::textLibrary().root() + u'/' + *node.path, node.title, QStringLiteral("text/plain"),
                             false, node.id, std::nullopt},
        &edit);
    view->resize(700, 400);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->loaded(); }));
    EXPECT_EQ(TextFind::finder(&edit), &view->finder());
    view->finder().open();
    ASSERT_TRUE(view->findBar());
    // setText emits textChanged but not textEdited, so the query is also handed to the finder
    // directly.
    view->findBar()->field()->setText(QStringLiteral("NEEDLE"));
    view->finder().setQuery(QStringLiteral("NEEDLE"));
    ASSERT_TRUE(waitUntil([&] { return view->finder().count() == 1; }));
    EXPECT_EQ(view->shownPage(), 2);
    EXPECT_EQ(view->findBar()->shownStatus(), QStringLiteral("1/1"));
    ASSERT_EQ(view->source()->extraSelections().size(), 1);
    // The current match has the stronger colour, and is brought into view
    // without moving the selection.
    EXPECT_EQ(view->source()->extraSelections().first().format.background().color(),
              QColor::fromRgbF(1.0f, 0.6f, 0.2f, 0.72f));
    EXPECT_FALSE(view->source()->textCursor().hasSelection());
    // cursorRect is in viewport coordinates, so the hit is in view once its centre lies inside the
    // viewport's rectangle.
    ASSERT_TRUE(waitUntil([&] {
        const QRect at = view->source()->cursorRect(view->source()->extraSelections().first().cursor);
        return view->source()->viewport()->rect().contains(at.center());
    }));
    // The bar has ended its arrival: the picture is the same on every run.
    EXPECT_TRUE(test::waitForStill(*view));
    view->grab().toImage().save(test::buildDir() + QStringLiteral("/shots/text-viewer-find.png"));
    view->finder().close();
    EXPECT_TRUE(view->source()->extraSelections().isEmpty());
    view.reset();
    EXPECT_EQ(TextFind::finder(&edit), nullptr);
}
