#include "support/AppProcess.h"
#include "support/TestSupport.h"
#include "updates/TestFeed.h"
#include "updates/TestSigner.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;

namespace {

// The real application on a library that is not new (no first-run sheet),
// checking the feed of `server`; what it installs replaces `image`, as an
// AppImage's update does; downloads are kept in `cache`.
class UpdateApp {
public:
    UpdateApp(test::LocalServer& server, const QString& image, const QString& cache)
    {
        app.setEnvironment(QStringLiteral("XDG_CACHE_HOME"), cache);
        QDir().mkpath(app.libraryRoot());
        test::writeFile(app.libraryRoot() + QStringLiteral("/Notes.txt"), "kept\n");
        app.setEnvironment(QStringLiteral("CORBELIA_FEED_URL"), server.url(QStringLiteral("/feed.json")).toString());
        app.setEnvironment(QStringLiteral("APPIMAGE"), image);
        app.setEnvironment(QStringLiteral("CORBELIA_UPDATE_KEY"), QString::fromLatin1(test::TestSigner().publicKey().toBase64()));
    }
    // The controller's phase, from the driver's status line, without its
    // values ("downloading(version: "2.1", fraction: 0.25)").
    QString phase()
    {
        const QString status = app.ask(QStringLiteral("status"), QStringLiteral("TestDriver status: "));
        QString updates = status.section(QStringLiteral(", updates "), 1);
        updates.truncate(updates.lastIndexOf(QStringLiteral(", build ")));
        return updates.section(u'(', 0, 0);
    }
    bool waitForPhase(const QString& wanted)
    {
        return waitUntil([&] { return phase() == wanted; }, std::chrono::seconds(30));
    }
    // A shot of the window, kept in build/shots for a person to look at.
    QImage shot(const QString& name)
    {
        const QString path = app.ask(QStringLiteral("shot ") + name, QStringLiteral("TestDriver: shot ")).section(u' ', 0, 0);
        QImage image;
        waitUntil([&] {
            image = QImage(path);
            return !image.isNull();
        });
        const QString kept = test::shotPath(name);
        QFile::remove(kept);
        QFile::copy(path, kept);
        return image;
    }
    bool logged(const QString& line) const { return app.output().contains(line); }
    bool waitForLog(const QString& line)
    {
        return waitUntil([&] { return logged(line); }, std::chrono::seconds(30));
    }

    test::AppProcess app;
};

TEST(UpdateDriverEndToEnd, AnAskedForUpdateShowsItsProgressThenTheReadyAndUpdatedCards)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("Corbelia.AppImage"));
    ASSERT_TRUE(test::writeFile(image, "the copy that runs now"));
    const QByteArray archive = QByteArray(40000, 'u') + "the new copy";
    test::LocalServer server;
    test::serveUpdate(server, archive);

    // The download stalls half way: its toast stands at 50%.
    server.routeAt("/Corbelia-1.5.AppImage").stallAt = archive.size() / 2;
    const QString cache = dir.filePath(QStringLiteral("cache"));
    UpdateApp first(server, image, cache);
    ASSERT_TRUE(first.app.start());
    first.app.append(QStringLiteral("do update-check"));
    ASSERT_TRUE(first.waitForPhase(QStringLiteral("downloading")));
    ASSERT_TRUE(first.waitForLog(QStringLiteral("Updates: download started")));
    first.app.append(QStringLiteral("wait 0.5"));
    first.shot(QStringLiteral("update-e2e-1-downloading"));
    EXPECT_TRUE(first.logged(QStringLiteral("Updates: checking (asked)")));
    EXPECT_TRUE(first.logged(QStringLiteral("Updates: found 1.5, stage 0, user true")));
    first.app.stop();

    // Started again, it carries on to the end: ready, with the feed's notes
    // on the card.
    server.routeAt("/Corbelia-1.5.AppImage").stallAt = -1;
    UpdateApp run(server, image, cache);
    ASSERT_TRUE(run.app.start());
    run.app.append(QStringLiteral("do update-check"));
    ASSERT_TRUE(run.waitForPhase(QStringLiteral("ready"))) << run.app.output().toStdString();
    const QList<test::LocalServer::Request> downloads = server.requestsFor("/Corbelia-1.5.AppImage");
    ASSERT_EQ(downloads.size(), 2);
    EXPECT_TRUE(downloads[1].headers.value("range").startsWith("bytes=")) << "the second run resumes";
    run.shot(QStringLiteral("update-e2e-2-ready-toast"));
    run.app.append(QStringLiteral("do update-show"));
    run.app.append(QStringLiteral("wait 1"));
    const QImage ready = run.shot(QStringLiteral("update-e2e-3-ready-card"));
    // The card's white stands in the middle of the window.
    EXPECT_EQ(ready.pixelColor(ready.width() / 2, ready.height() / 2), QColor(Qt::white));
    run.app.append(QStringLiteral("do update-card updated 0.1.0"));
    run.app.append(QStringLiteral("wait 1"));
    run.shot(QStringLiteral("update-e2e-4-updated-card"));
    EXPECT_EQ(test::readFile(image), "the copy that runs now") << "nothing went in yet";

    // Update now: the file is swapped and the application quits; with the
    // library named from outside it does not relaunch itself.
    run.app.append(QStringLiteral("do update-card ready 0.1.0"));
    run.app.append(QStringLiteral("do update-restart"));
    ASSERT_TRUE(waitUntil([&] { return !run.app.running(); }, std::chrono::seconds(30)));
    run.app.stop();
    EXPECT_TRUE(run.logged(QStringLiteral("Updates: restart asked (immediate true)")));
    EXPECT_EQ(test::readFile(image), archive);
}

TEST(UpdateDriverEndToEnd, AnArchiveTheKeyDoesNotSignIsRefusedWithItsReason)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("Corbelia.AppImage"));
    ASSERT_TRUE(test::writeFile(image, "the copy that runs now"));
    const QByteArray archive = QByteArray(3000, 'u');
    QByteArray tampered = archive;
    tampered[100] = 'x';
    test::LocalServer server;
    test::serveUpdate(server, archive, test::TestSigner(), test::TestSigner(), tampered);
    UpdateApp run(server, image, dir.filePath(QStringLiteral("cache")));
    ASSERT_TRUE(run.app.start());
    run.app.append(QStringLiteral("do update-quiet"));
    ASSERT_TRUE(run.waitForLog(QStringLiteral("Updates: The update’s signature doesn’t check")))
        << run.app.output().toStdString();
    EXPECT_EQ(run.phase(), QStringLiteral("idle"));
    run.shot(QStringLiteral("update-e2e-5-refused-quietly"));
    run.app.stop();
    EXPECT_EQ(test::readFile(image), "the copy that runs now");
}

// A feed server that sends on and on is cut off as soon as more than any
// feed arrives, without waiting for the rest or keeping it.
TEST(UpdateDriverEndToEnd, AFeedLargerThanAFeedCanBeIsCutOff)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("Corbelia.AppImage"));
    ASSERT_TRUE(test::writeFile(image, "the copy that runs now"));
    test::LocalServer server;
    test::serveUpdate(server, QByteArray(3000, 'u'));
    test::LocalServer::Route endless{QByteArray(64 << 20, ' '), "application/json"};
    endless.stallAt = 4 << 20;
    server.route("/feed.json", endless);
    UpdateApp run(server, image, dir.filePath(QStringLiteral("cache")));
    ASSERT_TRUE(run.app.start());
    run.app.append(QStringLiteral("do update-check"));
    ASSERT_TRUE(run.waitForLog(QStringLiteral("Updates: The update feed is larger than a feed can be.")))
        << run.app.output().toStdString();
    EXPECT_EQ(run.phase(), QStringLiteral("idle"));
    EXPECT_TRUE(server.requestsFor("/feed.json.sig").isEmpty()) << "nothing more is fetched";
    run.shot(QStringLiteral("update-e2e-6-feed-too-large"));
    run.app.stop();
    EXPECT_EQ(test::readFile(image), "the copy that runs now");
}

} // namespace
