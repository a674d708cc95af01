/*
 * Checks the text and pictures the coworker is given about where the person is and what is on
 * screen. Most tests put items into the test library, describe the screen with a ScreenFocus or a
 * Request, and compare what CoworkerPrompt::focusText or CoworkerPrompt::context builds from them.
 * focusText gives the block for one item, and context the whole block with the space around it.
 * The last test calls the file readers behind them directly. The expected sentences are written
 * out in full, so a change of wording has to be made here as well.
 */
#include "coworker/engine/CoworkerPrompt+Context.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "support/MiniPDF.h"
#include "support/ReaderSuspects.h"
#include "support/TestSupport.h"
#include "coworker/engine/CoworkerPrompt+Pictures.h"
#include "../TroubledPages.h"
#include "viewers/TextLibrary.h"
#include "viewers/pdf/PDFDocument.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <poppler-qt6.h>

using namespace corbelia;

namespace {

// CoworkerPrompt's functions take no library argument, so the tests call this first, even where
// they drop the result.
Library& promptLibrary()
{
    return test::textLibrary();
}

// A failure is recorded and an empty Node returned, because gtest's ASSERT macros cannot be used
// in a function that returns a value.
Node make(NodeKind kind, const QString& title, const std::optional<QString>& parent = std::nullopt)
{
    const std::optional<Node> node = promptLibrary().newNode(kind, title, parent, QPointF(0, 0));
    EXPECT_TRUE(node) << title.toStdString();
    return node.value_or(Node());
}

// A PDF whose pages each read the word, "page" and their number.
QByteArray pdfOf(int pages, const QString& word)
{
    test::MiniPDF made;
    for (int i = 1; i <= pages; ++i) made.pages.push_back({612, 792, 0, {word + QStringLiteral(" page %1").arg(i)}});
    return made.bytes();
}

// The document a viewer holds open for those bytes.
std::shared_ptr<PDFDocument> openedPDF(const QByteArray& bytes)
{
    auto shown = std::make_shared<PDFDocument>();
    // Loaded from bytes and not from a path, so a test can show a document whose words differ from
    // those in the file.
    shown->document = Poppler::Document::loadFromData(bytes);
    return shown;
}

// The first line that begins with start, or an empty string if there is none, so a missing line
// fails the comparison and does not stop the test.
QString lineStarting(const QString& text, const QString& start)
{
    for (const QString& line : text.split(u'\n'))
        if (line.startsWith(start)) return line;
    return QString();
}

} // namespace

TEST(CoworkerPromptCut, AtALineEndInTheLastQuarterWithANote)
{
    // A text of exactly the limit is kept as it is; one character more brings the note.
    const QString exact = QStringLiteral("x").repeated(8000);
    EXPECT_EQ(CoworkerPrompt::cut(exact, 8000), exact);
    EXPECT_EQ(CoworkerPrompt::cut(exact + u'y', 8000), exact + QStringLiteral("\n(… 1 more characters)"));

    // A line feed at 6,500 lies past three quarters of the limit: the cut is there.
    const QString late = QStringLiteral("a").repeated(6500) + u'\n' + QStringLiteral("b").repeated(3000);
    // The text has 9,501 characters and is cut before the line feed, so 3,001 are left with the
    // line feed among them. Reading on from offset 6500 therefore loses nothing.
    EXPECT_EQ(CoworkerPrompt::cut(late, 8000, 0, CoworkerPrompt::offsetHint),
              QStringLiteral("a").repeated(6500) +
                  QStringLiteral("\n(… 3001 more characters: read it with offset 6500 for the rest)"));
    // At 5,000 it is too early: the cut falls at 8,000 characters.
    const QString early = QStringLiteral("a").repeated(5000) + u'\n' + QStringLiteral("b").repeated(4999);
    // The third argument adds characters that the text itself does not hold. The text has 10,000,
    // so 2,000 are left after the cut, and with the 120 the note says 2120.
    const QString cut = CoworkerPrompt::cut(early, 8000, 120);
    EXPECT_TRUE(cut.startsWith(early.left(8000) + QStringLiteral("\n(… 2120 more characters)"))) << cut.right(40).toStdString();

    // Characters are what the person sees: an emoji with its modifier is one.
    const QString faces = QStringLiteral("👍🏽").repeated(5);
    // Each of these emoji takes four code units, so the five are twenty units but count as five
    // characters.
    EXPECT_EQ(CoworkerPrompt::characterCount(faces), 5);
    EXPECT_EQ(CoworkerPrompt::cut(faces, 4), QStringLiteral("👍🏽").repeated(4) + QStringLiteral("\n(… 1 more characters)"));
}

TEST(CoworkerPromptContext, TheBlockSaysWhereThePersonIsAndWhatTheSpaceHolds)
{
    // Pins the default locale, which then stays set for the process, so that the names in the date
    // line cannot follow the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    promptLibrary();
    const Node school = make(NodeKind::folder, QStringLiteral("School"));
    const Node econ = make(NodeKind::folder, QStringLiteral("Econ"), school.id);
    make(NodeKind::folder, QStringLiteral("Past papers"), econ.id);
    const Node plan = make(NodeKind::page, QStringLiteral("Plan"), school.id);
    make(NodeKind::page, QStringLiteral("Reading list"), school.id);
    // With the folder "Past papers" this makes 45 children in Econ, five more than the list shows.
    for (int i = 0; i < 44; ++i) make(NodeKind::page, QStringLiteral("Note %1").arg(i), econ.id);

    CoworkerPrompt::Request request;
    request.folder = econ.id;
    // The second ID belongs to no item. It is dropped without a word, and the heading below counts
    // one item, not two.
    request.pointed = {plan.id, QStringLiteral("gone")};
    request.openPages = {};
    request.caret = plan;
    request.memory = QStringLiteral("Your memory of them: nothing yet (memory_save keeps what's worth knowing next time).");
    // A fixed time in a named zone; the context line must show that zone's own clock time and its
    // name.
    request.now = QDateTime(QDate(2026, 3, 4), QTime(9, 5), QTimeZone("Asia/Dubai"));
    const QString text = CoworkerPrompt::context(request).text;

    EXPECT_TRUE(text.startsWith(QStringLiteral("<context>\nNow: Wednesday 4 March 2026 at 09:05 (Asia/Dubai)\n")))
        << text.left(120).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\nYour memory of them: nothing yet (memory_save keeps what's worth knowing next "
                                             "time).\n</context>")));
    EXPECT_EQ(lineStarting(text, QStringLiteral("On screen: ")),
              QStringLiteral("On screen: [folder] \"Econ\" (id: ") + econ.id + QStringLiteral(") inside folder \"School\" (id: ") +
                  school.id + QStringLiteral(") — its canvas"));
    EXPECT_TRUE(text.contains(QStringLiteral("Pointed at (on screen, selected, or named with @) (1):\n  - [page] \"Plan\" (id: ") +
                              plan.id + u')'));
    EXPECT_TRUE(text.contains(QStringLiteral("The person opened you from an empty line in page \"Plan\": write there with "
                                             "write_page mode at_caret.")));
    EXPECT_EQ(lineStarting(text, QStringLiteral("New items go in: ")),
              QStringLiteral("New items go in: folder \"Econ\" (id: ") + econ.id + QStringLiteral(") unless they say otherwise."));
    // 45 children: 40 listed, then how many more and where to read them.
    EXPECT_TRUE(text.contains(QStringLiteral("In \"Econ\" (45):\n  - ")));
    // Offsets count from zero, so offset 40 starts at the first child that was not listed.
    EXPECT_TRUE(text.contains(QStringLiteral("\n  - … and 5 more (list it with offset 40 for the rest)\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("Pages open in an editor")));
    // The map leaves subfolders out of its counts: School shows 2 items although Econ is in it
    // too, and Econ shows 44 while the list above says 45. Do not bring the two numbers into line
    // without meaning to change one of them.
    EXPECT_TRUE(text.contains(QStringLiteral("Space map (folders, with how many items each holds):\n- School (id: ") + school.id +
                              QStringLiteral(") · 2 items\n  - Econ (id: ") + econ.id +
                              QStringLiteral(") · 44 items\n    - Past papers (id: ")));

    // At the top level with nothing pointed at, and a page shown full-window.
    CoworkerPrompt::Request home;
    home.item = plan;
    // The values are the item, the page on screen, the page count, the selected words, a flag and
    // the open document. Here only the page number is known, which is enough for "at page 3".
    home.focus = ScreenFocus{plan.id, 3, std::nullopt, std::nullopt, true, {}};
    const QString top = CoworkerPrompt::context(home).text;
    EXPECT_EQ(lineStarting(top, QStringLiteral("On screen: ")),
              QStringLiteral("On screen: [page] \"Plan\" (id: ") + plan.id + QStringLiteral(") inside folder \"School\" (id: ") +
                  school.id + QStringLiteral(") — at page 3"));
    EXPECT_TRUE(top.contains(QStringLiteral("\nPointed at: nothing. The request may be about anything in the space; find what it means.\n")));
    // The request names no open pages itself; it sets only the item and the focus, and Plan is
    // still listed.
    EXPECT_TRUE(top.contains(QStringLiteral("\nPages open in an editor right now: \"Plan\"\n")));
    // Plan lies in School, but request.folder is not set, and it is the folder that decides where
    // new items go.
    EXPECT_TRUE(top.contains(QStringLiteral("\nNew items go in: the top level unless they say otherwise.\n")));
    EXPECT_TRUE(top.contains(QStringLiteral("The page \"Plan\" is empty.")));
}

TEST(CoworkerPromptContext, AnUnchangedPageIsGivenOncePerConversation)
{
    promptLibrary();
    const Node page = make(NodeKind::page, QStringLiteral("Budget"));
    // The picture in the stored page must appear in the text as a numbered mark, so that its place
    // among the words is kept.
    ASSERT_TRUE(promptLibrary().savePage(
        page.id, QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Rent 900"}]},)"
                                R"({"type":"image","attrs":{"src":"x.png"}}]})")));
    // The spaces around the selected word are there to be trimmed: the block shows "Rent" alone.
    const ScreenFocus focus{page.id, std::nullopt, std::nullopt, QStringLiteral("  Rent  "), true, {}};
    const std::optional<CoworkerPrompt::Built> first = CoworkerPrompt::focusText(focus, {}, false);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->text.startsWith(QStringLiteral("The page \"Budget\" as it is now:\n<on-screen>\nRent 900\n\n[picture 1]\n</on-screen>")))
        << first->text.toStdString();
    EXPECT_TRUE(first->text.endsWith(QStringLiteral("The words they selected:\n<selected>\nRent\n</selected>")));
    // first->given records what the conversation has already been told, and the caller has to pass
    // it on to the next request. The page and the selection are each replaced by a short note.
    // With an empty record, as in the first call, both are given in full.
    const std::optional<CoworkerPrompt::Built> again = CoworkerPrompt::focusText(focus, first->given, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text, QStringLiteral("The page \"Budget\" as it is now: Unchanged since you were given it earlier in this "
                                          "conversation (read it again only if you no longer have it).\nThe words they "
                                          "selected: Unchanged since you were given it earlier in this conversation."));
    // A folder gives no block of its own; without words or a selection, nothing.
    const Node folder = make(NodeKind::folder, QStringLiteral("Box"));
    EXPECT_EQ(CoworkerPrompt::focusText(ScreenFocus{folder.id, std::nullopt, std::nullopt, std::nullopt, true, {}}, {}, false),
              std::nullopt);
}

// A page that opens read-only because its stored text does not read (or is
// too large to open) is said to be so, in the tool server's words, instead of
// passing for an empty page the model might fill; an empty page stays empty.
TEST(CoworkerPromptContext, APageWhoseStoredTextDoesNotReadIsNotGivenAsEmpty)
{
    promptLibrary();
    std::vector<test::TroubledPage> cases = test::troubledPages(QStringLiteral("Ledger"));
    // The empty reason marks the one case that reads well; below, it selects the sentence for an
    // empty page.
    cases.push_back({"empty", QStringLiteral(R"({"type":"doc","content":[]})"), QString()});
    const Node page = make(NodeKind::page, QStringLiteral("Ledger"));
    const ScreenFocus focus{page.id, std::nullopt, std::nullopt, std::nullopt, true, {}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(promptLibrary().db());
        // Writes the text straight into the table, so it is stored exactly as given. One page
        // serves all the cases, because each write replaces the text of the one before. The
        // conflict branch changes doc alone, so updated_at does not tell the cases apart.
        promptLibrary().db()->run(QStringLiteral("INSERT INTO pages (node_id, doc, updated_at) VALUES (?, ?, 1) "
                                                 "ON CONFLICT(node_id) DO UPDATE SET doc = excluded.doc"),
                                  {page.id, c.stored});
        const QString expected = c.why.isEmpty() ? QStringLiteral("The page \"Ledger\" is empty.")
                                                  : c.why + QStringLiteral(", so its words can't be shown. What it "
                                                                            "holds is kept as it was.");
        // A summary request takes more text in other cases, but an unreadable page must give the
        // same sentence either way.
        for (const bool summary : {false, true}) {
            const std::optional<CoworkerPrompt::Built> built = CoworkerPrompt::focusText(focus, {}, summary);
            ASSERT_TRUE(built);
            EXPECT_EQ(built->text, expected) << (summary ? "summary" : "request");
        }
    }
}

TEST(CoworkerPromptContext, APDFTheIndexHasNotReadIsReadFromTheDocumentOnScreenElseFromItsFile)
{
    promptLibrary();
    // The file says "Filed" and the open document "Shown", so the words in the result tell which
    // of the two was read.
    const Node file = test::addTextFile(QStringLiteral("Paper.pdf"), pdfOf(4, QStringLiteral("Filed")));
    // The viewer shows page 2 of a document it read (here with other words
    // than the file now holds, as after the file changed on disk).
    std::shared_ptr<PDFDocument> shown = openedPDF(pdfOf(4, QStringLiteral("Shown")));
    ASSERT_TRUE(shown->document);
    // The focus does not keep the document alive: once shown is reset, the same focus leads to the
    // file. This makes the order of the cases matter, as the reset cannot be undone for a later
    // one.
    const ScreenFocus focus{file.id, 2, 4, std::nullopt, true, shown};
    const struct {
        const char* name;
        bool keepShown;
        QString words;
    } cases[] = {{"the document on screen", true, QStringLiteral("Shown")},
                 {"the file, once the viewer let its document go", false, QStringLiteral("Filed")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.keepShown) shown.reset();
        const std::optional<CoworkerPrompt::Built> built = CoworkerPrompt::focusText(focus, {}, false);
        ASSERT_TRUE(built);
        // Page 2 is given with one neighbour on each side, pages 1 to 3. The heading says "from
        // the file" for the open document as well.
        EXPECT_TRUE(built->text.startsWith(QStringLiteral("On screen now, pages 1–3 of 4 of \"Paper.pdf\" (from the file; "
                                                          "[page N] marks each):\n<on-screen>\n[page 1]\n") +
                                           c.words + QStringLiteral(" page 1\n\n[page 2]\n") + c.words))
            << built->text.toStdString();
        EXPECT_FALSE(built->text.contains(c.words + QStringLiteral(" page 4")));
    }
}

// A request that asks for a summary of a long PDF the index has not read
// takes its first 40 pages whole; any other request only the pages around
// the one on screen.
TEST(CoworkerPromptContext, ASummaryOfAnUnreadPDFTakesItsFirstFortyPages)
{
    promptLibrary();
    const Node file = test::addTextFile(QStringLiteral("Long.pdf"), pdfOf(45, QStringLiteral("Filed")));
    const std::shared_ptr<PDFDocument> shown = openedPDF(pdfOf(45, QStringLiteral("Shown")));
    ASSERT_TRUE(shown->document);
    const struct {
        const char* name;
        bool summary;
        // A null document means that no viewer holds the file open, so the pages have to come from
        // the file.
        std::shared_ptr<PDFDocument> document;
        QString header;
        QString words;
        int first, last;
    } cases[] = {
        {"a summary, from the file", true, nullptr,
         QStringLiteral("All of \"Long.pdf\" that fits, 45 pages (from the file; [page N] marks each; on screen at page 3):"),
         QStringLiteral("Filed"), 1, 40},
        {"a summary, from the document on screen", true, shown,
         QStringLiteral("All of \"Long.pdf\" that fits, 45 pages (from the file; [page N] marks each; on screen at page 3):"),
         QStringLiteral("Shown"), 1, 40},
        {"a question about the page", false, nullptr,
         QStringLiteral("On screen now, pages 2–4 of 45 of \"Long.pdf\" (from the file; [page N] marks each):"),
         QStringLiteral("Filed"), 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoworkerPrompt::Request request;
        request.item = file;
        request.pointed = {file.id};
        // Page 3 of 45 is on screen in each case. The question gets pages 2 to 4 around it; the
        // summary starts at page 1 whatever is on screen, and its heading names page 3 instead.
        request.focus = ScreenFocus{file.id, 3, 45, std::nullopt, true, c.document};
        request.summary = c.summary;
        const CoworkerPrompt::Built built = CoworkerPrompt::context(request);
        const QString& text = built.text;
        // The search covers the heading, the opening tag and the first page in one piece, so
        // nothing can stand between them. The closing line feed keeps "page 1" from matching "page
        // 10".
        const qsizetype at = text.indexOf(c.header + QStringLiteral("\n<on-screen>\n[page ") + QString::number(c.first) +
                                          QStringLiteral("]\n") + c.words + QStringLiteral(" page ") +
                                          QString::number(c.first) + u'\n');
        ASSERT_GE(at, 0) << text.right(1500).toStdString();
        // Cut off at the end of the block, so that words elsewhere in the context cannot count as
        // pages. The check above must come first, since at would be -1 if the heading was not
        // found.
        const QString body = text.mid(at, text.indexOf(QStringLiteral("</on-screen>"), at) - at);
        // Every page of the range, and none outside it.
        for (int page = 1; page <= 45; ++page) {
            // For a summary, pages 41 to 45 must be missing, which shows that the limit of forty
            // is kept.
            const bool inRange = page >= c.first && page <= c.last;
            EXPECT_EQ(body.contains(QStringLiteral("[page %1]\n").arg(page) + c.words + QStringLiteral(" page %1\n").arg(page)),
                      inRange)
                << "page " << page;
        }
        // The picture of the page on screen goes along either way.
        ASSERT_EQ(built.shots.size(), 1);
        EXPECT_EQ(built.shots.first().page, 3);
    }
}

// The pictures and page words the coworker takes on its own are read under a
// mark on the file; a file that ended the process while it was read is
// taken for one that does not open.
TEST(CoworkerPromptPictures, AFileThatEndedTheProcessIsNeitherDrawnNorReadAgain)
{
    test::ReadingCache cache;
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("Scan.pdf"));
    const QString picture = folder.filePath(QStringLiteral("Board.png"));
    ASSERT_TRUE(test::writeFile(pdf, pdfOf(2, QStringLiteral("Drawn"))));
    ASSERT_TRUE(test::writeFile(picture, test::pngOf(40, 30, 0x336699)));
    const CoworkerPrompt::Shot shot{picture, QStringLiteral("Board"), std::nullopt, QString()};
    // All three readers must succeed on these files first; otherwise the failures further down
    // would prove nothing about the mark.
    ASSERT_TRUE(CoworkerPrompt::pagePicture(pdf, 1, std::nullopt).first);
    ASSERT_TRUE(CoworkerPrompt::pdfText(pdf, 1, 2));
    ASSERT_TRUE(CoworkerPrompt::render(shot));
    const QString pipe = folder.filePath(QStringLiteral("pipe.pdf"));
    // Each reader is checked for setting the mark by itself, because one that read without it
    // would leave no trace if the file ended the process.
    EXPECT_TRUE(test::ReadingCache::markedWhileRead(pipe, [&] { CoworkerPrompt::pagePicture(pipe, 1, std::nullopt); }));
    EXPECT_TRUE(test::ReadingCache::markedWhileRead(pipe, [&] { CoworkerPrompt::pdfText(pipe, 1, 2); }));
    const QString pipedPicture = folder.filePath(QStringLiteral("pipe.png"));
    EXPECT_TRUE(test::ReadingCache::markedWhileRead(pipedPicture, [&] {
        CoworkerPrompt::render({pipedPicture, QStringLiteral("Pipe"), std::nullopt, QString()});
    }));

    // From here on both files count as having ended the process, though their bytes are the same
    // ones that were read without trouble above.
    cache.makeSuspect(pdf);
    cache.makeSuspect(picture);
    const auto [none, count] = CoworkerPrompt::pagePicture(pdf, 1, std::nullopt);
    EXPECT_FALSE(none);
    // The page count is 0 and not 2, so the file was not even opened to count its pages.
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(CoworkerPrompt::pdfText(pdf, 1, 2));
    EXPECT_FALSE(CoworkerPrompt::render(shot));
    // A refused file must not be marked anew: the refusal comes before any reading starts.
    EXPECT_EQ(test::ReadingCache::marksOf(pdf) + test::ReadingCache::marksOf(picture), 0);
}
