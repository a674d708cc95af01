#include "support/TestSupport.h"
#include "library/VouchedPlaces.h"

#include "chrome/CanvasPanes.h"
#include "panes/Panes.h"
#include "platform/PreviewKind.h"
#include "viewers/FileEdit.h"
#include "viewers/FindBarTop.h"
#include "viewers/Viewer.h"
#include "viewers/screen/ViewerRoutes.h"
#include "viewers/screen/ViewerScreen.h"
#include "viewers/ViewerStandIns.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// The path points to a folder that need not exist; it is vouched for so that the item counts as
// present here. Without a size, byteSize stays empty, which the edit limits treat differently from
// a large file.
Node fileNode(const QString& id, const QString& title, std::optional<qint64> size = std::nullopt)
{
    Node node;
    node.id = id;
    node.title = title;
    node.path = QStringLiteral("/nowhere/") + title;
    VouchedPlaces::vouch({*node.path}); // linked on this computer
    node.byteSize = size;
    return node;
}

} // namespace

TEST(ViewerModel, ReopeningTheSameSpotCountsTwiceAndNotifiesNothing)
{
    Viewer& viewer = Viewer::shared();
    viewer.close();
    const Node a = fileNode(QStringLiteral("a-same"), QStringLiteral("a.pdf"));
    viewer.open(a, 3, std::nullopt, std::nullopt, false, true);
    // The spies are made after the first opening, so its own signals are not counted.
    QSignalSpy node(&viewer, &Viewer::nodeChanged), page(&viewer, &Viewer::pageChanged);
    const int before = viewer.asks(a.id);
    viewer.open(a, 3, std::nullopt, std::nullopt, false, true);
    EXPECT_EQ(node.count(), 0);
    EXPECT_EQ(page.count(), 0);
    EXPECT_FALSE(viewer.replacing());
    // Both counts fall on one id here. The next test shows them apart: one for the item that was
    // open and one for the item opened at a page.
    EXPECT_EQ(viewer.asks(a.id), before + 2);
    viewer.close();
}

TEST(ViewerModel, OpeningAnotherItemAtAPageCountsForBoth)
{
    Viewer& viewer = Viewer::shared();
    viewer.close();
    const Node a = fileNode(QStringLiteral("a-other"), QStringLiteral("a.pdf"));
    const Node b = fileNode(QStringLiteral("b-other"), QStringLiteral("b.pdf"));
    viewer.open(a, std::nullopt, std::nullopt, std::nullopt, false, true);
    // Counts are compared with values read beforehand, because opening a has its own effect on
    // them and only the change made by opening b matters.
    const int aBefore = viewer.asks(a.id), bBefore = viewer.asks(b.id);
    viewer.open(b, 2, std::nullopt, std::nullopt, false, true);
    EXPECT_TRUE(viewer.replacing());
    EXPECT_EQ(viewer.asks(a.id), aBefore + 1);
    EXPECT_EQ(viewer.asks(b.id), bBefore + 1);
    viewer.close();
}

TEST(ViewerModel, FindPhrasesAreTrimmedAndCut)
{
    // Outer spaces and line breaks go, a phrase of nothing else becomes no phrase at all, and a
    // long one is cut to its first 200 characters.
    const struct {
        std::optional<QString> given;
        std::optional<QString> stored;
    } cases[] = {
        {QStringLiteral("  lazy dog \n"), QStringLiteral("lazy dog")},
        {QStringLiteral(" \n\t "), std::nullopt},
        {std::nullopt, std::nullopt},
        {QString(250, QLatin1Char('x')), QString(200, QLatin1Char('x'))},
    };
    for (const auto& c : cases) EXPECT_EQ(Viewer::normalisedFind(c.given), c.stored);

    Viewer& viewer = Viewer::shared();
    viewer.close();
    const Node a = fileNode(QStringLiteral("a-blank"), QStringLiteral("a.pdf"));
    const int before = viewer.asks(a.id);
    // A blank phrase behaves as if none was given: with no page, no phrase and nothing open
    // before, the opening adds no ask.
    viewer.open(a, std::nullopt, QStringLiteral("   \n"), std::nullopt, false, true);
    EXPECT_EQ(viewer.find(), std::nullopt);
    EXPECT_EQ(viewer.asks(a.id), before);
    viewer.close();
}

TEST(ViewerModel, APaneShowingTheItemGivesItsPageAndCloses)
{
    Viewer& viewer = Viewer::shared();
    viewer.close();
    const Node a = fileNode(QStringLiteral("a-pane"), QStringLiteral("a.pdf"));
    // The viewer reaches the panes as the running window registers them.
    const ScopedProvider<CanvasPanes> restore(nullptr);
    Panes::registerWithCanvas();
    Panes::shared().open(a.id, NodeKind::file, std::nullopt);
    // The guard holds a pointer to this object, so it must be declared first: locals are destroyed
    // in reverse order, and the guard goes before what it points to.
    test::StandInReading reading;
    reading.pages = [](const QString& id) -> std::optional<int> {
        return id == QLatin1String("a-pane") ? std::optional<int>(1) : std::nullopt;
    };
    const ScopedProvider<ReadingRecord> guard(&reading);
    viewer.open(a, std::nullopt, std::nullopt, std::nullopt, false, true);
    // The opening names no page, so the page comes from the reading record: its 1 arrives here as
    // 0. A page taken over in this way is not ringed.
    EXPECT_EQ(viewer.page(), 0);
    EXPECT_FALSE(viewer.ringsPage());
    for (const Panes::Pane& pane : Panes::shared().panes()) EXPECT_NE(pane.nodeID, a.id);
    viewer.close();
}

TEST(ViewerModel, JustClosedLastsOneTurnOfTheMainQueue)
{
    Viewer& viewer = Viewer::shared();
    viewer.close();
    // Lets a mark left by an earlier close run out. The close that follows finds nothing open and
    // so must not set a new one.
    QCoreApplication::processEvents();
    viewer.close();
    EXPECT_FALSE(viewer.justClosed());
    viewer.open(fileNode(QStringLiteral("a-closed"), QStringLiteral("a.pdf")), std::nullopt, std::nullopt,
                std::nullopt, false, true);
    viewer.close();
    EXPECT_TRUE(viewer.justClosed());
    EXPECT_FALSE(viewer.isOpen());
    // One pass of the event loop clears the mark; until then justClosed() stays true although the
    // viewer is no longer open.
    QCoreApplication::processEvents();
    EXPECT_FALSE(viewer.justClosed());
}

TEST(ViewerModel, DismissClosesUnlessGoingBackOpenedAnotherItem)
{
    Viewer& viewer = Viewer::shared();
    const Node a = fileNode(QStringLiteral("a-dismiss"), QStringLiteral("a.pdf"));
    const Node b = fileNode(QStringLiteral("b-dismiss"), QStringLiteral("b.pdf"));
    viewer.open(a, std::nullopt, std::nullopt, std::nullopt, false, true);
    test::StandInViewerWindow window;
    // Going back reports that it did nothing, so dismiss() has to close the viewer itself.
    window.back = [] { return false; };
    const ScopedProvider<ViewerWindow> guard(&window);
    viewer.dismiss();
    EXPECT_FALSE(viewer.isOpen());
    viewer.open(a, std::nullopt, std::nullopt, std::nullopt, false, true);
    // The guard refers to the window object, so replacing its callback is enough for the second
    // round. This time going back opens b during dismiss(), which must then leave b open and not
    // close what it has just been given.
    window.back = [&] {
        viewer.open(b, std::nullopt, std::nullopt, std::nullopt, false, true);
        return true;
    };
    viewer.dismiss();
    ASSERT_TRUE(viewer.isOpen());
    EXPECT_EQ(viewer.node()->id, b.id);
    viewer.close();
}

TEST(EditLimits, KindsAndSizeLimitsByTable)
{
    // The limits themselves still pass: 16 MiB (16777216) for docx and 2 MiB (2097152) for text
    // files, with one byte more being too large. An unknown size is never too large. The kinds are
    // the edit modes' numeric values, so reordering that enum breaks this table.
    const struct {
        const char* title;
        std::optional<qint64> size;
        int kind;
        bool tooLarge;
    } cases[] = {
        {"Letter.docx", 16777216, 1, false},
        {"Letter.docx", 16777217, 1, true},
        {"notes.md", 2097152, 0, false},
        {"notes.md", 2097153, 0, true},
        {"main.cpp", 2097153, 0, true},
        {"table.csv", 2097153, 0, true},
        {"table.tsv", 100, 0, false},
        {"notes.txt", std::nullopt, 0, false},
        {"book.xlsx", 10, 2, false},
        {"paper.pdf", 10, 2, false},
        {"photo.png", 10, 2, false},
        {"deck.pptx", 10, 2, false},
    };
    for (const auto& c : cases) {
        const Node node = fileNode(QStringLiteral("x"), QString::fromLatin1(c.title), c.size);
        EXPECT_EQ(static_cast<int>(FileEdit::editMode(node)), c.kind) << c.title;
        EXPECT_EQ(FileEdit::isTooLarge(node), c.tooLarge) << c.title << " " << c.size.value_or(-1);
    }
}

TEST(PreviewKinds, ExtensionsWinAndDeclaredTypesFillIn)
{
    // A known extension beats the declared type, so report.txt stays text though declared a PDF. A
    // leading dot starts no extension: .gitignore has none and gives no kind, while
    // global.gitignore ends in one that means text. README is known by its whole name. A declared
    // type is read without its parameters, as the charset row shows.
    const struct {
        const char* name;
        std::optional<const char*> declared;
        int kind;
    } cases[] = {
        {"paper.PDF", std::nullopt, PreviewKind::pdf},
        {"report.txt", "application/pdf", PreviewKind::text},
        {"drawing.svg", std::nullopt, PreviewKind::picture},
        {"letter.docx", std::nullopt, PreviewKind::docx},
        {"deck.pptx", std::nullopt, PreviewKind::document},
        {"table.csv", std::nullopt, PreviewKind::spreadsheet},
        {"book.xlsb", std::nullopt, PreviewKind::spreadsheet},
        {"file", "application/vnd.ms-excel.sheet.macroenabled.12", PreviewKind::spreadsheet},
        {"README", std::nullopt, PreviewKind::text},
        {".gitignore", std::nullopt, PreviewKind::none},
        {"global.gitignore", std::nullopt, PreviewKind::text},
        {"data", "application/ld+json; charset=utf-8", PreviewKind::text},
        {"clip.mov", std::nullopt, PreviewKind::video},
        {"song.flac", std::nullopt, PreviewKind::audio},
        {"old.doc", std::nullopt, PreviewKind::none},
        {"keynote.key", std::nullopt, PreviewKind::none},
    };
    for (const auto& c : cases) {
        // No declared type must stay an empty optional and not turn into an empty string.
        const std::optional<QString> declared =
            c.declared ? std::optional<QString>(QString::fromLatin1(*c.declared)) : std::nullopt;
        EXPECT_EQ(previewKind(QString::fromLatin1(c.name), declared), c.kind) << c.name;
    }
}

TEST(PreviewKinds, MimeTypesFromTheNameThenTheDeclaredType)
{
    // The last part of the path is tried first, by extension or whole name, so README is plain
    // text whatever was declared. Otherwise the declared type is cut at the first semicolon,
    // trimmed of spaces and tabs and put in lower case. It must then have the form of one type and
    // one subtype: "a/b/c" and "not a type" fail and fall back to application/octet-stream.
    const struct {
        const char* name;
        std::optional<const char*> declared;
        const char* mime;
    } cases[] = {
        {"Report.DOCX", "text/plain", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"notes.md", std::nullopt, "text/markdown"},
        {"folder/deeper/script.py", "application/x-python", "text/plain"}, // a code extension
        {"project/Makefile", std::nullopt, "text/plain"},
        {"README", "application/octet-stream", "text/plain"},
        {".env", std::nullopt, "text/plain"},
        {".eslintrc.json", std::nullopt, "application/json"}, // a leading dot starts no extension
        {".gitignore", std::nullopt, "application/octet-stream"},
        {"trailing.", "IMAGE/PNG; charset=x", "image/png"},
        {"blob", " \ttext/x-thing ;q=1", "text/x-thing"},
        {"blob", ";;", "application/octet-stream"},
        {"blob", "not a type", "application/octet-stream"},
        {"blob", "a/b/c", "application/octet-stream"},
        {"blob", "\ntext/plain", "application/octet-stream"}, // line breaks are not trimmed
        {"blob", std::nullopt, "application/octet-stream"},
        {"dir/sub/", std::nullopt, "application/octet-stream"},
    };
    for (const auto& c : cases) {
        const std::optional<QString> declared =
            c.declared ? std::optional<QString>(QString::fromLatin1(*c.declared)) : std::nullopt;
        EXPECT_EQ(previewMimeType(QString::fromLatin1(c.name), declared), QString::fromLatin1(c.mime))
            << c.name << " / " << c.declared.value_or("none");
    }
}

TEST(ViewerRoutes, ContentByKindAndState)
{
    using Route = ViewerRoute;
    // Earlier states win over later ones: having no path beats missing, and missing beats the kind
    // of file. Editing sends a docx to the editor and Markdown to the text view. The route is
    // chosen apart from the preview kind: old.doc has kind none yet gets a route that shows it,
    // and book.xlsb has the spreadsheet kind yet gets no preview.
    const struct {
        const char* title;
        bool hasURL, missing, editing, findPending;
        Route route;
    } cases[] = {
        {"a.pdf", false, true, false, false, Route::notOnThisComputer},
        {"a.pdf", true, true, false, false, Route::missing},
        {"deck.pptx", true, true, false, false, Route::missing},
        {"a.pdf", true, false, false, false, Route::pdf},
        {"deck.ppt", true, false, false, false, Route::slides},
        {"deck.key", true, false, false, false, Route::slides},
        {"deck.pptx", true, false, false, true, Route::document},
        {"numbers.numbers", true, false, false, false, Route::quickLook},
        {"story.pages", true, false, false, false, Route::quickLook},
        {"old.doc", true, false, false, false, Route::quickLookDocument},
        {"old.xls", true, false, false, false, Route::quickLookDocument},
        {"book.xlsb", true, false, false, false, Route::noPreview},
        {"book.ods", true, false, false, false, Route::noPreview},
        {"book.xlsx", true, false, false, false, Route::spreadsheet},
        {"archive.zip", true, false, false, false, Route::noPreview},
        {"letter.docx", true, false, true, false, Route::editor},
        {"notes.md", true, false, true, false, Route::text},
        {"SCAN.PDF", true, false, false, false, Route::pdf},
    };
    for (const auto& c : cases) {
        Node node = fileNode(QStringLiteral("x"), QString::fromLatin1(c.title));
        // The path is only handed over, and whether the file is missing is a flag of its own, so
        // no row needs a file on disk.
        const std::optional<QString> url =
            c.hasURL ? std::optional<QString>(QStringLiteral("/files/") + node.title) : std::nullopt;
        EXPECT_EQ(ViewerRoutes::route(node, url, c.missing, c.editing, c.findPending), c.route) << c.title;
    }

    // Documents show paged while there is room, reflowed when the screen is
    // narrow or a phrase is to be found in them.
    const struct {
        const char* title;
        bool narrow, findPending;
        Route route;
    } documents[] = {
        {"letter.docx", false, false, Route::quickLookDocument},
        {"letter.docx", true, false, Route::document},
        {"letter.docx", false, true, Route::document},
        {"memo.rtf", false, false, Route::quickLookDocument},
        {"memo.odt", true, false, Route::document},
        {"deck.odp", false, true, Route::document},
    };
    for (const auto& c : documents) {
        const Node node = fileNode(QStringLiteral("x"), QString::fromLatin1(c.title));
        EXPECT_EQ(ViewerRoutes::route(node, QStringLiteral("/files/") + node.title, false, false, c.findPending,
                                      c.narrow),
                  c.route)
            << c.title << (c.narrow ? " narrow" : " wide");
    }

    // The choice turns only outside the band and stands while a divider is dragged.
    const struct {
        double width;
        std::optional<bool> last;
        bool resizing, narrow;
    } widths[] = {
        {725, std::nullopt, false, true}, {727, std::nullopt, false, false}, {740, true, false, true},
        {740, false, false, false},       {758, true, false, true},          {760, true, false, false},
        {700, false, true, false},        {700, std::nullopt, true, true},
    };
    for (const auto& c : widths)
        EXPECT_EQ(ViewerRoutes::documentNarrow(c.width, c.last, c.resizing), c.narrow)
            << c.width << " after " << (c.last ? (*c.last ? "narrow" : "wide") : "none");
}

// Under a floating header the screen keeps the room above content that does
// not lay itself out around the header, filled with that content's ground.
TEST(ViewerRoutes, TheRoomAboveContentTakesItsGround)
{
    using Route = ViewerRoute;
    // Differs from white on purpose of the table: a route that takes the given ground can be told
    // from one that is white whatever the ground.
    const QColor ground(250, 250, 250);
    const QColor white(Qt::white);
    const struct {
        Route route;
        std::optional<QColor> room;
    } cases[] = {
        {Route::pdf, std::nullopt},          {Route::document, std::nullopt},
        {Route::picture, std::nullopt},      {Route::slides, std::nullopt},
        {Route::quickLookDocument, std::nullopt},
        {Route::spreadsheet, ground},        {Route::text, ground},
        {Route::editor, ground},             {Route::cloud, ground},
        {Route::notOnThisComputer, ground},  {Route::missing, white},
        {Route::noPreview, white},           {Route::quickLook, white},
        {Route::media, QColor(244, 244, 247)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewerRoutes::topRoomGround(c.route, ground), c.room) << int(c.route);
}

TEST(ViewerScreenNumbers, NarrowInsetsAndRevealKeys)
{
    // The last narrow width is 902 when the second argument is false and lies below 572 when it is
    // true.
    EXPECT_TRUE(ViewerScreen::narrow(901, false));
    EXPECT_TRUE(ViewerScreen::narrow(902, false));
    EXPECT_FALSE(ViewerScreen::narrow(903, false));
    EXPECT_TRUE(ViewerScreen::narrow(571, true));
    EXPECT_FALSE(ViewerScreen::narrow(572, true));
    // The inset is 19.8 less than the header's 70.4, but stays at 0 without a header and does not
    // go negative. The find bar sits 4.4 above the header's height, and at 13.2 when there is
    // none.
    EXPECT_EQ(ViewerScreen::pdfInsetTop(0), 0);
    EXPECT_NEAR(ViewerScreen::pdfInsetTop(70.4), 50.6, 1e-9);
    EXPECT_EQ(findBarTop(0), 13.2);
    EXPECT_EQ(findBarTop(70.4), 66);
    // Without a phrase the key is empty whatever the number. With one, the number is part of the
    // key, so the same phrase at another number gives a different key.
    EXPECT_EQ(ViewerScreen::revealKey(std::nullopt, 4), QString());
    EXPECT_EQ(ViewerScreen::revealKey(QStringLiteral("fox"), 0), QStringLiteral("fox#0"));
    EXPECT_EQ(ViewerScreen::revealKey(QStringLiteral("fox"), 3), QStringLiteral("fox#3"));
}

TEST(Downloads, NamesAreBareFileNamesWithTheFilesExtension)
{
    // Slashes and colons become dashes and leading dots go, so "../../etc/passwd" turns into
    // "-..-etc-passwd" and cannot name another folder. A title with nothing left takes the file's
    // own name. The file's extension is added as the file spells it, unless the title already ends
    // in it in either case.
    const struct {
        const char* title;
        const char* file;
        const char* name;
    } cases[] = {
        {"Q3/Q4: plan", "/lib/x.pdf", "Q3-Q4- plan.pdf"},
        {"Report.PDF", "/lib/x.pdf", "Report.PDF"},
        {"..notes", "/lib/x.md", "notes.md"},
        {"   ", "/lib/x.pdf", "x.pdf"},
        {"...", "/lib/x.pdf", "x.pdf"},
        {"a/b:c", "/lib/scan.PDF", "a-b-c.PDF"},
        {"report.pdf", "/lib/scan.PDF", "report.pdf"},
        {"../../etc/passwd", "/lib/x.txt", "-..-etc-passwd.txt"},
        {"Notes", "/lib/Notes", "Notes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewerScreen::downloadName(QString::fromUtf8(c.title), QString::fromUtf8(c.file)),
                  QString::fromUtf8(c.name))
            << c.title;
}

TEST(Downloads, TargetsNeverReplaceAFile)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    EXPECT_EQ(ViewerScreen::downloadTarget(folder.path(), QStringLiteral("Report.pdf")),
              dir.filePath(QStringLiteral("Report.pdf")));
    // The name just returned is written before asking again, since the answer depends on what the
    // folder holds. The number goes before the extension and rises until a name is free; a name
    // without an extension gets it at the end.
    test::writeFile(dir.filePath(QStringLiteral("Report.pdf")), "1");
    EXPECT_EQ(ViewerScreen::downloadTarget(folder.path(), QStringLiteral("Report.pdf")),
              dir.filePath(QStringLiteral("Report (1).pdf")));
    test::writeFile(dir.filePath(QStringLiteral("Report (1).pdf")), "2");
    EXPECT_EQ(ViewerScreen::downloadTarget(folder.path(), QStringLiteral("Report.pdf")),
              dir.filePath(QStringLiteral("Report (2).pdf")));
    test::writeFile(dir.filePath(QStringLiteral("Notes")), "3");
    EXPECT_EQ(ViewerScreen::downloadTarget(folder.path(), QStringLiteral("Notes")),
              dir.filePath(QStringLiteral("Notes (1)")));
}
