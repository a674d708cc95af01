/*
 * Drives the cloud download panel, alone and inside the viewer, against a fake provider, so that
 * each step of a download happens when the test asks for it. Background polls block in the fake's
 * pause() until the test thread calls land() or fail(), and the test then waits for the panel, the
 * viewer or a toast to follow. The gate stays open afterwards, so a second attempt in the same
 * test needs reset() first, and that only once the earlier background work has ended.
 */
#include "support/StillShot.h"
#include "library/VouchedPlaces.h"
#include "support/NamedChild.h"
#include "support/TestSupport.h"

#include "library/CloudFiles.h"
#include "library/Library.h"
#include "platform/CloudProvider.h"
#include "viewers/FileEdit.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/screen/ViewerScreen.h"
#include "sketch/FileSketch.h"
#include "interface/Buttons.h"
#include "interface/Toasts.h"
#include "interface/TooltipCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace corbelia;
using namespace corbelia::test;

namespace {

// A cloud whose placeholders come down only when the test says: the
// download's polls wait until the test opens the gate, progress is published
// by hand, and a failure is reported when asked for.
class GateCloud : public CloudProvider {
public:
    void addPlaceholder(const QString& path)
    {
        std::lock_guard guard(m_lock);
        m_placeholders.insert(path);
    }
    // Content on disk or a download error, then the polls run on.
    void land(const QString& path)
    {
        {
            // The placeholder goes before the gate opens, so a poll that wakes already finds the
            // file present. The inner scope ends the lock first: open() takes the same std::mutex,
            // which a thread must not lock twice.
            std::lock_guard guard(m_lock);
            m_placeholders.remove(path);
        }
        open(true);
    }
    void fail()
    {
        {
            // Set before the gate opens, so the first poll let through already sees the failure.
            // It holds for whichever path is asked about, not for one file.
            std::lock_guard guard(m_lock);
            m_fails = true;
        }
        open(true);
    }
    void open(bool on)
    {
        {
            std::lock_guard guard(m_lock);
            m_open = on;
        }
        // Wakes each waiting poll after the lock is released. With the gate closed, a woken poll
        // finds m_open false and goes back to sleep.
        m_wake.notify_all();
    }
    // Closes the gate for another attempt. Placeholders and the request count stay, which is why
    // the tests expect requests() to reach 2 after a retry.
    void reset()
    {
        std::lock_guard guard(m_lock);
        m_fails = false;
        m_open = false;
    }
    void publish(double fraction)
    {
        std::function<void(double)> update;
        {
            std::lock_guard guard(m_lock);
            // Copied under the lock but called outside it, because the callback may come back into
            // this class and would then block on its own lock. The copy also stays callable if the
            // watch is stopped meanwhile.
            update = m_progress;
        }
        ASSERT_TRUE(update) << "no progress is watched";
        update(fraction);
    }
    int requests() const
    {
        std::lock_guard guard(m_lock);
        return m_requests;
    }

    bool isPlaceholder(const QString& path) override
    {
        std::lock_guard guard(m_lock);
        return m_placeholders.contains(path);
    }
    bool startDownloading(const QString&) override
    {
        std::lock_guard guard(m_lock);
        // Only counts the request and reports success; the file stays a placeholder until land().
        ++m_requests;
        return true;
    }
    void readThrough(const QString&) override {}
    qint64 blocks(const QString&) override { return 0; }
    bool downloadFailed(const QString&) override
    {
        std::lock_guard guard(m_lock);
        return m_fails;
    }
    bool isDownloading(const QString&) override { return false; }
    // Holds a single callback, so a new watch replaces the one before. That is why the id can be a
    // constant and stopWatchingProgress() can ignore it.
    int watchProgress(const QString&, std::function<void(double)> update) override
    {
        std::lock_guard guard(m_lock);
        m_progress = std::move(update);
        return 1;
    }
    void stopWatchingProgress(int) override
    {
        std::lock_guard guard(m_lock);
        m_progress = nullptr;
    }
    void watchNetwork(std::function<void(bool)>) override {}
    double now() override
    {
        std::lock_guard guard(m_lock);
        return m_clock;
    }
    // Blocks the calling poll until the gate is open, then moves the fake clock instead of
    // sleeping: pause(2) takes now() from 1000 to 1002 at once. It must not run on the test's own
    // thread, which is the one that opens the gate.
    void pause(double seconds) override
    {
        std::unique_lock guard(m_lock);
        m_wake.wait(guard, [this] { return m_open; });
        m_clock += seconds;
    }

private:
    // Guards the fields below, which the test thread and the background polls both use. It is
    // mutable so that the const requests() can lock it.
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    QSet<QString> m_placeholders;
    std::function<void(double)> m_progress;
    int m_requests = 0;
    bool m_fails = false;
    bool m_open = false;
    double m_clock = 1000;
};

class CloudPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        CloudProvider::install(m_cloud);
    }
    void TearDown() override
    {
        // The order matters. A poll still held in pause() could never end, so the gate opens
        // before anything waits for background work, and the provider is taken away only when that
        // work is over.
        m_cloud->open(true);
        m_files.reset();
        CloudFiles::shared().waitForBackground();
        CloudProvider::install(nullptr);
    }
    QString placeholder(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        // An ordinary file of 100 bytes; only its entry in the fake's set makes it a placeholder.
        // land() therefore has no content to write.
        writeFile(path, QByteArray(100, 'x'));
        m_cloud->addPlaceholder(path);
        return path;
    }
    static void shoot(QWidget& view, const QString& name)
    {
        // The panel laid out for its new state, as it stands.
        EXPECT_TRUE(waitForStill(view)) << name.toStdString();
        QDir().mkpath(buildDir() + QStringLiteral("/shots"));
        view.grab().toImage().save(buildDir() + QStringLiteral("/shots/") + name + QStringLiteral(".png"));
    }

    QTemporaryDir m_dir;
    std::shared_ptr<GateCloud> m_cloud = std::make_shared<GateCloud>();
    std::unique_ptr<CloudFiles> m_files = std::make_unique<CloudFiles>();
};

} // namespace

// Without a size the message leaves it out. Sizes count in steps of 1024: 512 stays in bytes, and
// 12,900,000 / 1,048,576 gives 12.3 M.
TEST(CloudPanelTexts, DownloadingMessages)
{
    const struct {
        std::optional<qint64> size;
        const char* message;
    } cases[] = {
        {std::nullopt, "Downloading from the cloud…"},
        {512, "Downloading from the cloud · 512 B…"},
        {12'900'000, "Downloading from the cloud · 12.3 M…"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloudDownloadView::downloadingMessage(c.size), QString::fromUtf8(c.message));
}

TEST_F(CloudPanel, FollowsTheDownloadThroughItsStates)
{
    const QString path = placeholder(QStringLiteral("Holiday.mov"));
    Node node;
    node.id = QStringLiteral("n1");
    node.title = QStringLiteral("A rather long holiday film title that cannot fit on one line of the panel.mov");
    node.byteSize = 12'900'000;
    // The path is handed over separately, as this node has none of its own. The view also gets the
    // fixture's CloudFiles, so the counts read below belong to this test alone.
    CloudDownloadView view(node, path, m_files.get());
    view.resize(900, 600);
    EXPECT_EQ(m_cloud->requests(), 0); // nothing starts until it is on screen
    view.show();

    // Downloading: the spinner until the first fraction, then the bar.
    ASSERT_TRUE(waitUntil([&] { return m_cloud->requests() == 1; }));
    EXPECT_EQ(view.state(), CloudDownloadView::State::waiting);
    EXPECT_EQ(view.message(), QStringLiteral("Downloading from the cloud · 12.3 M…"));
    // The title shows on one line, cut in the middle.
    QString titleShown;
    for (const QLabel* label : view.findChildren<QLabel*>())
        if (label->isVisible() && label->text().startsWith(QStringLiteral("A rather"))) titleShown = label->text();
    // The ellipsis character together with the surviving ending shows a cut in the middle; a cut
    // at the end would have lost ".mov". The tooltip below must still give the whole title.
    EXPECT_TRUE(titleShown.contains(QChar(0x2026))) << titleShown.toStdString();
    EXPECT_TRUE(titleShown.endsWith(QStringLiteral(".mov"))) << titleShown.toStdString();
    auto* tip = view.findChild<TooltipAttachment*>();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->label(), node.title);
    shoot(view, QStringLiteral("cloud-download-waiting"));
    m_cloud->publish(0.42);
    ASSERT_TRUE(waitUntil([&] { return view.state() == CloudDownloadView::State::progress; }));
    EXPECT_NEAR(view.shownFraction(), 0.42, 1e-9);
    shoot(view, QStringLiteral("cloud-download-progress"));
    m_cloud->publish(1.0); // all but arrived: no bar for a whole one
    ASSERT_TRUE(waitUntil([&] { return view.state() == CloudDownloadView::State::waiting; }));

    // Coming on screen again while it runs starts nothing new.
    view.hide();
    view.show();
    EXPECT_EQ(m_cloud->requests(), 1);

    // The provider gives up: the failure with "Try again", which starts again.
    m_cloud->fail();
    ASSERT_TRUE(waitUntil([&] { return view.state() == CloudDownloadView::State::failed; }));
    EXPECT_EQ(view.message(), QStringLiteral("Couldn’t download it from the cloud. Check that this computer is online "
                                             "and has space for it."));
    const auto* retry = test::shownNamed<AccentButton>(view, QStringLiteral("Try again"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->icon(), QStringLiteral("arrow.clockwise"));
    shoot(view, QStringLiteral("cloud-download-failed"));
    // The failed attempt has to finish while the gate is still open. Closing it earlier could
    // catch the old poll in pause() and leave it running beside the retry.
    m_files->waitForBackground();
    m_cloud->reset();
    view.startDownload();
    EXPECT_EQ(view.state(), CloudDownloadView::State::waiting);
    ASSERT_TRUE(waitUntil([&] { return m_cloud->requests() == 2; }));

    // It lands: the panel stays as it was, for its owner to replace.
    m_cloud->land(path);
    ASSERT_TRUE(waitUntil([&] { return m_files->landed() >= 2 && m_files->downloading().isEmpty(); }));
    // The successful retry must leave no trace of the earlier failure for this path.
    EXPECT_FALSE(m_files->failed().contains(path));
}

TEST_F(CloudPanel, TheViewerShowsItUntilTheFileLands)
{
    const QString path = placeholder(QStringLiteral("Notes.zip"));
    Node node;
    node.id = QStringLiteral("zip");
    node.title = QStringLiteral("Notes.zip");
    node.path = path;
    VouchedPlaces::vouch({*node.path}); // linked on this computer
    FileEdit edit;
    FileSketch sketch;
    ViewerScreen screen(Library::shared(), {node, true, false, std::nullopt}, &edit, &sketch);
    screen.resize(800, 600);
    screen.show();
    ASSERT_TRUE(qobject_cast<CloudDownloadView*>(screen.content()));
    // Landing waits for the request, so the change of content below follows from a download the
    // panel really began.
    ASSERT_TRUE(waitUntil([&] { return m_cloud->requests() == 1; }));
    m_cloud->land(path);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<PreviewUnavailable*>(screen.content()) != nullptr; },
                          std::chrono::seconds(10)));
}

// Downloading a file whose content is still in the cloud brings it down
// first; when it cannot come down, the downloading toast turns into the
// cloud's failure and nothing is written.
TEST_F(CloudPanel, DownloadBringsAPlaceholderDownFirst)
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir(downloads).removeRecursively();
    const QString path = placeholder(QStringLiteral("Away.pdf"));
    Node node;
    node.id = QStringLiteral("away");
    node.title = QStringLiteral("Away.pdf");
    node.path = path;
    VouchedPlaces::vouch({*node.path}); // linked on this computer
    FileEdit edit;
    FileSketch sketch;
    // Not shown, so only the download asks the cloud for the file.
    ViewerScreen screen(Library::shared(), {node, true, false, std::nullopt}, &edit, &sketch);
    int failures = 0;
    QStringList written;
    QObject::connect(&screen, &ViewerScreen::downloadFailed, [&] { ++failures; });
    QObject::connect(&screen, &ViewerScreen::downloaded, [&](const QString& target) { written << target; });
    // Looks a toast up by id, since the same toast is expected to change its title as the download
    // goes on. A toast that is gone gives an empty title, which fails the comparisons.
    auto toastTitled = [](const QString& id) {
        for (const Toasts::Toast& toast : Toasts::shared().items())
            if (toast.id == id) return toast.title;
        return QString();
    };

    screen.download();
    ASSERT_TRUE(Toasts::shared().latest());
    const QString first = Toasts::shared().latest()->id;
    EXPECT_EQ(toastTitled(first), QStringLiteral("Downloading “Away.pdf”…"));
    ASSERT_TRUE(waitUntil([&] { return m_cloud->requests() == 1; }));
    m_cloud->fail();
    ASSERT_TRUE(waitUntil([&] { return failures == 1; }));
    EXPECT_EQ(toastTitled(first), QStringLiteral("Couldn’t download this file"));
    // The title check above has already shown that this toast exists, so the loop cannot pass by
    // finding nothing.
    for (const Toasts::Toast& toast : Toasts::shared().items()) {
        if (toast.id == first) {
            EXPECT_EQ(toast.description, QStringLiteral("It couldn’t be brought down from the cloud. Check that this "
                                                         "computer is online, then try again."));
        }
    }
    // A folder that does not exist also lists no files, so this holds whether or not Downloads was
    // created again.
    EXPECT_TRUE(QDir(downloads).entryList(QDir::Files).isEmpty()) << "nothing written";

    // Once it comes down, the copy goes on into Downloads.
    CloudFiles::shared().waitForBackground();
    // Safe to close the gate only after the wait above, for the same reason as in the panel's
    // retry; here the work belongs to the shared CloudFiles.
    m_cloud->reset();
    screen.download();
    const QString second = Toasts::shared().latest()->id;
    ASSERT_TRUE(waitUntil([&] { return m_cloud->requests() == 2; }));
    m_cloud->land(path);
    ASSERT_TRUE(waitUntil([&] { return written.size() == 1; }));
    EXPECT_EQ(QFileInfo(written[0]).fileName(), QStringLiteral("Away.pdf"));
    EXPECT_EQ(readFile(written[0]), readFile(path));
    EXPECT_EQ(toastTitled(second), QStringLiteral("Downloaded “Away.pdf”"));
    // Still the one failure from the first attempt: the second added none.
    EXPECT_EQ(failures, 1);
}
