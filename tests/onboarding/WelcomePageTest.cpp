/*
 * Checks the wording and the making of the welcome page, and the library settings that remember
 * it. Two tests look at the Markdown alone: one against the full expected string, one after a trip
 * through a page document and back. The fixture tests make pages in a library and follow the id
 * stored under onboarding.helloPage as a page is made, found again, filled in and trashed. The
 * last test takes the settings by themselves: unset, written, overwritten, cleared, and in a
 * library that was not opened.
 */
#include "LibraryFixture.h"

#include "library/LibrarySettings.h"
#include "library/CardGeometry.h"
#include "onboarding/WelcomePage.h"
#include "pages/document/PageMarkdown.h"

#include <QRectF>
#include <gtest/gtest.h>

namespace corbelia::test {

namespace {

// Starts inside a bold run: the quote opens with "> **Welcome to Corbelia", the greeting follows,
// and "!**" closes it. The blank line at the end closes the quote, so the first step stands as its
// own paragraph.
const QString rest = QStringLiteral(
    "!** Everything you work on, laid out where you can see it: your files, pages and websites side by side on one "
    "canvas. This page walks you through a few first steps. Tick each one off as you go.\n\n");

// The leading blank line ends the first step's paragraph before the heading. The six open boxes
// are the ones counted after the round trip below, so adding or dropping a step changes that
// number too.
const QString steps = QStringLiteral(
    "\n\n## Get going in a few steps\n\n"
    "- [ ] **Bring your files in.** Drag a file or a folder in from Files. It stays where it is on your computer, and "
    "changes you make there show up here.\n"
    "- [ ] **Make a page.** Press Ctrl+N, then type `/` to see every kind of block: to-dos, headings, tables, "
    "pictures.\n"
    "- [ ] **Find anything.** Press Ctrl+K and type a name, words from inside a file, or what a picture shows.\n"
    "- [ ] **Ask your coworker.** Press both Ctrl keys together, anywhere, and ask it to find, sort or write "
    "something.\n"
    "- [ ] **Look at two things at once.** Alt-click a card to open it beside what you have open.\n"
    "- [ ] **Tidy up.** Drag cards into a folder, or onto Back to move them up a level.\n\n"
    "## Good to know\n\n"
    "- Ctrl+Z undoes almost anything, even after you quit.\n"
    "- Type `@` in a page, or in the Notes beside a picture or a website, to mention anything.\n"
    "- Give a page an emoji: point at its title and choose Add icon.");

} // namespace

TEST(WelcomePageMarkdown, GreetsByTrimmedNameAndFitsTheUse)
{
    // greeting is the exact text between "Corbelia" and the exclamation mark, its comma and space
    // included. It is empty when trimming leaves no name.
    struct Case {
        QString name;
        std::optional<Onboarding::Use> use;
        QString greeting;
        QString firstStep;
    };
    // Trimming works on the ends alone: the spaces and tabs around "Ada Lovelace" go, the space
    // inside stays. A name of three spaces comes out like no name at all, with no dangling comma.
    const std::vector<Case> cases = {
        {QStringLiteral("Ada"), Onboarding::Use::work, QStringLiteral(", Ada"),
         QStringLiteral("**Start with a project.** Put its documents, links and meeting notes in one folder, and open "
                        "it with a double click.")},
        {QStringLiteral(" \tAda Lovelace\t "), Onboarding::Use::school, QStringLiteral(", Ada Lovelace"),
         QStringLiteral("**Start with a subject.** Drop in its notes and past papers, then ask your coworker to quiz "
                        "you on them.")},
        {QStringLiteral("   "), Onboarding::Use::personal, QString(),
         QStringLiteral("**Start with something you’re planning.** A trip, a move, a recipe collection: make a folder "
                        "and drop in what you have.")},
        {QString(), std::nullopt, QString(),
         QStringLiteral("**Start with what you’re working on now.** Make a folder for it and drop in what you have.")},
        // Line breaks are not trimmed, only spaces and tabs.
        {QStringLiteral("Ada\n"), std::nullopt, QStringLiteral(", Ada\n"),
         QStringLiteral("**Start with what you’re working on now.** Make a folder for it and drop in what you have.")},
    };
    for (const Case& c : cases) {
        // Compared as one whole string, so a change to the page's wording has to be repeated here,
        // curly apostrophes included.
        const QString expected = QStringLiteral("> **Welcome to Corbelia") + c.greeting + rest + c.firstStep + steps;
        EXPECT_EQ(helloPageMarkdown(c.name, c.use), expected) << c.name.toStdString();
    }
}

TEST(WelcomePageMarkdown, ReadsAsQuoteParagraphHeadingsTasksAndBullets)
{
    // Going to a document and back checks how the parser understood the text, not just how the
    // text was put together.
    const QJsonObject doc = PageMarkdown::document(helloPageMarkdown(QStringLiteral("Ada"), Onboarding::Use::work));
    const QString back = PageMarkdown::markdown(doc.value(QStringLiteral("content")).toArray());
    EXPECT_TRUE(back.startsWith(QStringLiteral("> **Welcome to Corbelia, Ada!**"))) << back.toStdString();
    EXPECT_EQ(back.count(QStringLiteral("- [ ] ")), 6);
    EXPECT_TRUE(back.contains(QStringLiteral("## Get going in a few steps")));
    EXPECT_TRUE(back.contains(QStringLiteral("## Good to know")));
    EXPECT_TRUE(back.contains(QStringLiteral("`@`")));
}

class WelcomePage : public LibraryFixture {};

TEST_F(WelcomePage, IsMadeOnceAndAgainOnlyAfterTheOldOneIsTrashed)
{
    const std::optional<Node> first = makeHelloPage(*library, QStringLiteral("Ada"), Onboarding::Use::work,
                                                    QPointF(40, -20));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, NodeKind::page);
    EXPECT_EQ(first->title, QStringLiteral("Hello"));
    ASSERT_TRUE(first->icon);
    EXPECT_EQ(*first->icon, QStringLiteral("👋"));
    EXPECT_FALSE(first->parentID);
    EXPECT_EQ(QPointF(first->x, first->y), QPointF(40, -20)) << "a free camera spot is kept";
    EXPECT_EQ(LibrarySettings::setting(*library, QStringLiteral("onboarding.helloPage")), first->id);
    const std::optional<QString> doc = library->pageDoc(first->id);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(PageMarkdown::markdown(*doc).contains(QStringLiteral("Welcome to Corbelia, Ada")));

    // Counted once the first page exists, so an equal count below shows that the second call added
    // no node, even with another name and no use.
    const qsizetype count = library->nodes().size();
    const std::optional<Node> again = makeHelloPage(*library, QStringLiteral("Bea"), std::nullopt, std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, first->id);
    EXPECT_EQ(library->nodes().size(), count);

    library->moveToTrash({first->id}, false);
    // With the old page in the trash, the same arguments that just returned it now make a new
    // page, and the setting moves on to the new id.
    const std::optional<Node> fresh = makeHelloPage(*library, QStringLiteral("Bea"), std::nullopt, std::nullopt);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->id, first->id);
    EXPECT_EQ(LibrarySettings::setting(*library, QStringLiteral("onboarding.helloPage")), fresh->id);
    // Trashing keeps the node: it is still found by its id, with deletedAt set, and making the new
    // page has not restored it.
    EXPECT_TRUE(library->node(first->id)->deletedAt);
}

TEST_F(WelcomePage, FillsInAnEmptyHelloRatherThanMakingASecond)
{
    // What a make whose save failed leaves: the page and its icon, no text
    // and no setting.
    const std::optional<Node> left =
        library->newNode(NodeKind::page, QStringLiteral("Hello"), std::nullopt, QPointF(), std::nullopt, false);
    ASSERT_TRUE(left);
    library->setIcon(left->id, QStringLiteral("👋"));
    const qsizetype count = library->nodes().size();

    // No setting names the leftover page, so it has to be recognised from the library itself. The
    // id and the unchanged count together show it was reused.
    const std::optional<Node> page = makeHelloPage(*library, QStringLiteral("Ada"), std::nullopt, std::nullopt);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->id, left->id);
    EXPECT_EQ(library->nodes().size(), count);
    EXPECT_EQ(LibrarySettings::setting(*library, QStringLiteral("onboarding.helloPage")), left->id);
}

// The first folder brought in lies at the origin, where the camera of a new
// library looks: the page goes beside it rather than over it, to the
// nearest free spot of the canvas's rings.
TEST_F(WelcomePage, GoesBesideTheFolderBroughtInRatherThanOverIt)
{
    const std::optional<Node> folder =
        library->newNode(NodeKind::folder, QStringLiteral("Documents"), std::nullopt, QPointF(0, 0), std::nullopt, false);
    ASSERT_TRUE(folder);
    const std::optional<Node> page = makeHelloPage(*library, QStringLiteral("Ada"), std::nullopt, QPointF(0, 0));
    ASSERT_TRUE(page);
    // A node's x and y are its centre, so half the size comes off each to reach the top left
    // corner: a card 200 wide at x = 0 would span -100 to 100. knownSize has to hold a value for
    // both kinds used here.
    const auto frame = [](const Node& n) {
        const QSizeF size = *CardGeometry::knownSize(n);
        return QRectF(n.x - size.width() / 2, n.y - size.height() / 2, size.width(), size.height());
    };
    // Rectangles that merely share an edge do not intersect for QRectF, so it takes the exact
    // position below to pin the gap.
    EXPECT_FALSE(frame(*page).intersects(frame(*folder)));
    // The left neighbour in the first ring: one page width and a gap away.
    EXPECT_EQ(QPointF(page->x, page->y), QPointF(-224, 0));
}

TEST_F(WelcomePage, SettingsReadBackWhatWasWritten)
{
    const QString key = QStringLiteral("profile.name");
    EXPECT_FALSE(LibrarySettings::setting(*library, key));
    LibrarySettings::setSetting(*library, key, QStringLiteral("Ada"));
    EXPECT_EQ(LibrarySettings::setting(*library, key), QStringLiteral("Ada"));
    LibrarySettings::setSetting(*library, key, QStringLiteral("Bea"));
    EXPECT_EQ(LibrarySettings::setting(*library, key), QStringLiteral("Bea"));
    // Writing no value clears the key, and it then reads as unset, just as before the first write.
    LibrarySettings::setSetting(*library, key, std::nullopt);
    EXPECT_FALSE(LibrarySettings::setting(*library, key));

    // Constructed but not opened: a write has to pass without harm, and reading the key back gives
    // no value.
    Library closed(root + QStringLiteral("-unopened"));
    LibrarySettings::setSetting(closed, key, QStringLiteral("x"));
    EXPECT_FALSE(LibrarySettings::setting(closed, key));
}

} // namespace corbelia::test
