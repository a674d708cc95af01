/*
 * Checks how LinkCapture queues, stores and reports pictures of links, with the page capture
 * replaced by FakeShooter so that each test decides when and how a capture ends. The usual path is
 * a request, a wait until the fake has been asked, an answer, and a wait until the item leaves
 * pending(). After that the tests look at the files in the shots folder, the library's rows and
 * the toasts. LinkCapture and Toasts are shared by the whole process, so the fixture resets the
 * first around every test and the tests that count toasts reset the second. The plain TEST cases
 * check helpers that need no library: pixel samples, titles, addresses, JPEG writing and the
 * pasteboard.
 */
#include "SharedLibrary.h"
#include "support/TestSupport.h"

#include "canvas/model/CanvasClipboard.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "library/LinkCaptures.h"
#include "library/LinkItem.h"
#include "library/SQLite.h"
#include "websites/LinkCapture.h"
#include "websites/WebShot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QNetworkInformation>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;
using Kind = WebShot::Failure::Kind;

namespace {

// Stands in for the page capture: keeps each request until the test answers it.
struct FakeShooter {
    // One request as LinkCapture made it. Its callback is held here, and until it is called the
    // capture counts as running and keeps its slot.
    struct Asked {
        QUrl url;
        double timeout = 0;
        bool typed = false;
        WebShot::Done done;
    };
    std::vector<Asked> asked;

    LinkCapture::Shooter shooter()
    {
        // The function refers to this object, so the fake has to outlive its use by LinkCapture;
        // the fixture owns it and resets LinkCapture in TearDown.
        return [this](const QUrl& url, double timeout, bool typed, WebShot::Done done) {
            asked.push_back({url, timeout, typed, std::move(done)});
        };
    }
    // Ends request i with the given result, in whatever order the test likes. The callback is
    // moved out of the list before it runs, so a new request that grows the list meanwhile cannot
    // move it away under the call. Each request can therefore be answered once, and an index that
    // was not asked throws.
    void answer(size_t i, const WebShot::Result& result)
    {
        WebShot::Done done = std::move(asked.at(i).done);
        done(result);
    }
};

// The image has the full viewport size, as a real capture would. Title, texts and final address
// stay unset until a test fills them in.
WebShot::Page pageOf(QColor colour)
{
    WebShot::Page page;
    page.image = QImage(WebShot::viewportWidth, WebShot::viewportHeight, QImage::Format_RGB32);
    page.image.fill(colour);
    return page;
}

// What a completion was called with. The comparison tells a missing message from an empty one:
// none means the request was dropped without a reason to show.
struct Told {
    bool ok;
    std::optional<QString> message;
    bool operator==(const Told&) const = default;
};

// Finds the JPEGs whose names start with a dot, the form in which a new picture is written before
// it takes its place. QDir leaves such names out unless Hidden is given. An empty list after a
// capture means that no half-finished file stayed behind.
QStringList hiddenFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.jpg")}, QDir::Files | QDir::Hidden);
}

class LinkCaptureTest : public test::SharedLibrary {
protected:
    // The reset comes first so that nothing from an earlier test is running when the new library
    // and the fake are put in. The shots folder is read last, since the library keeps a list of
    // taken pictures in memory.
    void SetUp() override
    {
        SharedLibrary::SetUp();
        capture().resetForTesting();
        capture().useLibrary(library());
        capture().setShooterForTesting(fake.shooter());
        library().cardCaches().readNativeShots(library().dataDir() + QStringLiteral("/shots"));
    }
    // Some tests switch the tool server mode on, and a failed ASSERT leaves a test early, so it is
    // switched off here for the next one.
    void TearDown() override
    {
        capture().resetForTesting();
        setToolServer(false);
        SharedLibrary::TearDown();
    }

    LinkCapture& capture() { return LinkCapture::shared(); }
    QString shots() const { return Library::shared().dataDir() + QStringLiteral("/shots"); }

    // The item is named by its host, the name a new link is given, so a page's title may replace
    // it. It is read from the library again because the copy returned by add() was made before the
    // address was set.
    Node link(const QString& address)
    {
        Node node = add(NodeKind::link, QUrl(address).host());
        library().setLoadedURL(node.id, address);
        return *library().node(node.id);
    }

    // The completion writes into the caller's vector by reference, so that vector has to live
    // until the capture has ended. Counting its entries also shows whether a request was told
    // twice.
    LinkCapture::Completion into(std::vector<Told>& told)
    {
        return [&told](bool ok, const std::optional<QString>& message) { told.push_back({ok, message}); };
    }

    FakeShooter fake;
};

} // namespace

TEST_F(LinkCaptureTest, TwoRunAtATimeAndOneCaptureServesEveryRequestForAnItem)
{
    const Node a = link(QStringLiteral("https://a.example/")), b = link(QStringLiteral("https://b.example/")),
               c = link(QStringLiteral("https://c.example/"));
    // Item a is asked for twice with separate completions, b once with one and c without any. That
    // makes four requests for three items, and two slots.
    std::vector<Told> first, second, other;
    capture().capture(a.id, QUrl(*a.url), into(first));
    capture().capture(a.id, QUrl(*a.url), into(second));
    capture().capture(b.id, QUrl(*b.url), into(other));
    capture().capture(c.id, QUrl(*c.url));
    EXPECT_TRUE(fake.asked.empty()) << "captures start after the request has returned";
    ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 2; }));
    ASSERT_EQ(fake.asked.size(), 2u) << "one capture for the item asked twice, and at most two at a time";
    EXPECT_EQ(fake.asked[0].url, QUrl(*a.url));
    // pending() holds the waiting items as well as the running ones, capturing() the running ones
    // alone, so c is in the first set and not in the second.
    EXPECT_EQ(capture().pending(), (QSet<QString>{a.id, b.id, c.id}));
    EXPECT_EQ(capture().capturing(), (QSet<QString>{a.id, b.id}));

    // A taken page becomes the item's JPEG picture, written whole.
    fake.answer(0, pageOf(QColor(200, 30, 30)));
    // A page still has to be written and stored after the answer, so this waits. The failure
    // further down is checked straight after its answer.
    ASSERT_TRUE(waitUntil([&] { return !capture().pending().contains(a.id); }));
    EXPECT_EQ(first, (std::vector<Told>{{true, std::nullopt}}));
    EXPECT_EQ(second, first) << "both requests hear the one result, in order";
    const QString picture = shots() + u'/' + a.id + QStringLiteral(".jpg");
    QImage written(picture);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(1440, 900));
    // JPEG does not keep colours exactly, hence the margin of 8 around the red of 200.
    EXPECT_NEAR(written.pixelColor(700, 450).red(), 200, 8);
    EXPECT_TRUE(library().nativeShots().contains(a.id));
    EXPECT_EQ(library().shotURL(a.id), picture);
    // The hidden file the picture was first written to must have been moved into place.
    EXPECT_TRUE(hiddenFiles(shots()).isEmpty());
    // The freed slot goes to the third item.
    ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 3; }));
    EXPECT_EQ(fake.asked[2].url, QUrl(*c.url));

    // A failure leaves a marker that holds automatic captures back, and
    // the item is not asked for again in this run.
    fake.answer(1, WebShot::Failure::load(QStringLiteral("Could not connect to the server.")));
    EXPECT_EQ(other, (std::vector<Told>{{false, QStringLiteral("Could not connect to the server.")}}));
    EXPECT_TRUE(QFileInfo::exists(shots() + u'/' + b.id + QStringLiteral(".none")));
    EXPECT_FALSE(QFileInfo::exists(shots() + u'/' + b.id + QStringLiteral(".jpg")));
    // Here b has a fresh marker and a has its picture, so neither is asked for, although c uses
    // only one of the two slots.
    capture().captureIfNeeded(b.id, QUrl(*b.url));
    capture().captureIfNeeded(a.id, QUrl(*a.url));
    EXPECT_EQ(fake.asked.size(), 3u);
    // An explicit request does not look at what was tried; a success
    // removes the marker.
    capture().capture(b.id, QUrl(*b.url));
    // The fourth request must be b's: answering it empties b from pending(), which would not
    // happen if one of the two calls above had started something.
    ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 4; }));
    fake.answer(3, pageOf(Qt::white));
    ASSERT_TRUE(waitUntil([&] { return !capture().pending().contains(b.id); }));
    EXPECT_FALSE(QFileInfo::exists(shots() + u'/' + b.id + QStringLiteral(".none")));
    // The request for c has been open all this time and is answered after a later one. With it the
    // last slot is given back.
    fake.answer(2, WebShot::Failure::timeout());
    EXPECT_TRUE(capture().pending().isEmpty());
    EXPECT_TRUE(capture().capturing().isEmpty());
    EXPECT_EQ(capture().running(), 0);
}

TEST_F(LinkCaptureTest, ItemsGoneOrInTheTrashAreDroppedAndPutBackFindsThemAgain)
{
    const ScopedProvider<LinkCaptures> keep(LinkCaptures::current()); // taken back at the end
    // Registering makes LinkCapture the one the library turns to, which is how putBack() below
    // leads to a capture that the test does not ask for itself.
    LinkCapture::registerWithLibrary();
    const Node kept = link(QStringLiteral("https://kept.example/"));
    const Node trashed = link(QStringLiteral("https://trashed.example/"));
    const Node pictured = link(QStringLiteral("https://pictured.example/"));
    std::vector<Told> toldTrashed, toldGone;
    // Two slots taken, so the next ones wait their turn.
    capture().capture(kept.id, QUrl(*kept.url));
    capture().capture(pictured.id, QUrl(*pictured.url));
    capture().capture(trashed.id, QUrl(*trashed.url), into(toldTrashed));
    capture().capture(QStringLiteral("no-such-item"), QUrl(QStringLiteral("https://gone.example/")), into(toldGone));
    // The item is still waiting when it goes to the Trash, so it is the look at its turn, not the
    // one at the request, that has to drop it.
    library().moveToTrash({trashed.id});
    ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 2; }));
    fake.answer(0, WebShot::Failure::blank());
    fake.answer(1, pageOf(Qt::gray));
    ASSERT_TRUE(waitUntil([&] { return capture().pending().isEmpty(); }));
    // Dropped requests are still told, with false and no message, so no caller waits for ever.
    EXPECT_EQ(toldTrashed, (std::vector<Told>{{false, std::nullopt}}));
    EXPECT_EQ(toldGone, (std::vector<Told>{{false, std::nullopt}}));
    EXPECT_EQ(fake.asked.size(), 2u) << "nothing is taken for an item in the Trash or gone";

    // Put back (in a folder, with a link that already has its picture):
    // only the one without a picture is asked for.
    const Node folder = add(NodeKind::folder, QStringLiteral("Sites"));
    // The link with a picture goes inside the folder, so putting the folder back has to look at
    // its contents too and then find nothing to do there.
    library().move({pictured.id}, folder.id);
    library().moveToTrash({folder.id});
    library().putBack({trashed.id, folder.id});
    ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 3; }));
    EXPECT_EQ(fake.asked[2].url, QUrl(*trashed.url));
    fake.answer(2, pageOf(Qt::gray));
    // When nothing is pending any more, the count below is final: a request for the pictured link
    // would have shown up as a fourth.
    ASSERT_TRUE(waitUntil([&] { return capture().pending().isEmpty(); }));
    EXPECT_EQ(fake.asked.size(), 3u);
}

TEST_F(LinkCaptureTest, NothingIsTakenInTheToolServer)
{
    const Node site = link(QStringLiteral("https://site.example/"));
    // The link is made first, so the mode is what stops the captures and not a missing item.
    setToolServer(true);
    std::vector<Told> told;
    capture().capture(site.id, QUrl(*site.url), into(told));
    capture().captureAllMissing();
    capture().captureMissing({site.id});
    capture().captureIfNeeded(site.id, QUrl(*site.url));
    // Checked without waiting for events, since the refusal comes before capture() returns. The
    // other three calls take no completion, so there is one entry.
    EXPECT_EQ(told, (std::vector<Told>{{false, std::nullopt}})) << "told at once";
    EXPECT_TRUE(capture().pending().isEmpty());
    EXPECT_TRUE(capture().capturing().isEmpty());
}

TEST_F(LinkCaptureTest, OpeningAsksForTheLinksThatHaveNoPictureAndNoFreshMarker)
{
    const Node bare = link(QStringLiteral("https://bare.example/"));
    const Node failed = link(QStringLiteral("https://failed.example/"));
    const Node old = link(QStringLiteral("https://old.example/"));
    const Node webp = link(QStringLiteral("https://webp.example/"));
    // A link without an address has nothing to be captured from and must be passed over.
    const Node noAddress = add(NodeKind::link, QStringLiteral("nothing"));
    const Node binned = link(QStringLiteral("https://binned.example/"));
    library().moveToTrash({binned.id});
    // The marker's time is what counts, not its contents, so an empty file will do. This one was
    // made just now and holds its item back.
    test::writeFile(shots() + u'/' + failed.id + QStringLiteral(".none"), "");
    test::writeFile(shots() + u'/' + old.id + QStringLiteral(".none"), "");
    // Two days is past the one day a marker holds, so this item is due again.
    ASSERT_TRUE(test::setModified(shots() + u'/' + old.id + QStringLiteral(".none"),
                                  double(QDateTime::currentSecsSinceEpoch() - 2 * 86400)));
    // One byte is no picture, but the check goes by the file being there and does not read it.
    test::writeFile(shots() + u'/' + webp.id + QStringLiteral(".webp"), "x");
    capture().captureAllMissing();
    ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 2; }));
    // Collected as a set, because the order in which the links are asked for is not part of the
    // rule.
    QSet<QUrl> asked;
    for (const auto& a : fake.asked) asked.insert(a.url);
    EXPECT_EQ(asked, (QSet<QUrl>{QUrl(*bare.url), QUrl(*old.url)}));
    (void)noAddress;
}

TEST_F(LinkCaptureTest, WhetherTheFilesCallForACapture)
{
    const QString folder = shots();
    const QString id = QStringLiteral("m");
    const QString marker = folder + QStringLiteral("/m.none");
    test::writeFile(marker, "");
    // Ages are counted from the time the file system gave the marker, not from the clock, so the
    // border cases come out exact.
    const QDateTime made = QFileInfo(marker).lastModified();
    struct Case {
        qint64 age;
        bool needed;
    };
    // A marker holds for one day, its last second included: at 86400 seconds no capture is needed,
    // at 86401 one is.
    for (const Case& c : {Case{23 * 3600, false}, Case{86400, false}, Case{86401, true}, Case{25 * 3600, true}}) {
        SCOPED_TRACE(c.age);
        EXPECT_EQ(LinkCapture::needsShot(id, folder, made.addSecs(c.age)), c.needed);
    }
    QFile::remove(marker);
    // With neither a marker nor a picture the item needs a capture.
    EXPECT_TRUE(LinkCapture::needsShot(id, folder));
    // Either kind of picture is enough by itself. Each is removed again so that the next round
    // sees just one.
    for (const char* picture : {"/m.jpg", "/m.webp"}) {
        test::writeFile(folder + QString::fromLatin1(picture), "x");
        EXPECT_FALSE(LinkCapture::needsShot(id, folder)) << picture;
        QFile::remove(folder + QString::fromLatin1(picture));
    }
}

TEST_F(LinkCaptureTest, OfflineFailuresWaitForTheNetwork)
{
    const Node site = link(QStringLiteral("https://site.example/"));
    std::vector<Told> told;
    capture().capture(site.id, QUrl(*site.url), into(told));
    ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 1; }));
    fake.answer(0, WebShot::Failure::offline());
    // Being offline is told to the caller at once, although the item is kept for another try.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].message, WebShot::Failure::offline().description());
    EXPECT_TRUE(told[0].message->startsWith(QStringLiteral("This computer isn’t connected")));
    EXPECT_TRUE(capture().offline().contains(site.id));
    // A marker would hold the item back for a day, while this one should be tried as soon as the
    // network returns.
    EXPECT_FALSE(QFileInfo::exists(shots() + u'/' + site.id + QStringLiteral(".none"))) << "no marker";
    // It takes a change from offline to online to ask again, so the loss is reported first.
    capture().networkChanged(false);
    capture().networkChanged(true);
    ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 2; })) << "asked again once the network is back";
    EXPECT_TRUE(capture().offline().isEmpty());
    capture().networkChanged(true);
    EXPECT_TRUE(capture().pending().contains(site.id));
    EXPECT_EQ(fake.asked.size(), 2u) << "a second report of the same state asks for nothing";
    // Any failure while offline counts as offline.
    capture().networkChanged(false);
    // A timeout says nothing about the network by itself. It is the state reported just before
    // that puts the item among the offline ones.
    fake.answer(1, WebShot::Failure::timeout());
    EXPECT_TRUE(capture().offline().contains(site.id));
    capture().networkChanged(true);
    ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 3; }));
    fake.answer(2, pageOf(Qt::white));
    ASSERT_TRUE(waitUntil([&] { return capture().pending().isEmpty(); }));
}

// A stand-in for the network (the test driver's) speaks through the system
// monitor's own signal, as a change of the network would come, and from
// then on the system's own reports are not listened to.
TEST_F(LinkCaptureTest, TheNetworkStandInSpeaksThroughTheSystemMonitor)
{
    const Node site = link(QStringLiteral("https://site.example/"));
    capture().capture(site.id, QUrl(*site.url));
    ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 1; }));
    // Qt gives no instance until a backend has been loaded, so a capture has to come first.
    QNetworkInformation* monitor = QNetworkInformation::instance();
    ASSERT_TRUE(monitor) << "the first capture wires the system's network monitor";
    QSignalSpy heard(monitor, &QNetworkInformation::reachabilityChanged);
    ASSERT_TRUE(capture().standInNetwork(false));
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0][0].value<QNetworkInformation::Reachability>(), QNetworkInformation::Reachability::Disconnected);
    fake.answer(0, WebShot::Failure::timeout());
    EXPECT_TRUE(capture().offline().contains(site.id)) << "a failure while offline waits for the network";

    Q_EMIT monitor->reachabilityChanged(QNetworkInformation::Reachability::Online); // the system's own report
    // Lets anything the signal may have queued run first; otherwise the checks below could pass
    // merely because it had not been handled yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(capture().offline().contains(site.id));
    EXPECT_EQ(fake.asked.size(), 1u);

    ASSERT_TRUE(capture().standInNetwork(true));
    ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 2; })) << "asked again once the stand-in is back online";
    fake.answer(1, pageOf(Qt::white));
    ASSERT_TRUE(waitUntil([&] { return capture().pending().isEmpty(); }));
}

TEST_F(LinkCaptureTest, TakingThePictureAgainTellsItsProgressAndResultInOneToast)
{
    const Node site = link(QStringLiteral("https://site.example/"));
    struct Case {
        std::optional<WebShot::Result> result; // none: the item is gone at its turn
        QString title;
        std::optional<QString> description;
        QString icon;
    };
    // A success needs no description and a failure shows its own reason. An item that is gone has
    // no reason to give, so general words take its place.
    const std::vector<Case> cases = {
        {pageOf(Qt::white), QStringLiteral("New picture taken"), std::nullopt, QStringLiteral("checkmark")},
        {WebShot::Failure::timeout(), QStringLiteral("Couldn’t take a new picture"),
         QStringLiteral("The page took too long to load. Try again in a moment."),
         QStringLiteral("exclamationmark.circle")},
        {std::nullopt, QStringLiteral("Couldn’t take a new picture"),
         QStringLiteral("The site couldn’t be reached, or it doesn’t allow it. Try again later."),
         QStringLiteral("exclamationmark.circle")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The toasts and the fake's list start empty in each round, so the first toast and request
        // 0 belong to this case.
        Toasts::shared().resetForTesting();
        fake.asked.clear();
        // An id the library does not know takes the path where the item is gone at its turn; the
        // fake is then never asked and there is nothing to answer.
        const QString id = c.result ? site.id : QStringLiteral("gone");
        capture().retake(id, QUrl(*site.url));
        // The first toast is there as soon as retake() returns, before any capture has started.
        ASSERT_EQ(Toasts::shared().items().size(), 1u);
        EXPECT_EQ(Toasts::shared().items()[0].title, QStringLiteral("Taking a new picture…"));
        EXPECT_EQ(Toasts::shared().items()[0].icon, QStringLiteral("arrow.clockwise"));
        // A second request while it runs starts nothing more and follows it.
        if (c.result) {
            capture().retake(id, QUrl(*site.url));
            ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 1; }));
            fake.answer(0, *c.result);
        }
        ASSERT_TRUE(waitUntil([&] { return capture().pending().isEmpty(); }));
        const Toasts::Toast* last = Toasts::shared().latest();
        ASSERT_TRUE(last);
        EXPECT_EQ(last->title, c.title);
        EXPECT_EQ(last->description, c.description);
        EXPECT_EQ(last->icon, c.icon);
        // The second request joined the running capture, so its progress toast must have been
        // replaced too, not just the latest one.
        for (const Toasts::Toast& toast : Toasts::shared().items())
            EXPECT_NE(toast.title, QStringLiteral("Taking a new picture…")) << "each result replaces its own first toast";
    }
}

TEST(WebShotPixels, BlankAndSameSamples)
{
    // A sample is 160 by 100 pixels of 4 bytes, so 64000 bytes. This makes one with every byte the
    // same.
    const auto plain = [](unsigned char v) { return QByteArray(64000, char(v)); };
    EXPECT_TRUE(WebShot::isBlank(plain(200)));
    // Three bytes are less than one pixel, and a sample without a whole pixel counts as blank.
    EXPECT_TRUE(WebShot::isBlank(QByteArray(3, 'x')));
    QByteArray nearly = plain(200);
    // Byte 4000 is the first channel of pixel 1000. A difference of 10 from the rest is let
    // through and 11 is not, so 210 is blank beside 200 and 211 is not.
    nearly[4000] = char(210);
    EXPECT_TRUE(WebShot::isBlank(nearly)) << "10 off is still the same colour";
    nearly[4000] = char(211);
    EXPECT_FALSE(WebShot::isBlank(nearly));
    nearly = plain(200);
    // Byte 4003 is the fourth byte of the same pixel. It carries no colour, so even 0 beside 200
    // changes nothing.
    nearly[4003] = char(0); // the unused byte does not count
    EXPECT_TRUE(WebShot::isBlank(nearly));

    // Changes one channel of the first so many pixels, which lets the number of pixels and the
    // size of the change be tested apart.
    const auto differing = [&](int pixels, int by) {
        QByteArray changed = plain(100);
        for (int p = 0; p < pixels; ++p) changed[p * 4 + 1] = char(100 + by);
        return changed;
    };
    struct Case {
        int pixels, by;
        bool same;
    };
    // A pixel counts as changed from a difference of 25 on, and 534 such pixels of 16000, just
    // over one in thirty, make the samples differ. With 24 even all 16000 changed pixels leave
    // them the same.
    for (const Case& c : {Case{533, 25, true}, Case{534, 25, false}, Case{16000, 24, true}, Case{0, 0, true}}) {
        SCOPED_TRACE(c.pixels);
        EXPECT_EQ(WebShot::looksSame(plain(100), differing(c.pixels, c.by)), c.same);
    }
    // One pixel fewer makes the samples different whatever they hold. Samples without a whole
    // pixel are not the same either, even when their bytes match.
    EXPECT_FALSE(WebShot::looksSame(plain(1), QByteArray(63996, char(1))));
    EXPECT_FALSE(WebShot::looksSame(QByteArray(2, 'a'), QByteArray(2, 'a')));

    QImage half(1440, 900, QImage::Format_RGB32);
    half.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so it has let go of the image
    // before the sample is taken.
    QPainter(&half).fillRect(0, 0, 1440, 450, QColor(0, 0, 255));
    const QByteArray sample = WebShot::sample(half);
    ASSERT_EQ(sample.size(), 64000);
    // The sample is a ninth of the image each way, so the blue upper 450 lines become rows 0 to
    // 49. A row takes 640 bytes: row 10 is blue, row 90 white, in the order red, green, blue. The
    // length of 3 is given because the expected bytes contain zeros, which would end a plain
    // string.
    EXPECT_EQ(QByteArray(sample.constData() + 10 * 640, 3), QByteArray("\x00\x00\xff", 3));
    EXPECT_EQ(QByteArray(sample.constData() + 90 * 640, 3), QByteArray("\xff\xff\xff", 3));
}

TEST(WebShotText, TitlesOnOneLineAndOnlyWebAddressesLoad)
{
    EXPECT_EQ(WebShot::cleanTitle(QStringLiteral("  A\n\ttitle   with   runs \r\n")), QStringLiteral("A title with runs"));
    // Long titles are cut to 255 characters.
    EXPECT_EQ(WebShot::cleanTitle(QString(300, u'x')).size(), 255);
    struct Case {
        const char* url;
        bool loads;
    };
    for (const Case& c : {Case{"http://example.com/", true}, Case{"HTTPS://example.com/a?b", true},
                          Case{"https://127.0.0.1:8080/", true}, Case{"file:///etc/passwd", false},
                          Case{"ftp://example.com/", false}, Case{"javascript:alert(1)", false},
                          Case{"data:text/html,hi", false}, Case{"qrc:/x", false}, Case{"corbelia-page://local/x", false},
                          Case{"chrome://settings", false}, Case{"http:///nohost", false}, Case{"", false}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(WebShot::mayLoad(QUrl(QString::fromLatin1(c.url))), c.loads);
    }
}

TEST(LinkCaptureJPEG, WritesWholeHiddenFilesOrNothing)
{
    QTemporaryDir dir;
    QImage picture(64, 32, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 10));
    // The caller gets the full path of a finished hidden file and moves or removes it itself.
    const std::optional<QString> written = LinkCapture::writeHiddenJPEG(picture, dir.path(), 0.82);
    ASSERT_TRUE(written);
    EXPECT_EQ(QFileInfo(*written).path(), dir.path());
    // The one file in the folder is the one returned, so no second working file was left beside
    // it.
    EXPECT_EQ(hiddenFiles(dir.path()), QStringList{QFileInfo(*written).fileName()});
    QImageReader reader(*written);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_NEAR(reader.read().pixelColor(30, 16).green(), 200, 6);
    // Removed so that the listing at the end, which includes hidden names, must come out empty.
    QFile::remove(*written);
    // Nothing can be written, or nothing to write: none, no file left behind.
    EXPECT_FALSE(LinkCapture::writeHiddenJPEG(picture, dir.path() + QStringLiteral("/gone"), 0.82));
    // A null image has nothing to encode and must give none without leaving an empty file.
    EXPECT_FALSE(LinkCapture::writeHiddenJPEG(QImage(), dir.path(), 0.82));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST(LinkCaptureAddresses, WebAddressesOnThePasteboard)
{
    // What lies on the pasteboard, as a list of addresses or as text, and the addresses that
    // should be read from it in order.
    struct Case {
        QList<QUrl> urls;
        QString text;
        QStringList found;
    };
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"));
    // In a list of addresses the file is passed over and the web address kept. Text is stricter:
    // blank lines and spaces around a line are ignored, but every other line has to be one web
    // address with a host, or nothing is taken at all. Repeated lines stay repeated, so two equal
    // lines give two links.
    const std::vector<Case> cases = {
        {{file, QUrl(QStringLiteral("https://example.com/a"))}, {}, {QStringLiteral("https://example.com/a")}},
        {{file}, QStringLiteral("/tmp/a.txt"), {}},
        {{}, QStringLiteral("\n  https://a.example/one \t\n\n\thttp://b.example/two  \n"),
         {QStringLiteral("https://a.example/one"), QStringLiteral("http://b.example/two")}},
        {{}, QStringLiteral("https://a.example/one\nand a word"), {}},
        {{}, QStringLiteral("https://a.example/one https://b.example/"), {}},
        {{}, QStringLiteral("mailto:someone@example.com"), {}},
        {{}, QStringLiteral("https:///no-host"), {}},
        // A pasted line is kept as written, its scheme and host in their case.
        {{}, QStringLiteral("HTTPS://Example.COM/Up"), {QStringLiteral("HTTPS://Example.COM/Up")}},
        {{}, QStringLiteral("https://a.example/\r\nhttps://a.example/"), {QStringLiteral("https://a.example/"),
                                                                         QStringLiteral("https://a.example/")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QMimeData data;
        // Each format is set only when the case has it, so that an absent one is really absent and
        // not present but empty.
        if (!c.urls.isEmpty()) data.setUrls(c.urls);
        if (!c.text.isEmpty()) data.setText(c.text);
        QStringList found;
        for (const WebAddress& address : CanvasClipboard::webURLs(data)) {
            found.append(address.text);
            // The checks read the parse, which holds the same address.
            EXPECT_EQ(address.url, QUrl(address.text)) << address.text.toStdString();
        }
        EXPECT_EQ(found, c.found);
    }
}

// A stored capture writes the link's row, its address and search text, and
// takes the page's title while the item still has the one it was given.
TEST_F(LinkCaptureTest, ACaptureStoresItsTextsAndTitleOrNothingWhenTheStoreFails)
{
    const Node named = link(QStringLiteral("https://news.example/story"));
    const Node kept = add(NodeKind::link, QStringLiteral("My own name"));
    library().setLoadedURL(kept.id, QStringLiteral("https://kept.example/"));
    // This item already has a row with notes before its first capture, so storing has to add to
    // the row and keep the notes.
    library().db()->run(QStringLiteral("INSERT INTO links (node_id, url, notes) VALUES (?, ?, 'Read later')"),
                        {kept.id, QStringLiteral("https://kept.example/")});
    std::vector<Told> told;
    capture().capture(named.id, QUrl(*named.url), into(told));
    capture().capture(kept.id, QUrl(QStringLiteral("https://kept.example/")), into(told));
    ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 2; }));
    WebShot::Page page = pageOf(Qt::white);
    page.title = QStringLiteral("The story");
    page.excerpt = QStringLiteral("What happened.");
    page.readable = QStringLiteral("The whole story.");
    page.finalURL = QUrl(QStringLiteral("https://news.example/story?ref=1"));
    // Read before the first answer, so the comparison below covers both captures.
    const qint64 tree = library().treeRevision();
    fake.answer(0, page);
    // The same page answers the second request without an address or an excerpt, which leaves that
    // item's name and address nothing to change.
    page.finalURL.reset();
    page.excerpt.clear();
    fake.answer(1, page);
    ASSERT_TRUE(waitUntil([&] { return capture().pending().isEmpty(); }));
    EXPECT_EQ(told, (std::vector<Told>{{true, std::nullopt}, {true, std::nullopt}}));
    EXPECT_EQ(library().node(named.id)->title, QStringLiteral("The story"));
    EXPECT_EQ(library().node(named.id)->url, QStringLiteral("https://news.example/story?ref=1"));
    EXPECT_EQ(library().node(kept.id)->title, QStringLiteral("My own name"));
    // Two captures move the revision by one: the first changes its item's title and address
    // together, the second changes neither.
    EXPECT_EQ(library().treeRevision(), tree + 1);
    // Reads one text from the first row found, or an empty string if there is no row. In SQL,
    // joining with || gives NULL when any part is NULL, so the joined texts below also show that
    // every column was filled.
    const auto row = [&](const QString& sql, const QString& id) {
        const auto rows = library().db()->query<QString>(sql, {id}, [](SQLite::Statement& s) { return s.string(0); });
        return rows.empty() ? QString() : rows.front();
    };
    // The row keeps the address that was asked for next to the one the page ended at, while the
    // item itself has taken the second.
    EXPECT_EQ(row(QStringLiteral("SELECT url || '|' || final_url || '|' || excerpt FROM links WHERE node_id = ?"), named.id),
              QStringLiteral("https://news.example/story|https://news.example/story?ref=1|What happened."));
    EXPECT_EQ(row(QStringLiteral("SELECT source || '|' || text FROM node_text WHERE node_id = ?"), named.id),
              QStringLiteral("link|What happened.\nThe whole story."));
    EXPECT_EQ(row(QStringLiteral("SELECT text FROM node_text WHERE node_id = ?"), kept.id),
              QStringLiteral("Read later\nThe whole story.")) << "notes first, no empty line for the empty excerpt";
    // Read from the database as well, because node() alone would not show that the new title was
    // written there.
    EXPECT_EQ(row(QStringLiteral("SELECT title FROM nodes WHERE id = ?"), named.id), QStringLiteral("The story"));

    // A store that cannot commit keeps the old picture and rows and fails the capture.
    const QString picture = shots() + u'/' + named.id + QStringLiteral(".jpg");
    // The picture's bytes are kept for an exact comparison; a new encoding of it would not pass.
    const QByteArray before = [&] {
        QFile f(picture);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(before.isEmpty());
    // The item already has its links row, so its second capture has to update it, and the trigger
    // makes that statement fail.
    library().db()->run(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON links BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    std::vector<Told> failed;
    capture().capture(named.id, QUrl(*named.url), into(failed));
    ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 3; }));
    // The title and the image both differ from the stored ones, so anything that slipped through
    // the failed store would be seen below.
    page.title = QStringLiteral("Another title");
    page.image.fill(Qt::black);
    fake.answer(2, page);
    ASSERT_TRUE(waitUntil([&] { return capture().pending().isEmpty(); }));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_FALSE(failed[0].ok);
    EXPECT_TRUE(failed[0].message.has_value());
    QFile after(picture);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before) << "the old picture stays";
    EXPECT_TRUE(hiddenFiles(shots()).isEmpty()) << "the new one is gone";
    // The marker now stands beside the old picture, which goes on being shown.
    EXPECT_TRUE(QFileInfo::exists(shots() + u'/' + named.id + QStringLiteral(".none")));
    EXPECT_EQ(library().node(named.id)->title, QStringLiteral("The story"));
    library().db()->run(QStringLiteral("DROP TRIGGER refuse"));
}

// A link that only had the older kind of picture gets the new one in its
// place: the old file goes and the item counts among the taken pictures.
TEST_F(LinkCaptureTest, ANewPictureReplacesAnOlderKindOfPicture)
{
    const Node site = link(QStringLiteral("https://old.example/"));
    const QString webp = shots() + u'/' + site.id + QStringLiteral(".webp");
    QImage old(40, 30, QImage::Format_RGB32);
    old.fill(Qt::blue);
    QDir().mkpath(shots());
    // Qt may have no WebP writer here. A file with the right name is then enough, since the
    // picture is found by its name and not decoded.
    ASSERT_TRUE(old.save(webp, "webp") || test::writeFile(webp, "RIFF"));
    // The file was put there without the library's knowledge, so its list of pictures has to be
    // read again.
    library().cardCaches().readNativeShots(shots());
    // The list of taken pictures leaves the older kind out, yet shotURL() still falls back to it
    // as long as there is nothing newer.
    ASSERT_FALSE(library().nativeShots().contains(site.id));
    EXPECT_EQ(library().shotURL(site.id), webp);

    std::vector<Told> told;
    capture().capture(site.id, QUrl(*site.url), into(told));
    ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 1; }));
    EXPECT_EQ(fake.asked[0].timeout, 25) << "the page capture gets the whole limit a capture has";
    fake.answer(0, pageOf(QColor(30, 160, 60)));
    ASSERT_TRUE(waitUntil([&] { return capture().pending().isEmpty(); }));
    EXPECT_EQ(told, (std::vector<Told>{{true, std::nullopt}}));
    const QString jpeg = shots() + u'/' + site.id + QStringLiteral(".jpg");
    // The old file must be gone, or the item would have two pictures in the folder.
    EXPECT_FALSE(QFileInfo::exists(webp));
    EXPECT_TRUE(library().nativeShots().contains(site.id));
    EXPECT_EQ(library().shotURL(site.id), jpeg);
    EXPECT_NEAR(QImage(jpeg).pixelColor(100, 100).green(), 160, 8);
}

// The page was taken but the library could not keep it: the item fails
// with its marker and says so, online or not, since waiting for the network
// would not help.
TEST_F(LinkCaptureTest, AStoreThatCannotCommitFailsWithItsMarkerOnlineOrNot)
{
    // The page used here carries no text, but the store is still expected to reach this insert and
    // fail on it, after the JPEG has been written.
    library().db()->run(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON node_text BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "offline");
        // Each round makes its own link, so the marker of the first cannot stand in for the one
        // the second has to leave.
        const Node site = link(QStringLiteral("https://kept.example/"));
        Toasts::shared().resetForTesting();
        fake.asked.clear();
        // In the second round the network is reported gone before the capture starts. A failed
        // load would then be held for the network; a failed store must not be.
        capture().networkChanged(online);
        capture().retake(site.id, QUrl(*site.url));
        ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 1; }));
        fake.answer(0, pageOf(Qt::white));
        ASSERT_TRUE(waitUntil([&] { return capture().pending().isEmpty(); }));
        EXPECT_FALSE(capture().offline().contains(site.id)) << "not held for the network";
        EXPECT_TRUE(QFileInfo::exists(shots() + u'/' + site.id + QStringLiteral(".none")));
        EXPECT_FALSE(QFileInfo::exists(shots() + u'/' + site.id + QStringLiteral(".jpg")));
        // The JPEG was written but never moved into place, so it has to be removed as part of the
        // failure.
        EXPECT_TRUE(hiddenFiles(shots()).isEmpty());
        const Toasts::Toast* last = Toasts::shared().latest();
        ASSERT_TRUE(last);
        EXPECT_EQ(last->title, QStringLiteral("Couldn’t take a new picture"));
        EXPECT_EQ(last->description, QStringLiteral("The picture couldn’t be kept in the library. Try again."));
        EXPECT_EQ(Toasts::shared().items().size(), 1u) << "the result replaces the first toast";
    }
    // The last round left the network reported as gone, and the shared object would keep that.
    capture().networkChanged(true);
    library().db()->run(QStringLiteral("DROP TRIGGER refuse"));
}

// An address the person pasted or typed may be on their own network; the
// mark stays with the link (a relaunch, a redirect, a retake) for that host
// and port only, and links the tool server saves never get it.
TEST_F(LinkCaptureTest, OnlyAnAddressThePersonGaveMayLeadToTheirNetwork)
{
    const ScopedProvider<LinkCaptures> keep(LinkCaptures::current());
    LinkCapture::registerWithLibrary();
    const QUrl given(QStringLiteral("http://192.168.1.20:8080/"));
    // No capture is asked for here: adding the link starts it through the registered provider,
    // with the mark that the person gave the address.
    const std::optional<Node> typed = addLinkItem(library(), WebAddress::of(given), std::nullopt, QPointF());
    ASSERT_TRUE(typed);
    ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 1; }));
    EXPECT_TRUE(fake.asked[0].typed);
    WebShot::Page page = pageOf(Qt::white);
    // The page moves to another path on the same host and port, so the item's stored address is no
    // longer the one typed, yet the mark has to hold for it.
    page.finalURL = QUrl(QStringLiteral("http://192.168.1.20:8080/home"));
    fake.answer(0, page);
    ASSERT_TRUE(waitUntil([&] { return capture().pending().isEmpty(); }));

    // Adding the link in this mode stores it without a capture, so the fake's list does not grow.
    setToolServer(true);
    const std::optional<Node> saved = addLinkItem(library(), WebAddress::of(QUrl(QStringLiteral("http://10.0.0.5/"))), std::nullopt,
                                                   QPointF());
    setToolServer(false);
    ASSERT_TRUE(saved);

    // As after a relaunch: nothing of this run is remembered but the library.
    capture().resetForTesting();
    // The fake is put in again after the reset so that the requests below still come to the test.
    capture().setShooterForTesting(fake.shooter());
    struct Case {
        QString id;
        QUrl url;
        bool typed;
        const char* what;
    };
    const Case cases[] = {
        {typed->id, QUrl(*library().node(typed->id)->url), true, "the final address of the typed one"},
        {typed->id, QUrl(QStringLiteral("http://192.168.1.20:8081/")), false, "another port"},
        {typed->id, QUrl(QStringLiteral("http://192.168.1.21:8080/")), false, "another host"},
        {saved->id, QUrl(*saved->url), false, "saved by the tool server"},
    };
    for (const Case& c : cases) {
        const size_t before = fake.asked.size();
        // The plain request says nothing about who gave the address, so the flag the fake sees can
        // only come from what the library stored.
        capture().capture(c.id, c.url);
        ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == before + 1; })) << c.what;
        EXPECT_EQ(fake.asked.back().typed, c.typed) << c.what;
        // Answered before the next round, or a second request for the same item would join this
        // capture and not be asked with its own address. The marker it leaves does not stop
        // explicit requests.
        fake.answer(before, WebShot::Failure::timeout());
        ASSERT_TRUE(waitUntil([&] { return capture().pending().isEmpty(); }));
    }
}

// An address typed with its scheme and host in capitals is stored as typed
// and the capture reads its parse; the page's own address replaces it on
// the item only when the page ended somewhere else.
TEST_F(LinkCaptureTest, AnAddressKeepsTheCaseItWasTypedInThroughItsCapture)
{
    const ScopedProvider<LinkCaptures> keep(LinkCaptures::current());
    LinkCapture::registerWithLibrary();
    const QString typed = QStringLiteral("HTTPS://Example.COM/Path");
    struct Case {
        std::optional<QUrl> finalURL;
        QString itemURL;
        const char* what;
    };
    // QUrl puts scheme and host in lower case, so the second address equals the parse of the typed
    // one and the typed text stays. The case of a path counts, and so does a slash at its end, so
    // the third is another address and replaces it.
    const Case cases[] = {
        {std::nullopt, typed, "no address of its own"},
        {QUrl(QStringLiteral("https://example.com/Path")), typed, "ended where it was asked"},
        {QUrl(QStringLiteral("https://example.com/Path/")), QStringLiteral("https://example.com/Path/"), "moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.asked.clear();
        // The text and its parse are handed over together: the text is what gets stored, the parse
        // is what is captured and what names the item.
        const std::optional<Node> made = addLinkItem(library(), {typed, QUrl(typed)}, std::nullopt, QPointF());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->title, QStringLiteral("example.com"));
        ASSERT_TRUE(waitUntil([&] { return fake.asked.size() == 1; }));
        EXPECT_EQ(fake.asked[0].url, QUrl(QStringLiteral("https://example.com/Path")));
        WebShot::Page page = pageOf(Qt::white);
        page.finalURL = c.finalURL;
        fake.answer(0, page);
        ASSERT_TRUE(waitUntil([&] { return capture().pending().isEmpty(); }));
        EXPECT_EQ(library().node(made->id)->url, c.itemURL);
        // Reads the item's address, the one asked for and the final one in a single text. The
        // middle one stays as typed in every case, and the last follows the item, even when the
        // page gave no address.
        const auto rows = library().db()->query<QString>(
            QStringLiteral("SELECT n.url || '|' || l.url || '|' || l.final_url FROM nodes n JOIN links l ON l.node_id = n.id "
                           "WHERE n.id = ?"),
            {made->id}, [](SQLite::Statement& st) { return st.string(0); });
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front(), c.itemURL + u'|' + typed + u'|' + c.itemURL);
    }
}

// A new link is named by its host until its page's title arrives; an address
// without a host is named by the whole of it, never left untitled.
TEST_F(LinkCaptureTest, ANewLinkIsNamedByItsHostOrItsWholeAddress)
{
    struct Case {
        QString address;
        QString title;
    };
    // The host comes from the parse: lower case, without the port, and with other letters in their
    // ASCII form, so "bücher" becomes "xn--bcher-kva". "https:guide/part" has no host and a file
    // address has an empty one, so both are named by their whole text.
    const Case cases[] = {
        {QStringLiteral("https://example.com/guide?page=2"), QStringLiteral("example.com")},
        {QStringLiteral("http://Docs.Example.ORG:8080/a"), QStringLiteral("docs.example.org")},
        {QStringLiteral("https://bücher.example/"), QStringLiteral("xn--bcher-kva.example")},
        {QStringLiteral("https:guide/part"), QStringLiteral("https:guide/part")},
        {QStringLiteral("file:///home/me/notes.html"), QStringLiteral("file:///home/me/notes.html")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const std::optional<Node> made = addLinkItem(library(), {c.address, QUrl(c.address)}, std::nullopt, QPointF());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->title, c.title);
        // Naming the item by its parsed host must not tidy the address itself:
        // "Docs.Example.ORG:8080" keeps its capitals and port here.
        EXPECT_EQ(made->url, std::optional<QString>(c.address)) << "the address as it was given";
    }
}
