#include "PaletteFakes.h"
#include "support/DrawnText.h"
#include "support/MiniPDF.h"
#include "support/NamedChild.h"
#include "support/PaintRegions.h"
#include "support/ReaderSuspects.h"
#include "support/TestSupport.h"
#include "interface/AnimationClock.h"
#include "interface/CaretFit.h"
#include "interface/DisplayTicker.h"
#include "interface/Fonts.h"
#include "library/Library.h"
#include "palette/PaletteControls.h"
#include "palette/PaletteIcons.h"
#include "palette/PalettePreview.h"
#include "palette/PaletteResults.h"
#include "palette/PaletteSheet.h"

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QLineEdit>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <gtest/gtest.h>

using namespace corbelia;
using corbelia::test::PaintRegions;

namespace {

Node item(const char* id, NodeKind kind, const char* title, const char* parent = nullptr)
{
    Node n;
    n.id = QString::fromLatin1(id);
    n.kind = kind;
    n.title = QString::fromUtf8(title);
    if (parent) n.parentID = QString::fromLatin1(parent);
    n.updatedAt = Date::now();
    return n;
}

class PaletteViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        QHash<QString, Node> nodes;
        for (const Node& n : {item("f1", NodeKind::folder, "Finance"), item("d1", NodeKind::file, "budget.pdf", "f1"),
                              item("p1", NodeKind::page, "Budget review")})
            nodes.insert(n.id, n);
        Library::shared().setNodes(nodes);
        clock = std::make_shared<test::ManualClock>();
        palette = std::make_unique<Palette>(Library::shared(), fakes.sources(), clock);
    }
    void TearDown() override
    {
        palette.reset();
        Library::shared().setNodes({});
    }
    Node node(const char* id) { return *Library::shared().node(QString::fromLatin1(id)); }

    test::FakeSearches fakes;
    test::FakeHost host;
    ScopedProvider<PaletteHost> provided{&host};
    std::shared_ptr<test::ManualClock> clock;
    std::unique_ptr<Palette> palette;
};

// A results column 700 wide in a window of its own, on screen.
struct ShownResults {
    ShownResults(Palette& palette, int height)
        : results(palette, &window)
    {
        window.resize(700, height);
        results.resize(700, height);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
    PaletteResults results;
};

} // namespace

TEST(PaletteGeometry, SheetSitsInTheUpperMiddleWithinTheWindow)
{
    struct Case {
        QSizeF window;
        bool preview;
        QRectF sheet;
    };
    const std::vector<Case> cases = {
        {{1000, 700}, false, {126, 84, 748, 572}},
        {{1000, 900}, false, {126, 108, 748, 660}},
        {{1440, 900}, true, {192, 108, 1056, 660}},
        {{600, 900}, false, {17.6, 108, 564.8, 660}},
        {{600, 900}, true, {17.6, 108, 564.8, 660}},
    };
    for (const Case& c : cases) {
        const QRectF got = PaletteLayer::sheetFrame(c.window, c.preview);
        EXPECT_NEAR(got.x(), c.sheet.x(), 0.01);
        EXPECT_NEAR(got.y(), c.sheet.y(), 0.01);
        EXPECT_NEAR(got.width(), c.sheet.width(), 0.01);
        EXPECT_NEAR(got.height(), c.sheet.height(), 0.01);
    }
}

TEST(PaletteHighlighted, MarksEveryOccurrenceUpTo48WhenCharactersLineUp)
{
    using Marks = QList<std::pair<int, int>>;
    EXPECT_EQ(Highlighted::marks(QStringLiteral("Budget for next year's budget"), QStringLiteral("  budget ")),
              (Marks{{0, 6}, {23, 6}}));
    EXPECT_TRUE(Highlighted::marks(QStringLiteral("Budget"), QStringLiteral("   ")).isEmpty());
    EXPECT_TRUE(Highlighted::marks(QStringLiteral("Budget"), QString()).isEmpty());
    EXPECT_EQ(Highlighted::marks(QStringLiteral("aaaa"), QStringLiteral("aa")), (Marks{{0, 2}, {2, 2}}));
    EXPECT_EQ(Highlighted::marks(QString(QStringLiteral("ab ")).repeated(60), QStringLiteral("ab")).size(), 48);
    struct Case {
        double size;
        double multiple;
    };
    for (const Case& c : {Case{14, 1.5}, Case{17, 1.5}, Case{13, 1.45}, Case{12, 1.4}})
        EXPECT_DOUBLE_EQ((Highlighted{QString(), QString(), c.size, {}, {}, std::nullopt}).multiple(), c.multiple);
    EXPECT_DOUBLE_EQ((Highlighted{QString(), QString(), 12, {}, {}, 2.0}).multiple(), 2.0);
}

// A box as wide as a marked text's natural width holds the whole line: the
// row sizes titles by it, and a line cut short of it loses letters it had
// room for.
TEST(PaletteHighlighted, ABoxOfItsWidthHoldsTheWholeLine)
{
    struct Case {
        const char* text;
        const char* query;
        double size;
        int weight;
    };
    for (const Case& c : {Case{"Quarterly report.pdf", "", 14, 400}, Case{"Quarterly report.pdf", "report", 14, 400},
                          Case{"Reports", "", 13, 400}, Case{"The zephyrine harvest figures rose again", "zephyrine", 13, 400},
                          Case{"Quarterly report.pdf", "quarterly", 17, 600}, Case{"Wöchentliche Übersicht.docx", "über", 14, 400}}) {
        const Highlighted line{QString::fromUtf8(c.text), QString::fromUtf8(c.query), c.size, Qt::white, Qt::yellow,
                               std::nullopt, c.weight};
        // Drawn in the box, and drawn in a wide one then clipped to the box.
        const auto drawn = [&](double width, bool middle, double clip) {
            QImage image(900, 40, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter p(&image);
            p.setClipRect(QRectF(0, 0, 2 + clip, 40));
            line.paint(p, QRectF(2, 2, width, line.lineBox()), 1, middle);
            return image;
        };
        const double width = line.width();
        for (bool middle : {false, true})
            EXPECT_TRUE(drawn(width, middle, width) == drawn(880, middle, width)) << c.text << " / " << c.query;
    }
}

// A line too long for its box ends in an ellipsis after the characters
// that fit before it: unmarked, as the text cut there and laid out whole;
// marked, with its marks as they stood and nothing drawn past the box.
TEST(PaletteHighlighted, ALineCutAtItsEndDrawsAsItsCutTextWould)
{
    const auto drawn = [](const Highlighted& line, double width) {
        QImage image(700, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        line.paint(p, QRectF(2.4, 3.3, width, line.lineBox()));
        return image;
    };
    const auto inkRight = [](const QImage& image) {
        int right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(0, 0, 0)) right = std::max(right, x);
        return right;
    };
    struct Case {
        const char* text;
        double size;
        int weight;
        double width;
    };
    for (const Case& c : {Case{"Quarterly report budget draft Notes 48210", 14, 400, 180},
                          Case{"Quarterly report budget draft Notes 48210", 14, 400, 61},
                          Case{"Wöchentliche Übersicht der Ausgaben und Einnahmen", 13, 400, 150},
                          Case{"The zephyrine harvest figures rose again", 17, 600, 210},
                          Case{"Quarterly", 14, 400, 20}}) {
        const Highlighted line{QString::fromUtf8(c.text), QString(), c.size, Qt::white, Qt::yellow, std::nullopt,
                               c.weight};
        const QString cut = QFontMetricsF(interFont(c.size * 1.1, c.weight))
                                .elidedText(line.text, Qt::ElideRight, c.width - 8);
        ASSERT_NE(cut, line.text) << c.text;
        Highlighted whole = line;
        whole.text = cut;
        EXPECT_TRUE(drawn(line, c.width) == drawn(whole, 690)) << c.text << " at " << c.width;
    }
    // Marked: as one of its cuts laid out whole, marks and ellipsis drawn,
    // within the box. A mark the cut runs through keeps its part that shows.
    const QString text = QStringLiteral("Quarterly report budget draft Notes 48210");
    for (const char* query : {"q", "report", "rt bu", "budget draft notes"}) {
        const Highlighted line{text, QString::fromUtf8(query), 14, Qt::white, Qt::yellow, std::nullopt};
        const Highlighted plain{text, QString(), 14, Qt::white, Qt::yellow, std::nullopt};
        const QImage image = drawn(line, 200);
        image.save(test::shotPath(QStringLiteral("palette-cut-line-") + QString::fromUtf8(query).replace(u' ', u'-')));
        EXPECT_FALSE(image == drawn(plain, 200)) << query;
        EXPECT_LE(inkRight(image), 2.4 + 200) << query;
        if (QString::fromUtf8(query) == u"budget draft notes") continue;
        bool asACut = false;
        for (qsizetype kept = text.size() - 1; kept > 0 && !asACut; --kept) {
            Highlighted whole = line;
            whole.text = text.left(kept) + QChar(0x2026);
            asACut = drawn(whole, 690) == image;
        }
        EXPECT_TRUE(asACut) << query;
    }
    // One character is never cut, only clipped.
    const Highlighted one{QStringLiteral("W"), QString(), 14, Qt::white, Qt::yellow, std::nullopt};
    EXPECT_GE(inkRight(drawn(one, 6)), 3) << "a single character cut away";
}

// The preview's card is opaque white between its rounded corners at every
// scale: where a fill's edge falls inside a pixel no seam lets the glass
// through.
TEST_F(PaletteViews, ThePreviewCardHasNoSeamAtAnyScale)
{
    PalettePreview preview(node("p1"), QStringLiteral("bud"), std::nullopt, std::nullopt);
    preview.resize(420, 480);
    for (const double scale : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        QImage image((QSizeF(preview.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        preview.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int x = image.width() / 2;
        int open = 0;
        for (int y = int(std::ceil(scale)); y < image.height() - int(std::ceil(scale)); ++y)
            if (qAlpha(image.pixel(x, y)) != 255) ++open;
        EXPECT_EQ(open, 0) << "at " << scale;
    }
}

// Lines are kept shaped between paints: a line drawn after others that
// differ from it in one thing each draws as it did at first, and none of
// them draws as another did.
TEST(PaletteHighlighted, ALineDrawnAgainDrawsAsItDidFirst)
{
    struct Case {
        const char* name;
        Highlighted line;
        double width;
        int lines;
        bool middle;
    };
    const QString text = QStringLiteral("Quarterly budget review notes.pdf");
    const Highlighted base{text, QStringLiteral("budget"), 14, Qt::white, Qt::yellow, std::nullopt};
    const auto with = [&](auto change) {
        Highlighted line = base;
        change(line);
        return line;
    };
    const std::vector<Case> cases = {
        {"base", base, 400, 1, false},
        {"another query", with([](Highlighted& h) { h.query = QStringLiteral("review"); }), 400, 1, false},
        {"no query", with([](Highlighted& h) { h.query.clear(); }), 400, 1, false},
        {"another text", with([](Highlighted& h) { h.text = QStringLiteral("Quarterly budget draft notes.pdf"); }),
         400, 1, false},
        {"another size", with([](Highlighted& h) { h.size = 13; }), 400, 1, false},
        {"another weight", with([](Highlighted& h) { h.weight = 600; }), 400, 1, false},
        {"another mark colour", with([](Highlighted& h) { h.match = Qt::green; }), 400, 1, false},
        {"another line height", with([](Highlighted& h) { h.lineHeight = 3.0; }), 400, 1, false},
        {"cut at its end", base, 150, 1, false},
        {"cut in its middle", base, 150, 1, true},
        {"narrower, cut at its end", base, 120, 1, false},
        {"two lines", base, 150, 2, false},
    };
    const auto drawn = [](const Case& c) {
        QImage image(420, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        c.line.paint(p, QRectF(2, 20, c.width, c.line.lineBox()), c.lines, c.middle);
        return image;
    };
    std::vector<QImage> first;
    for (const Case& c : cases) first.push_back(drawn(c));
    for (size_t i = 0; i < cases.size(); ++i) {
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(first[i] == first[j]) << cases[i].name << " / " << cases[j].name;
    }
    for (size_t i = cases.size(); i-- > 0;) EXPECT_TRUE(drawn(cases[i]) == first[i]) << cases[i].name;
    // Its natural width as well: measured after a heavier face, and after
    // the same text with another query.
    const double width = base.width();
    EXPECT_GT(with([](Highlighted& h) { h.weight = 700; }).width(), width);
    EXPECT_NE(with([](Highlighted& h) { h.query = QStringLiteral("quarterly budget"); }).width(), width);
    EXPECT_EQ(base.width(), width);
}

TEST(PalettePreviewWords, FileKindsComeFromTheirGlyph)
{
    struct Case {
        const char* mime;
        const char* title;
        const char* word;
    };
    const std::vector<Case> cases = {
        {"application/pdf", "a.pdf", "PDF"},
        {"", "letter.docx", "Document"},
        {"", "sums.xlsx", "Spreadsheet"},
        {"", "deck.pptx", "Presentation"},
        {"", "slides.odp", "Presentation"},
        {"image/png", "a.png", "Image"},
        {"", "notes.md", "Markdown"},
        {"", "notes.txt", "Text"},
        {"", "main.cpp", "Code"},
        {"", "data.csv", "Spreadsheet"},
        {"", "archive.zip", "Archive"},
        {"", "thing.bin", "File"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PalettePreview::fileKindWord(QString::fromLatin1(c.mime), QString::fromLatin1(c.title)),
                  QString::fromLatin1(c.word))
            << c.title;
}

TEST_F(PaletteViews, EmptyStatesSayWhatIsFilteredAndWhatWasTyped)
{
    palette->open();
    EXPECT_EQ(PaletteEmpty::invitation(*palette), u"Find files, folders, and page contents in My Space.");
    palette->setKind(NodeKind::file);
    EXPECT_EQ(PaletteEmpty::invitation(*palette), u"No files yet.");
    palette->setWithin(QStringLiteral("f1"));
    EXPECT_EQ(PaletteEmpty::invitation(*palette), u"No files in Finance yet.");
    palette->setKind(std::nullopt);
    EXPECT_EQ(PaletteEmpty::invitation(*palette), u"Nothing in Finance yet.");
    palette->setKind(NodeKind::file);
    palette->setTitleOnly(true);
    palette->setQuery(QStringLiteral(" taxes "));
    EXPECT_EQ(PaletteEmpty::noResults(*palette), u"No results for “taxes” in files in Finance (titles only)");
    palette->setWithin(QStringLiteral("gone"));
    EXPECT_EQ(PaletteEmpty::noResults(*palette), u"No results for “taxes” in files (titles only)");
}

TEST_F(PaletteViews, SearchingShowsOnlyAfterFourTenthsOfASecond)
{
    palette->open();
    PaletteResults results(*palette);
    results.resize(600, 400);
    palette->setQuery(QStringLiteral("budget"));
    EXPECT_EQ(results.empty()->message(), u"");
    clock->advance(0.3);
    EXPECT_EQ(results.empty()->message(), u"");
    clock->advance(0.11);
    EXPECT_EQ(results.empty()->message(), u"Searching…");
    // A search answered within 0.4 s never says so.
    fakes.calls.back().then({});
    palette->setQuery(QStringLiteral("review"));
    clock->advance(0.2);
    fakes.calls.back().then({test::hitOf(node("p1"))});
    clock->advance(0.5);
    EXPECT_FALSE(results.empty()->isVisible() && results.empty()->message() == u"Searching…");
}

TEST_F(PaletteViews, NothingFoundOffersTheWebsiteThenTheCoworker)
{
    // What the footer draws once its fades and rolls have ended.
    double now = 100;
    setAnimationClockOverride(now);
    const auto settledFooter = [&](PaletteFooter& footer) {
        setAnimationClockOverride(now += 10);
        return test::drawnTexts(footer);
    };
    palette->open();
    PaletteSheet sheet(*palette);
    sheet.resize(1056, 660);
    palette->setQuery(QStringLiteral("www.example.org"));
    clock->advance(0.09);
    fakes.calls.back().then({});
    QStringList titles;
    for (PaletteControl* b : sheet.results()->empty()->buttons()) titles.append(b->text());
    EXPECT_EQ(titles, (QStringList{"Save website", "Ask the coworker"}));
    EXPECT_EQ(sheet.footer()->openHint(), u"Save website");
    EXPECT_FALSE(sheet.footer()->besideShown());
    EXPECT_FALSE(sheet.footer()->changeTypeShown());
    // The hints that do not apply fade out; the Return hint rolls to its text.
    const QStringList nothing = settledFooter(*sheet.footer());
    EXPECT_TRUE(nothing.contains(u"Save website"));
    EXPECT_FALSE(nothing.contains(u"Open beside"));
    EXPECT_FALSE(nothing.contains(u"Change type"));
    sheet.results()->empty()->buttons().first()->click();
    EXPECT_EQ(host.saved, (QStringList{"https://www.example.org"}));

    palette->open();
    palette->setQuery(QStringLiteral("what was spent"));
    clock->advance(0.09);
    fakes.calls.back().then({});
    ASSERT_EQ(sheet.results()->empty()->buttons().size(), 1);
    EXPECT_EQ(sheet.footer()->openHint(), u"Ask the coworker");

    palette->setQuery(QStringLiteral("budget"));
    clock->advance(0.09);
    fakes.calls.back().then({test::hitOf(node("d1"), QStringLiteral("the budget"), 3), test::hitOf(node("p1"))});
    EXPECT_EQ(sheet.footer()->openHint(), u"Open at page 3");
    EXPECT_TRUE(sheet.footer()->besideShown());
    EXPECT_TRUE(sheet.footer()->changeTypeShown());
    const QStringList found = settledFooter(*sheet.footer());
    EXPECT_TRUE(found.contains(u"Open at page 3"));
    EXPECT_FALSE(found.contains(u"Save website")) << "the old hint has rolled away";
    EXPECT_TRUE(found.contains(u"Open beside"));
    EXPECT_TRUE(found.contains(u"Change type"));
    setAnimationClockOverride(std::nullopt);
}

// New results that leave the bar as it was do not redraw it; a change of
// what it shows does.
TEST_F(PaletteViews, TheFooterRedrawsOnlyWhenWhatItShowsChanges)
{
    setAnimationClockOverride(100);
    palette->open();
    QWidget window;
    PaletteFooter footer(*palette, &window);
    window.resize(1056, 44);
    footer.resize(1056, 44);
    window.show();
    palette->setQuery(QStringLiteral("b"));
    clock->advance(0.09);
    fakes.calls.back().then({test::hitOf(node("p1"))});
    ASSERT_EQ(footer.openHint(), u"Open");
    // Its fades and rolls end, and so do the redraws that move them.
    setAnimationClockOverride(200);
    const QList<DisplayTicker*> tickers = footer.findChildren<DisplayTicker*>();
    ASSERT_FALSE(tickers.isEmpty());
    QDeadlineTimer deadline(5000);
    while (tickers.first()->running() && !deadline.hasExpired()) QTest::qWait(5);
    ASSERT_FALSE(tickers.first()->running());
    QApplication::processEvents();
    PaintRegions painted(&footer);
    Q_EMIT palette->resultsChanged();
    Q_EMIT palette->selectedChanged();
    Q_EMIT palette->statusChanged();
    QApplication::processEvents();
    EXPECT_TRUE(painted.region.isEmpty());
    fakes.progress.reading = 3;
    Q_EMIT palette->statusChanged();
    QApplication::processEvents();
    EXPECT_FALSE(painted.region.isEmpty());
    EXPECT_EQ(footer.statusText().text(), u"Reading 3 files…");
    setAnimationClockOverride(std::nullopt);
}

// The status line follows the index: only the digits that changed roll,
// counted from the end, so "9 files" to "10 files" rolls two characters.
TEST_F(PaletteViews, TheStatusLineRollsToEachNewCount)
{
    palette->open();
    PaletteFooter footer(*palette);
    footer.resize(1056, 44);
    EXPECT_EQ(footer.statusText().text(), u"");
    fakes.progress.reading = 9;
    Q_EMIT palette->statusChanged();
    EXPECT_EQ(footer.statusText().text(), u"Reading 9 files…");
    // At the start of the roll, on a held clock, the words stand sharp while
    // the new digits have not come in and the old one has not gone.
    setAnimationClockOverride(100);
    fakes.progress.reading = 10;
    Q_EMIT palette->statusChanged();
    EXPECT_EQ(footer.statusText().text(), u"Reading 10 files…");
    const QStringList drawn = test::drawnTexts(footer);
    setAnimationClockOverride(std::nullopt);
    EXPECT_TRUE(drawn.contains(u"9"));
    EXPECT_TRUE(drawn.contains(u"R") && drawn.contains(u"f"));
    EXPECT_FALSE(drawn.contains(u"1") || drawn.contains(u"0"));
    fakes.progress.reading = 0;
    fakes.smartLine = QStringLiteral("Smart search");
    Q_EMIT palette->statusChanged();
    EXPECT_EQ(footer.statusText().text(), u"Smart search");
}

// However narrow the window, down to its minimum, the footer's words never
// run into each other: the hints keep theirs and the status line is cut
// short with an ellipsis to the room between them.
TEST_F(PaletteViews, TheFooterTextsNeverOverlapDownToTheNarrowestWindow)
{
    const QString unavailable = QStringLiteral("Search by meaning isn’t available on this computer");
    fakes.smartLine = unavailable;
    setAnimationClockOverride(100);
    palette->open();
    PaletteSheet sheet(*palette);
    palette->setQuery(QStringLiteral("budget"));
    clock->advance(0.09);
    fakes.calls.back().then({test::hitOf(node("d1")), test::hitOf(node("p1"))});
    ASSERT_TRUE(sheet.footer()->besideShown());
    // Each window width, and whether the whole status line still fits there.
    const struct {
        int window;
        bool whole;
    } widths[] = {{760, false}, {800, false}, {1000, true}, {1440, true}};
    for (const auto& at : widths) {
        SCOPED_TRACE(at.window);
        sheet.resize(PaletteLayer::sheetFrame(QSizeF(at.window, 900), palette->showPreview()).size().toSize());
        setAnimationClockOverride(200 + at.window);
        const QList<test::DrawnText> drawn = test::drawnTextBoxes(*sheet.footer());
        QString status;
        for (const test::DrawnText& d : drawn)
            if (d.text.startsWith(u"Search by meaning")) status = d.text;
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const auto& d) { return d.text == u"Open beside"; }));
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const auto& d) { return d.text == u"Change type"; }));
        if (at.whole) EXPECT_EQ(status, unavailable);
        else EXPECT_TRUE(status.endsWith(u'…') && unavailable.startsWith(status.chopped(1))) << status.toStdString();
        for (qsizetype i = 0; i < drawn.size(); ++i)
            for (qsizetype j = i + 1; j < drawn.size(); ++j) {
                const QRectF both = drawn[i].box.intersected(drawn[j].box);
                EXPECT_FALSE(both.width() > 0.5 && both.height() > 0.5)
                    << drawn[i].text.toStdString() << " runs into " << drawn[j].text.toStdString();
            }
        if (at.window == 760) {
            // On the dark glass the footer's white words stand on.
            QImage shot(sheet.footer()->size(), QImage::Format_ARGB32_Premultiplied);
            shot.fill(QColor(38, 38, 44));
            sheet.footer()->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
            shot.save(test::shotPath(QStringLiteral("palette-footer-narrowest")));
        }
    }
    setAnimationClockOverride(std::nullopt);
}

TEST_F(PaletteViews, FilterRowFollowsTheFiltersAndTheToggle)
{
    palette->setShowFilters(false);
    palette->open();
    PaletteSheet sheet(*palette);
    sheet.resize(748, 660);
    EXPECT_FALSE(sheet.filterRowShown());
    palette->setKind(NodeKind::file);
    EXPECT_TRUE(sheet.filterRowShown());
    PaletteControl* filters = test::namedChild<PaletteControl>(sheet, QStringLiteral("Filters"));
    ASSERT_TRUE(filters);
    EXPECT_TRUE(filters->on());
    palette->setShowFilters(true);
    EXPECT_EQ(sheet.field()->placeholderText(), u"Search filenames and pages in My Space…");
    palette->setKind(std::nullopt);
    palette->setShowPreview(true);
    // A toggle is named by the part it shows and checked while that shows;
    // a click turns its state and its action's words at once, both ways,
    // while the name stays.
    const struct {
        const char* name;
        std::function<void(bool)> show;
        std::function<bool()> shows;
        const char* hideWords;
        const char* showWords;
    } toggles[] = {
        {"Preview", [&](bool on) { palette->setShowPreview(on); }, [&] { return palette->showPreview(); },
         "Hide preview", "Show preview"},
        {"Filters", [&](bool on) { palette->setShowFilters(on); }, [&] { return palette->showFilters(); },
         "Hide filters", "Show filters"},
    };
    for (const auto& t : toggles) {
        t.show(true);
        PaletteControl* toggle = test::namedChild<PaletteControl>(sheet, QString::fromUtf8(t.name));
        ASSERT_TRUE(toggle) << t.name;
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(toggle);
        ASSERT_TRUE(element) << t.name;
        for (const bool shown : {false, true}) {
            QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
            EXPECT_EQ(t.shows(), shown) << t.name;
            EXPECT_EQ(toggle->on(), shown) << t.name;
            EXPECT_EQ(element->text(QAccessible::Name), QString::fromUtf8(t.name));
            EXPECT_EQ(bool(element->state().checked), shown) << t.name;
            EXPECT_EQ(element->text(QAccessible::Description), QString::fromUtf8(shown ? t.hideWords : t.showWords));
        }
    }
    palette->setKind(NodeKind::file);
    // A filter pill that is on reads as checked; a click changes the
    // filter, which alone turns the pill. The type's pill opens a menu and
    // shows the type chosen by its name.
    const auto pill = [&](const char* text) -> PaletteControl* {
        for (PaletteControl* control : sheet.findChildren<PaletteControl*>())
            if (control->text() == QString::fromUtf8(text)) return control;
        return nullptr;
    };
    ASSERT_TRUE(pill("Files") && pill("Title only"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pill("Files"))->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pill("Files"))->text(QAccessible::Name), u"Files");
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(pill("Title only"))->state().checked);
    pill("Title only")->click();
    EXPECT_TRUE(palette->titleOnly());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(pill("Title only"))->state().checked);
    palette->setTitleOnly(false);
    EXPECT_FALSE(pill("Title only")->isChecked());
}

TEST_F(PaletteViews, MovingTheSelectionRedrawsTwoRows)
{
    palette->open();
    palette->setQuery(QStringLiteral("b"));
    clock->advance(0.09);
    Search::Hits hits;
    QHash<QString, Node> nodes = Library::shared().nodes();
    for (int i = 0; i < 12; ++i) {
        Node n = item("x", NodeKind::page, "Budget");
        n.id = QStringLiteral("row%1").arg(i);
        nodes.insert(n.id, n);
        hits.append(test::hitOf(n));
    }
    Library::shared().setNodes(nodes);
    fakes.calls.back().then(hits);
    ShownResults shown(*palette, 900);
    PaletteResults& results = shown.results;
    palette->moveSelection(1);
    QApplication::processEvents();
    // What the list is asked to repaint, read from its paint events: rows
    // touch, so a row counts when the region reaches inside it.
    PaintRegions painted(results.widget());
    palette->moveSelection(1);
    QApplication::processEvents();
    QList<int> redrawn;
    for (int i = 0; i < 12; ++i)
        if (painted.region.intersects(results.rowRect(i).adjusted(2, 2, -2, -2).toRect())) redrawn.append(i);
    EXPECT_EQ(redrawn, (QList<int>{1, 2}));
    EXPECT_TRUE(palette->light(QStringLiteral("row2"))->on());
    EXPECT_FALSE(palette->light(QStringLiteral("row1"))->on());
}

TEST(PalettePreviewHeads, FacesReadABoundedHeadOfTheirFile)
{
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    QByteArray lines;
    for (int i = 0; i < 30; ++i) lines += "\tline " + QByteArray::number(i) + "\r\n";
    const QString head = PreviewHeads::text(write("a.txt", lines + QByteArray(200, 'x')));
    const QStringList shown = head.split(u'\n');
    EXPECT_EQ(shown.size(), 18);
    EXPECT_EQ(shown.first(), u"  line 0");
    EXPECT_EQ(shown.last(), u"  line 17");
    EXPECT_EQ(PreviewHeads::text(write("long.txt", QByteArray(300, 'y'))).size(), 120);
    EXPECT_EQ(PreviewHeads::text(dir.filePath(QStringLiteral("missing.txt"))), u"");

    // Markdown: a file that goes on past 8192 bytes is cut at its last line
    // break; one without a break keeps its 8192 bytes less a split character.
    QByteArray long_md;
    while (long_md.size() < 9000) long_md += "# Title\nsome words here\n";
    const std::optional<QString> cut = PreviewHeads::markdown(write("long.md", long_md));
    ASSERT_TRUE(cut);
    EXPECT_LE(cut->size(), 8192);
    EXPECT_TRUE(long_md.startsWith(cut->toUtf8() + '\n'));
    const QByteArray unbroken = QByteArray(8191, 'a') + "é" + "more";
    const std::optional<QString> whole = PreviewHeads::markdown(write("unbroken.md", unbroken));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 8191); // the "é" cut in two is dropped
    EXPECT_EQ(PreviewHeads::markdown(write("short.md", "# Short\n\nText")), u"# Short\n\nText");
    EXPECT_EQ(PreviewHeads::markdown(write("empty.md", "")), u"");
    EXPECT_EQ(PreviewHeads::markdown(dir.filePath(QStringLiteral("gone.md"))), std::nullopt);
}

TEST_F(PaletteViews, TheLayerHoldsTheSheetWhileOpenAndWidensItForThePreview)
{
    QWidget window;
    window.resize(1440, 900);
    PaletteLayer layer(*palette, &window);
    palette->setShowPreview(true);
    EXPECT_FALSE(layer.mounted());
    palette->open();
    ASSERT_TRUE(layer.mounted());
    ASSERT_TRUE(layer.sheet());
    EXPECT_EQ(layer.sheet()->width(), 1056);
    palette->setShowPreview(false);
    EXPECT_TRUE(test::waitUntil([&] { return layer.sheet()->width() == 748; }, std::chrono::seconds(3)));
    // A click outside the sheet closes the palette; the sheet goes once it
    // has popped out.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(20, 880), QPointF(20, 880), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&layer, &click);
    EXPECT_FALSE(palette->isOpen());
    EXPECT_TRUE(test::waitUntil([&] { return !layer.mounted(); }, std::chrono::seconds(3)));
}

// The preview beside the list marks the query its results answer, from the
// first results of a query on and as the query grows over the same hit.
TEST_F(PaletteViews, ThePassageBesideTheListMarksTheQueryItsResultsAnswer)
{
    QWidget window;
    window.resize(1440, 900);
    PaletteLayer layer(*palette, &window);
    palette->setShowPreview(true);
    palette->open();
    window.show();
    const QString passage = QStringLiteral("The budget rose again in spring");
    const Search::Hits hits{test::hitOf(node("d1"), passage, 2)};
    for (const QString& typed : {QStringLiteral("budget"), QStringLiteral("budget rose")}) {
        palette->setQuery(typed);
        clock->advance(0.1);
        fakes.calls.back().then(hits);
        QApplication::processEvents();
        ASSERT_TRUE(layer.sheet());
        auto* face = layer.sheet()->findChild<PassageFace*>();
        ASSERT_TRUE(face) << typed.toStdString();
        // It draws as a passage made afresh for this query would.
        PassageFace fresh(node("d1"), 2, passage, typed);
        fresh.resize(face->size());
        PassageFace unmarked(node("d1"), 2, passage, QString());
        unmarked.resize(face->size());
        const auto picture = [](QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); };
        const QImage shown = picture(*face);
        EXPECT_TRUE(shown == picture(fresh)) << typed.toStdString();
        EXPECT_FALSE(shown == picture(unmarked)) << typed.toStdString();
    }

    // The search gives a literal hit its item's own id, whatever page it is
    // on: the same PDF found on another page is another passage, with that
    // page's snippet and "Found on".
    struct Found {
        QString typed;
        int page;
        QString passage;
    };
    const Found found[] = {{QStringLiteral("budget year"), 1, QStringLiteral("The budget for the year")},
                           {QStringLiteral("spring budget"), 3, QStringLiteral("In spring the budget rose")},
                           {QStringLiteral("budget rose in"), 3, QStringLiteral("the budget rose in May")}};
    for (const Found& f : found) {
        palette->setQuery(f.typed);
        clock->advance(0.1);
        fakes.calls.back().then(Search::Hits{Search::Hit{node("d1").id, node("d1"), f.passage, f.page}});
        QApplication::processEvents();
        auto* preview = layer.sheet()->findChild<PalettePreview*>();
        ASSERT_TRUE(preview) << f.typed.toStdString();
        EXPECT_TRUE(preview->facts().contains(std::pair{QStringLiteral("Found on"), QStringLiteral("Page %1").arg(f.page)}))
            << f.typed.toStdString();
        auto* face = preview->findChild<PassageFace*>();
        ASSERT_TRUE(face) << f.typed.toStdString();
        PassageFace fresh(node("d1"), f.page, f.passage, f.typed);
        fresh.resize(face->size());
        const auto picture = [](QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); };
        EXPECT_TRUE(picture(*face) == picture(fresh)) << f.typed.toStdString();
    }
}

// While an input method composes in the search field, its keys belong to the
// composition: Return commits the text instead of opening a result, arrows
// pick a candidate instead of moving the selection, Escape cancels it
// instead of closing the palette. Once committed, the keys act again.
TEST_F(PaletteViews, KeysOfAComposingInputMethodReachTheField)
{
    QWidget window;
    window.resize(1056, 660);
    PaletteSheet sheet(*palette, &window);
    sheet.resize(1056, 660);
    window.show();
    palette->open();
    palette->setQuery(QStringLiteral("budget"));
    clock->advance(0.09);
    fakes.calls.back().then({test::hitOf(node("d1")), test::hitOf(node("p1"))});
    sheet.field()->setFocus();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusObject(), sheet.field());

    // Keys that reach the field go through the application first, where the
    // palette watches them; the field keeps what passed on.
    struct FieldKeys : QObject {
        QList<int> keys;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress) keys.append(static_cast<QKeyEvent*>(event)->key());
            return false;
        }
    } reached;
    sheet.field()->installEventFilter(&reached);
    const auto press = [&](int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(sheet.field(), &down);
    };
    QInputMethodEvent composing(QStringLiteral("ぶ"), {});
    QApplication::sendEvent(sheet.field(), &composing);
    for (int key : {Qt::Key_Down, Qt::Key_Return, Qt::Key_Escape}) press(key);
    EXPECT_EQ(reached.keys, (QList<int>{Qt::Key_Down, Qt::Key_Return, Qt::Key_Escape}));
    EXPECT_TRUE(palette->isOpen());
    EXPECT_EQ(palette->selected(), 0);

    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("ぶ"));
    QApplication::sendEvent(sheet.field(), &committed);
    reached.keys.clear();
    press(Qt::Key_Down);
    EXPECT_EQ(palette->selected(), 1);
    // A composition the field loses with the focus holds no keys back.
    QApplication::sendEvent(sheet.field(), &composing);
    QFocusEvent away(QEvent::FocusOut);
    QApplication::sendEvent(sheet.field(), &away);
    press(Qt::Key_Up);
    EXPECT_EQ(palette->selected(), 0);
    press(Qt::Key_Escape);
    EXPECT_FALSE(palette->isOpen());
    EXPECT_TRUE(reached.keys.isEmpty());
}

// Assistive technologies read the painted list as its headers and rows: a
// row is one button named by what it shows (title, folder, snippet, page),
// selected while the selection is on it, that opens its item when pressed
// and beside through its named action.
TEST_F(PaletteViews, AssistiveTechnologiesReadEachRowAsOneListItem)
{
    QList<QString> opened;
    palette->onOpen = [&](const Node& n) { opened.append(QStringLiteral("open ") + n.id); };
    palette->onOpenAt = [&](const Node& n, int page, const QString& find) {
        opened.append(QStringLiteral("at ") + n.id + u' ' + QString::number(page) + u' ' + find);
    };
    palette->onOpenBeside = [&](const Node& n, std::optional<int>) { opened.append(QStringLiteral("beside ") + n.id); };
    palette->open();
    palette->setQuery(QStringLiteral("budget"));
    clock->advance(0.09);
    fakes.calls.back().then({test::hitOf(node("d1"), QStringLiteral("the budget for May"), 3), test::hitOf(node("p1"))});
    ShownResults shown(*palette, 600);
    PaletteResults& results = shown.results;

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(results.widget());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    QStringList read;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* element = list->child(i);
        ASSERT_TRUE(element);
        EXPECT_EQ(list->indexOfChild(element), i);
        read.append(QStringLiteral("%1 %2 %3")
                        .arg(element->role() == QAccessible::Heading    ? "heading"
                             : element->role() == QAccessible::ListItem ? "item"
                                                                        : "other")
                        .arg(element->state().selected ? "selected" : "-")
                        .arg(element->text(QAccessible::Name)));
    }
    EXPECT_EQ(read, (QStringList{"heading - Files", "item selected budget.pdf, Finance, the budget for May, p. 3",
                                 "heading - Pages", "item - Budget review, My Space"}));
    EXPECT_EQ(list->text(QAccessible::Name), "Results");

    palette->moveSelection(1);
    EXPECT_FALSE(list->child(1)->state().selected);
    EXPECT_TRUE(list->child(3)->state().selected);
    EXPECT_EQ(list->focusChild(), list->child(3));
    QAccessibleActionInterface* actions = list->child(3)->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(), "Open beside"}));
    EXPECT_FALSE(list->child(0)->actionInterface());
    actions->doAction(QStringLiteral("Open beside"));
    palette->open();
    palette->setQuery(QStringLiteral("budget"));
    clock->advance(0.09);
    fakes.calls.back().then({test::hitOf(node("d1"), QStringLiteral("the budget for May"), 3), test::hitOf(node("p1"))});
    list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened, (QStringList{"beside p1", "at d1 3 budget"}));
    EXPECT_FALSE(palette->isOpen());
}

// Clicks on the sheet's own controls leave the search field editing, and a
// click on the search row's empty part gives the field the focus.
TEST_F(PaletteViews, ClicksOnTheSheetKeepTheFieldEditing)
{
    CaretFit::install();
    QWidget window;
    window.resize(1056, 660);
    PaletteSheet sheet(*palette, &window);
    sheet.resize(1056, 660);
    window.show();
    QApplication::setActiveWindow(&window);
    palette->open();
    sheet.field()->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), sheet.field());
    PaletteControl* titleOnly = nullptr;
    for (PaletteControl* control : sheet.findChildren<PaletteControl*>())
        if (control->text() == u"Title only") titleOnly = control;
    ASSERT_TRUE(titleOnly);
    QTest::mouseClick(titleOnly, Qt::LeftButton, Qt::NoModifier, titleOnly->rect().center());
    PaletteControl* preview = test::namedChild<PaletteControl>(sheet, QStringLiteral("Preview"));
    ASSERT_TRUE(preview);
    QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, preview->rect().center());
    QApplication::processEvents();
    EXPECT_TRUE(palette->titleOnly());
    EXPECT_EQ(QApplication::focusWidget(), sheet.field());

    preview->setFocus();
    QTest::mouseClick(&sheet, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), sheet.field());
}

// A preview's page is drawn under a mark on its file; a file that ended the
// process while it was read is left alone and shows as one that cannot be
// drawn.
TEST(PalettePassage, APageOfAFileThatEndedTheProcessIsNotDrawnAgain)
{
    test::ReadingCache cache;
    QTemporaryDir folder;
    test::MiniPDF pdf;
    pdf.pages.push_back({612, 792, 0, {QStringLiteral("Quince")}});
    const QString path = folder.filePath(QStringLiteral("passage.pdf"));
    ASSERT_TRUE(test::writeFile(path, pdf.bytes()));
    const std::optional<QImage> drawn = PassageFace::render(path, 1, 200);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->width(), 200);
    const QString pipe = folder.filePath(QStringLiteral("pipe.pdf"));
    EXPECT_TRUE(test::ReadingCache::markedWhileRead(pipe, [&] { PassageFace::render(pipe, 1, 200); }));
    cache.makeSuspect(path);
    EXPECT_FALSE(PassageFace::render(path, 1, 200));
    EXPECT_EQ(test::ReadingCache::marksOf(path), 0);
}
