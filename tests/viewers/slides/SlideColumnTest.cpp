#include "platform/Defaults.h"
#include "interface/MenuEntry.h"
#include "interface/Motion.h"
#include "office/ReadGate.h"
#include "office/slides/Deck.h"
#include "support/SourcePlaces.h"
#include "viewers/slides/SlideColumn.h"
#include "viewers/slides/SlideConversion.h"
#include "viewers/slides/SlidesView.h"
#include "viewers/ViewerStandIns.h"

#include "office/SlidePackage.h"
#include "support/PinnedMotion.h"
#include "support/Scoped.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

QString fixture(const char* name)
{
    return test::sourcePath(u"tests/") + QString::fromLatin1(name);
}

// A deck of `n` plain slides, each a red square.
std::shared_ptr<const Deck> plainDeck(int n)
{
    test::SlidePackage package;
    package.size = "<p:sldSz cx=\"9144000\" cy=\"5143500\"/>";
    for (int i = 0; i < n; ++i)
        package.slides << test::shape(test::xfrm(0, 0, 914400, 914400) +
                                      "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>");
    return package.open();
}

// A column over a deck of `n` plain slides at 1x, not yet shown.
std::unique_ptr<SlideScroller> plainColumn(int n, const QString& stamp, QSize size)
{
    SlideScroller::Inputs inputs;
    inputs.deck = plainDeck(n);
    inputs.stamp = stamp;
    auto column = std::make_unique<SlideScroller>(inputs);
    column->backingScale = 1;
    column->resize(size);
    return column;
}

// Every slide in view shows its picture at the column's width.
bool inViewDrawn(const SlideScroller& column, int slides)
{
    for (int i = 0; i < slides; ++i)
        if (column.tileFrame(i).intersects(column.visibleRect()) &&
            (!column.shown(i) || column.shown(i)->width() != column.pixelWidth()))
            return false;
    return true;
}

// Holds every render at its start until released, noting the order in
// which slides were taken up by the rendering threads.
struct RenderGate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    std::vector<int> started;

    RenderGate()
    {
        SlideScroller::setRenderGateForTesting([this](int slide) {
            std::unique_lock held(lock);
            started.push_back(slide);
            changed.notify_all();
            // The deadline only keeps a broken test from hanging the run.
            changed.wait_for(held, std::chrono::seconds(30), [this] { return open; });
        });
    }
    ~RenderGate()
    {
        release();
        SlideScroller::setRenderGateForTesting({});
    }
    size_t count()
    {
        std::lock_guard held(lock);
        return started.size();
    }
    void release()
    {
        {
            std::lock_guard held(lock);
            open = true;
        }
        changed.notify_all();
    }
};

} // namespace

TEST(SlideColumnTest, LayoutNumbers)
{
    const double wide = 9.0 / 16;
    const std::tuple<double, double, double, double, QSizeF> sizes[] = {
        {1000, 700, 52, wide, {947, 533}}, // the height would allow 1120.7: the width decides
        {1400, 600, 52, wide, {942, 530}}, // fits the height
        {1000, 110, 52, wide, {947, 533}}, // so low that the width decides
        {60, 700, 0, wide, {40, 23}},      // never narrower than 40
    };
    for (const auto& [w, h, top, ratio, expected] : sizes)
        EXPECT_EQ(SlideLayout::slideSize(w, h, top, ratio), expected) << w << "x" << h;
    EXPECT_NEAR(SlideLayout::columnHeight(3, 533, 52), 52 + 3 * 533 + 2 * 17.6 + 17.6, 1e-9);
    const std::tuple<double, double, double, int> widths[] = {
        {2, 947, 1, 1920}, {2, 947, 1.25, 2432}, {2, 947, 4, 4096}, {1, 20, 1, 128}, {2, 947, 0.5, 1920}};
    for (const auto& [scale, w, m, px] : widths)
        EXPECT_EQ(SlideLayout::pixelWidth(scale, w, m), px) << scale << " " << w << " " << m;
    EXPECT_TRUE(SlideLayout::goodEnough(1800, 2000));
    EXPECT_FALSE(SlideLayout::goodEnough(1700, 2000));
    EXPECT_TRUE(SlideLayout::goodEnough(3200, 2000));
    EXPECT_FALSE(SlideLayout::goodEnough(3300, 2000));
    EXPECT_EQ(SlideLayout::visible(0, 700, 52, 550.6, 10), (std::pair{0, 1}));
    EXPECT_EQ(SlideLayout::visible(-100, 90000, 52, 550.6, 10), (std::pair{0, 9}));
    EXPECT_EQ(SlideLayout::current(350, 52, 550.6, 10), 1);
    EXPECT_EQ(SlideLayout::current(700, 52, 550.6, 10), 2);
}

TEST(SlideColumnTest, PictureCacheFindsTheNearestAndEvicts)
{
    SlideImages cache((200 + 300) * 4 * 10); // room for the two widest
    auto picture = [](int w) {
        QImage image(w, 10, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    };
    cache.store(picture(100), "s", 0, 100);
    cache.store(picture(200), "s", 0, 200);
    EXPECT_EQ(cache.nearest("s", 0, 150)->width(), 100); // a tie: the earlier stored
    EXPECT_EQ(cache.nearest("s", 0, 4096)->width(), 200);
    EXPECT_FALSE(cache.image("s", 0, 150));
    EXPECT_FALSE(cache.nearest("s", 1, 100));
    EXPECT_FALSE(cache.nearest("t", 0, 100));
    cache.store(picture(300), "s", 1, 300); // over the limit: the least recently used goes
    EXPECT_FALSE(cache.image("s", 0, 100));
    ASSERT_TRUE(cache.nearest("s", 0, 100));
    EXPECT_EQ(cache.nearest("s", 0, 100)->width(), 200);
    EXPECT_EQ(cache.cost(), (200 + 300) * 4 * 10);
}

TEST(SlideColumnTest, ColumnRendersPagesAndReports)
{
    const auto deck = Deck::open(fixture("office/fixtures/slides.pptx"));
    ASSERT_TRUE(deck);
    test::StandInReading reading;
    const ScopedProvider<ReadingRecord> guard(&reading);
    const std::vector<std::pair<QString, int>>& recorded = reading.recorded;
    auto place = std::make_shared<SlidePlace>();
    SlideScroller::Inputs inputs;
    inputs.deck = deck;
    inputs.stamp = QStringLiteral("column-test");
    inputs.nodeID = QStringLiteral("node");
    inputs.place = place;
    inputs.page = 2;
    inputs.top = 52;
    {
        SlideScroller column(inputs);
        column.backingScale = 1;
        column.resize(1000, 700);
        column.show();
        ASSERT_TRUE(test::waitUntil([&] { return column.slideSize().width() > 0; }));
        // The request made before the first layout is applied: slide 3 is under the header.
        EXPECT_EQ(column.page(), 3);
        ASSERT_FALSE(recorded.empty());
        EXPECT_EQ(recorded.back(), (std::pair<QString, int>{"node", 3}));
        ASSERT_TRUE(test::waitUntil([&] { return column.shown(2).has_value() && !column.holding(); }, std::chrono::seconds(20)));
        EXPECT_EQ(column.shown(2)->width(), column.pixelWidth());
        column.grab().save(test::buildDir() + QStringLiteral("/shots/slide-column.png"));

        // Keys page by slide when one slide fills the view.
        column.handleKey(Qt::Key_Right, Qt::NoModifier);
        EXPECT_EQ(column.page(), 4);
        column.handleKey(Qt::Key_End, Qt::NoModifier);
        EXPECT_EQ(column.page(), 10);
        column.handleKey(Qt::Key_Space, Qt::NoModifier);
        EXPECT_EQ(column.page(), 10); // stays on the last
        column.handleKey(Qt::Key_Home, Qt::NoModifier);
        EXPECT_EQ(column.page(), 1);
        column.handleKey(Qt::Key_Plus, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(column.magnification(), 1.25);
        for (int i = 0; i < 10; ++i)
            column.zoom(column.magnification() * 1.25);
        EXPECT_DOUBLE_EQ(column.magnification(), 4);
        column.handleKey(Qt::Key_0, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(column.magnification(), 1);
        EXPECT_FALSE(column.handleKey(Qt::Key_A, Qt::NoModifier));
        // The menu: "Copy slide" over a slide, nothing else without a file.
        const auto entries = column.menuEntries(0);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].item.title, "Copy slide");
        column.goTo(5);
        ASSERT_TRUE(test::waitUntil([&] { return inViewDrawn(column, int(deck->slides().size())); },
                                    std::chrono::seconds(20)));
    }
    // Slide 6 sits just below the header.
    EXPECT_NEAR(place->anchor, 5 - 52 / (533 + 17.6), 0.01);

    // A column made again keeps the reading place, and the same request does not move it.
    SlideScroller again(inputs);
    again.backingScale = 1;
    again.resize(1000, 700);
    again.show();
    ASSERT_TRUE(test::waitUntil([&] { return again.slideSize().width() > 0; }));
    EXPECT_EQ(again.page(), 6);
    // Its pictures are in the cache already: no hold.
    EXPECT_FALSE(again.holding());
}

TEST(SlideColumnTest, AFailedSlideStaysEmpty)
{
    // The second slide's part stops before its first element: it gives no picture, its neighbours draw.
    test::SlidePackage package;
    package.size = "<p:sldSz cx=\"9144000\" cy=\"5143500\"/>";
    package.slides = {test::shape(test::xfrm(0, 0, 914400, 914400) + "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"),
                      "<p:sld", QString()};
    const auto deck = package.open();
    ASSERT_TRUE(deck);
    SlideScroller::Inputs inputs;
    inputs.deck = deck;
    inputs.stamp = QStringLiteral("failing");
    SlideScroller column(inputs);
    column.backingScale = 1;
    column.resize(800, 2000); // every slide in view
    column.show();
    ASSERT_TRUE(test::waitUntil([&] { return column.failed().count(1) && column.shown(0) && column.shown(2); },
                                std::chrono::seconds(20)));
    EXPECT_FALSE(column.shown(1));
    RenderGate gate;
    gate.release(); // only notes the renders that start
    column.goTo(1);
    EXPECT_FALSE(test::waitUntil([&] { return gate.count() > 0; }, std::chrono::milliseconds(300)))
        << "never rendered again by this column";
}

// A slide of a large deck waits its turn to be read behind other files'
// reads; a column closed meanwhile gives that drawing up instead of waiting
// behind them, and the reads after it keep their turns.
TEST(SlideColumnTest, AClosingColumnGivesUpDrawingsWaitingTheirTurn)
{
    QString shapes;
    for (int i = 0; i < 6'000; ++i)
        shapes += test::shape(test::xfrm(i * 100, 0, 914400, 914400) +
                              "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>");
    test::SlidePackage package;
    package.slides = {shapes};
    const auto deck = package.open();
    ASSERT_TRUE(deck);
    ASSERT_GE(ReadGate::weightOf(deck->zip(), {deck->slides().at(0)}), ReadGate::lightWeight);

    // Another file's read fills the room until the column is gone.
    std::promise<void> letGo;
    std::atomic<bool> holding{false};
    std::thread other([&] {
        const ReadGate::Pass pass(ReadGate::room);
        holding = true;
        letGo.get_future().wait();
    });
    ASSERT_TRUE(test::waitUntil([&] { return holding.load(); }, std::chrono::seconds(20)));
    {
        SlideScroller::Inputs inputs;
        inputs.deck = deck;
        inputs.stamp = QStringLiteral("waiting its turn");
        SlideScroller column(inputs);
        column.backingScale = 1;
        column.resize(800, 600);
        column.show();
        ASSERT_TRUE(test::waitUntil([] { return ReadGate::waiting() == 1; }, std::chrono::seconds(20)));
        EXPECT_FALSE(column.shown(0));
    }
    EXPECT_EQ(ReadGate::waiting(), 0);
    letGo.set_value();
    other.join();
    EXPECT_EQ(ReadGate::inFlight(), 0);
}

TEST(SlideColumnTest, StageRule)
{
    qunsetenv("CORBELIA_SLIDES_WEB");
    const std::pair<const char*, bool> cases[] = {
        {"a.pptx", true}, {"a.PPTX", true}, {"a.ppsx", true}, {"a.potx", true},
        {"a.ppt", false}, {"a.key", false}, {"a.pptm", false}, {"a.odp", false},
    };
    for (const auto& [name, native] : cases)
        EXPECT_EQ(SlidesView::drawsNatively(QString::fromLatin1(name)), native) << name;
    qputenv("CORBELIA_SLIDES_WEB", "");
    EXPECT_FALSE(SlidesView::drawsNatively("a.pptx"));
    qunsetenv("CORBELIA_SLIDES_WEB");

    // The stored setting, read back as the next launch reads it.
    {
        QTemporaryDir dir;
        Defaults& defaults = Defaults::shared();
        const QString before = defaults.fileName();
        const QString file = dir.filePath("Corbelia.ini");
        const std::pair<QVariant, bool> stored[] = {
            {false, false}, {true, true}, {QStringLiteral("false"), true}, {QStringLiteral("no"), true}};
        for (const auto& [value, native] : stored) {
            defaults.useFile(file);
            defaults.set("nativeSlides", value);
            defaults.sync();
            defaults.useFile(file);
            EXPECT_EQ(SlidesView::drawsNatively("a.pptx"), native) << value.toString().toStdString();
        }
        defaults.useFile(before);
    }

    // The memo: the same version opens once.
    const QString path = fixture("office/fixtures/slides.pptx");
    const auto first = SlidesView::openDeck(path);
    const auto second = SlidesView::openDeck(path);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->deck, second->deck);
    EXPECT_EQ(first->stamp.size(), 24);
    EXPECT_FALSE(SlidesView::openDeck(fixture("viewers/fixtures/blank.pdf")));
}

TEST(SlideColumnTest, StampsFollowTheFileVersion)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.pptx");
    ASSERT_TRUE(test::writeFile(a, "one"));
    ASSERT_TRUE(test::setModified(a, 1'700'000'000));
    const QString before = SlideConversion::stamp(a);
    EXPECT_EQ(before.size(), 24);
    EXPECT_TRUE(before.contains(QRegularExpression("^[0-9a-f]{24}$")));
    const QString b = dir.filePath("b.pptx");
    ASSERT_TRUE(QFile::rename(a, b));
    EXPECT_EQ(SlideConversion::stamp(b), before); // moved within its volume
    ASSERT_TRUE(test::writeFile(b, "two!"));
    ASSERT_TRUE(test::setModified(b, 1'700'000'000));
    EXPECT_NE(SlideConversion::stamp(b), before);
    EXPECT_EQ(SlideConversion::stamp(dir.filePath("missing.pptx")), SlideConversion::stamp(dir.filePath("missing.pptx")));
}

TEST(SlideColumnTest, ConversionsAreCachedOncePerVersion)
{
    QTemporaryDir dir;
    auto& settings = SlideConversion::Settings::shared();
    test::Restore savedProgram(settings.program);
    test::Restore savedFolder(settings.cacheFolder);
    settings.cacheFolder = dir.filePath("cache");
    // A stand-in converter: writes a PDF beside its output folder argument and counts its runs.
    const QString script = dir.filePath("convert.sh");
    ASSERT_TRUE(test::writeFile(script, QStringLiteral("#!/bin/sh\necho run >> '%1'\nfor last; do :; done\n"
                                                       "case \"$last\" in *bad*) exit 3;; esac\n"
                                                       "out=\"$7\"\nname=$(basename \"$last\")\ncp '%2' \"$out/${name%.*}.pdf\"\n")
                                            .arg(dir.filePath("runs"), fixture("viewers/fixtures/blank.pdf"))
                                            .toUtf8()));
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    settings.program = script;
    SlideConversion::forgetFailures();

    const QString deck = dir.filePath("talk.ppt");
    ASSERT_TRUE(test::writeFile(deck, "deck"));
    auto convert = [&](const QString& path) {
        std::optional<QString> got;
        auto waiting = SlideConversion::convert(path, [&](const QString& r) { got = r; });
        EXPECT_TRUE(test::waitUntil([&] { return got.has_value(); }, std::chrono::seconds(20)));
        return got.value_or(QString());
    };
    const QString first = convert(deck);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.startsWith(settings.cacheFolder + "/" + SlideConversion::stamp(deck) + "/"));
    const auto second = convert(deck);
    EXPECT_EQ(second, first);
    EXPECT_EQ(test::readFile(dir.filePath("runs")).count("run"), 1);

    // A version that fails is not tried again.
    const QString bad = dir.filePath("bad.ppt");
    ASSERT_TRUE(test::writeFile(bad, "x"));
    EXPECT_TRUE(convert(bad).isEmpty());
    EXPECT_TRUE(convert(bad).isEmpty());
    EXPECT_EQ(test::readFile(dir.filePath("runs")).count("run"), 2);
    // No work folder is left behind.
    const QStringList left = QDir(settings.cacheFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList{SlideConversion::stamp(deck)});

    // A cancelled wait gives nothing at once.
    const QString other = dir.filePath("other.ppt");
    ASSERT_TRUE(test::writeFile(other, "other"));
    std::optional<QString> got;
    auto waiting = SlideConversion::convert(other, [&](const QString& r) { got = r; });
    waiting->cancel();
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return QDir(settings.cacheFolder).exists(SlideConversion::stamp(other)); }));

    // Pruning keeps the 24 most recently used.
    for (int i = 0; i < 30; ++i) {
        const QString entry = settings.cacheFolder + QStringLiteral("/%1").arg(i, 24, 10, QLatin1Char('0'));
        QDir().mkpath(entry);
        test::setModified(entry, 1'600'000'000 + i);
    }
    QDir().mkpath(settings.cacheFolder + "/old.work");
    test::setModified(settings.cacheFolder + "/old.work", 1'600'000'000);
    SlideConversion::prune();
    const QStringList kept = QDir(settings.cacheFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(kept.size(), 24);
    EXPECT_FALSE(kept.contains("old.work"));
    EXPECT_TRUE(kept.contains(SlideConversion::stamp(deck)));
}

TEST(SlideColumnTest, ViewerShowsNativeOrConverted)
{
    QTemporaryDir dir;
    auto& settings = SlideConversion::Settings::shared();
    test::Restore savedProgram(settings.program);
    test::Restore savedFolder(settings.cacheFolder);
    settings.cacheFolder = dir.filePath("cache");
    settings.program = dir.filePath("no-such-converter");
    SlideConversion::forgetFailures();

    SlidesView::Inputs inputs;
    inputs.url = fixture("office/fixtures/slides.pptx");
    inputs.viewerTop = 52;
    SlidesView view(inputs);
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.stage() == SlidesView::Stage::native; }));
    ASSERT_TRUE(view.column());
    ASSERT_TRUE(test::waitUntil([&] { return view.column()->shown(0).has_value(); }, std::chrono::seconds(20)));
    view.grab().save(test::buildDir() + QStringLiteral("/shots/slides-view.png"));
    // Scrolled half a slide down with a glide: the slides on screen are drawn.
    view.column()->scrollBy(300, true);
    ASSERT_TRUE(test::waitUntil([&] { return !view.column()->gliding(); }));
    ASSERT_TRUE(test::waitUntil([&] { return view.column()->shown(0) && view.column()->shown(1); },
                                std::chrono::seconds(20)));
    view.grab().save(test::buildDir() + QStringLiteral("/shots/slides-view-scrolled.png"));
    view.column()->goTo(0);
    // A new version number of the same file keeps the column.
    SlideScroller* column = view.column();
    inputs.version = 2;
    view.update(inputs);
    ASSERT_TRUE(test::waitUntil([&] { return view.stage() == SlidesView::Stage::native; }));
    EXPECT_EQ(view.column(), column);

    // A file the reader rejects goes to conversion and, without a converter, to the plain preview.
    const QString broken = dir.filePath("broken.pptx");
    ASSERT_TRUE(test::writeFile(broken, "not a presentation"));
    SlidesView::Inputs other;
    other.url = broken;
    SlidesView fallback(other);
    fallback.resize(600, 400);
    fallback.show();
    ASSERT_TRUE(test::waitUntil([&] { return fallback.stage() == SlidesView::Stage::quickLook; }));
    EXPECT_TRUE(fallback.quickLook());
}

TEST(SlideColumnTest, ADeckRefusedInPartShowsTheFailurePanel)
{
    QTemporaryDir dir;
    auto& settings = SlideConversion::Settings::shared();
    test::Restore savedProgram(settings.program);
    test::Restore savedFolder(settings.cacheFolder);
    settings.cacheFolder = dir.filePath("cache");
    // A converter that notes every call: none may come.
    const QString calls = dir.filePath("calls");
    const QString converter = dir.filePath("bin/soffice");
    QDir().mkpath(dir.filePath("bin"));
    ASSERT_TRUE(test::writeFile(converter, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(calls).toUtf8()));
    QFile::setPermissions(converter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    settings.program = converter;
    const test::ScopedEnvironment path("PATH", dir.filePath("bin").toUtf8());
    SlideConversion::forgetFailures();

    // The first slide draws; the second holds more than a slide may, so the
    // deck opens and is found hostile only when that slide is drawn.
    test::SlidePackage package;
    const QString red = test::shape(test::xfrm(0, 0, 914400, 914400) +
                                    "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>");
    package.slides = {red, QStringLiteral("<p:sp/>").repeated(Deck::slideElements + 1)};
    const QString file = dir.filePath("partly.pptx");
    ASSERT_TRUE(test::writeFile(file, package.bytes()));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "refused as a slide is drawn" : "opened again: refused at once");
        SlidesView::Inputs inputs;
        inputs.url = file;
        SlidesView view(inputs);
        view.resize(800, 2000); // both slides in view
        view.show();
        ASSERT_TRUE(test::waitUntil([&] { return view.unavailable() != nullptr; }, std::chrono::seconds(30)));
        EXPECT_EQ(view.stage(), SlidesView::Stage::quickLook);
        EXPECT_FALSE(view.column()) << "no column of blank slides stays";
        EXPECT_FALSE(view.quickLook()) << "no conversion either";
        EXPECT_TRUE(view.unavailable()->isVisible());
        view.grab().save(test::buildDir() + QStringLiteral("/shots/slides-refused.png"));
    }
    EXPECT_FALSE(QFile::exists(calls)) << test::readFile(calls).toStdString();
}

TEST(SlideColumnTest, QueuedRendersFollowTheSlidesInView)
{
    std::vector<int> order;
    {
        const auto owned = plainColumn(12, "reprioritised", {800, 500}); // one slide in view
        SlideScroller& column = *owned;
        RenderGate gate; // released before the column waits for its renders
        column.show();
        // Both rendering threads hold the first two renders; the rest wait
        // in the queue: the near slides high, those ahead normal.
        ASSERT_TRUE(test::waitUntil([&] { return gate.count() == 2; }));
        column.goTo(4);
        gate.release();
        // The slides in view, the near ones and those ahead: eight renders
        // after the first two.
        ASSERT_TRUE(test::waitUntil([&] { return gate.count() >= 10 && inViewDrawn(column, 12); },
                                    std::chrono::seconds(20)))
            << [&] {
                   std::lock_guard held(gate.lock);
                   std::string s;
                   for (int slide : gate.started) s += std::to_string(slide) + " ";
                   for (int i = 0; i < 12; ++i)
                       s += "|" + std::to_string(i) + (column.tileFrame(i).intersects(column.visibleRect()) ? "v" : "") +
                            (column.shown(i) ? std::to_string(column.shown(i)->width()) : "-");
                   return s + " px " + std::to_string(column.pixelWidth());
               }();
        std::lock_guard held(gate.lock);
        order = gate.started;
    }
    ASSERT_GT(order.size(), 5u);
    EXPECT_EQ(std::set<int>(order.begin() + 2, order.begin() + 5), (std::set<int>{3, 4, 5}))
        << "the renders taken up after the move are the slides in view";
    // Slides 3 to 5 are in view now, those already queued moved up: then
    // the near ones, then those ahead; what left the plan never starts.
    // Of two threads' starts only neighbours may swap.
    const auto rank = [](int slide) {
        if (slide >= 3 && slide <= 5) return 3;
        if (slide == 2 || slide == 6 || slide == 7) return 2;
        if (slide == 8 || slide == 9) return 1;
        return 0;
    };
    for (size_t i = 2; i < order.size(); ++i) {
        EXPECT_GT(rank(order[i]), 0) << "slide " << order[i] << " left the plan";
        for (size_t j = i + 2; j < order.size(); ++j)
            EXPECT_GE(rank(order[i]), rank(order[j])) << order[i] << " before " << order[j];
    }
}

TEST(SlideColumnTest, LiveResizeRedrawsOnlyOnceItSettles)
{
    const auto owned = plainColumn(3, "live-resize", {600, 2000});
    SlideScroller& column = *owned;
    column.show();
    ASSERT_TRUE(test::waitUntil([&] { return inViewDrawn(column, 3); }, std::chrono::seconds(20)));
    const int before = column.shown(0)->width();
    column.resize(1400, 2000);
    ASSERT_TRUE(column.live());
    EXPECT_NE(column.pixelWidth(), before);
    // Slides that show a picture keep it while the resize runs.
    EXPECT_EQ(column.shown(0)->width(), before);
    ASSERT_TRUE(test::waitUntil([&] { return !column.live(); }));
    ASSERT_TRUE(test::waitUntil([&] { return column.shown(0)->width() == column.pixelWidth(); },
                                std::chrono::seconds(20)));
}

TEST(SlideColumnTest, ScrollsWithAGlideAndFindsTheSlideUnderThePointer)
{
    const auto owned = plainColumn(6, "glide", {800, 500});
    SlideScroller& column = *owned;
    column.show();
    ASSERT_TRUE(test::waitUntil([&] { return column.slideSize().width() > 0; }));
    struct Case {
        const char* name;
        bool reduced;
        bool animated;
        bool glides;
    };
    const Case cases[] = {
        {"smooth", false, true, true},
        {"plain", false, false, false},
        {"smooth with reduced motion", true, true, false},
    };
    std::optional<test::PinnedMotion> pinned;
    for (const Case& c : cases) {
        pinned.emplace(c.reduced);
        column.goTo(0);
        column.scrollBy(300, c.animated);
        EXPECT_EQ(column.gliding(), c.glides) << c.name;
        if (c.glides) {
            EXPECT_LT(column.visibleRect().top(), 299) << c.name;
        }
        ASSERT_TRUE(test::waitUntil([&] { return !column.gliding(); })) << c.name;
        EXPECT_NEAR(column.visibleRect().top(), 300, 1) << c.name;
    }
    pinned.reset();
    // A glide past the end stops at the end.
    column.scrollBy(1e6, true);
    ASSERT_TRUE(test::waitUntil([&] { return !column.gliding(); }));
    EXPECT_EQ(column.verticalScrollBar()->value(), column.verticalScrollBar()->maximum());

    // The file viewer's menu asks for the row of the slide under the pointer.
    column.goTo(2);
    const QRectF tile = column.tileFrame(2);
    const QPoint overSlide = column.viewport()->mapToGlobal(
        QPoint(int(tile.center().x() - column.visibleRect().left()), int(tile.center().y() - column.visibleRect().top())));
    const auto entry = SlideScroller::menuEntry(overSlide);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->item.title, "Copy slide");
    EXPECT_EQ(entry->item.icon, "document.on.document");
    const QPoint besideSlide = column.viewport()->mapToGlobal(QPoint(3, 200));
    EXPECT_FALSE(SlideScroller::menuEntry(besideSlide)) << "beside the slides";
    EXPECT_FALSE(SlideScroller::menuEntry(column.viewport()->mapToGlobal(QPoint(400, 5000)))) << "outside the column";
    column.hide();
    EXPECT_FALSE(SlideScroller::menuEntry(overSlide)) << "a hidden column offers nothing";
}
