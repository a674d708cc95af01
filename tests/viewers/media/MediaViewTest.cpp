#include "support/TestSupport.h"
#include "library/VouchedPlaces.h"
#include "interface/Glass.h"
#include "library/Library.h"
#include "platform/Notifications.h"
#include "sketch/FileSketch.h"
#include "viewers/FileEdit.h"
#include "media/MediaPreviews.h"
#include "support/TimerWait.h"
#include "viewers/MediaTestSupport.h"
#include "viewers/media/MediaView.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/ViewerFailures.h"
#include "viewers/media/VideoPiP.h"
#include "viewers/media/VideoSurface.h"

#include <QRegularExpression>
#include "viewers/screen/ViewerScreen.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace corbelia;
using namespace corbelia::test;

namespace {

// The program chooses its media backend before its first thread runs, as
// the test does before its own.
const bool backendChosen = (MediaView::chooseBackend(), true);

} // namespace

// No sound server runs here: where there is no sound output, playback runs
// with none attached, and every wait has a deadline.

// Whole allocation stacks, so that the suppressions for Qt Multimedia's own
// leaks (tests/lsan.supp) find the frames they name.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace {

// The engine's player behind the view.
QMediaPlayer* playerOf(const MediaView& view)
{
    return qobject_cast<QMediaPlayer*>(view.player());
}

void shoot(QWidget& widget, const QString& name)
{
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    widget.grab().toImage().save(buildDir() + QStringLiteral("/shots/") + name + QStringLiteral(".png"));
}

// A widget's ink as it draws itself over nothing: its pixels' alpha, summed.
double drawnInk(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    double ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += qAlpha(image.pixel(x, y));
    return ink;
}

} // namespace

TEST(MediaViewerSizes, VideoBoxes)
{
    struct Box {
        QSizeF view;
        double bottom;
        std::optional<QSizeF> natural;
        QSizeF box;
    };
    const Box cases[] = {
        {{1000, 700}, 700, QSizeF(320, 240), QSizeF(352, 264)},             // never past 1.1 times
        {{1000, 700}, 700, QSizeF(1920, 1080), QSizeF((466.8) * 16 / 9, 466.8)}, // the room's height rules
        {{1000, 700}, 700, std::nullopt, QSizeF(466.8 * 16 / 9, 466.8)},     // 16:9 without a cap
        {{50, 700}, 700, QSizeF(320, 240), QSizeF(1, 1)},                   // narrower than the margins
        {{1000, 700}, 230, QSizeF(320, 240), QSizeF(1, 1)},                 // a bottom too near the top
    };
    for (const Box& c : cases) {
        const QSizeF box = MediaView::videoBox(c.view, c.bottom, c.natural);
        EXPECT_NEAR(box.width(), c.box.width(), 1e-6) << c.view.width() << " " << c.bottom;
        EXPECT_NEAR(box.height(), c.box.height(), 1e-6);
    }
}

TEST(MediaViewer, ProbesPlaysNothingAndShoots)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    const QString tone = dir.filePath(QStringLiteral("tone.m4a"));
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=duration=3:size=640x360:rate=25", "-f", "lavfi", "-i",
                           "sine=frequency=330:duration=3", "-pix_fmt", "yuv420p", "-shortest"},
                          video));
    ASSERT_TRUE(makeMedia(toneOf(2), tone));

    const MediaLoader::Loaded probed = MediaLoader::load(video, true);
    EXPECT_TRUE(probed.playable);
    EXPECT_EQ(probed.natural, QSizeF(640, 360));
    EXPECT_EQ(probed.poster.size(), QSize(640, 360));
    const MediaLoader::Loaded sound = MediaLoader::load(tone, false);
    EXPECT_TRUE(sound.playable);
    EXPECT_FALSE(sound.natural);

    QWidget window;
    window.resize(1000, 700);
    VideoSlot slot;
    MediaView view({video, true, true, &slot}, &window);
    view.setGeometry(window.rect());
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QSignalSpy loaded(&view, &MediaView::loadFinished);
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_TRUE(view.ready());
    EXPECT_FALSE(view.findChild<PreviewUnavailable*>()) << "it plays";
    // Until the player draws, the first frame's colours stand in its box,
    // however long the video stays paused.
    const auto showsPoster = [](const QImage& shown) {
        int coloured = 0;
        for (int y = 0; y < shown.height(); y += 4)
            for (int x = 0; x < shown.width(); x += 4) {
                const QColor c = shown.pixelColor(x, y);
                coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60;
            }
        return coloured > (shown.width() / 4) * (shown.height() / 4) / 4;
    };
    EXPECT_TRUE(showsPoster(view.grab(view.boxRect()).toImage())) << "the poster shows";
    ASSERT_TRUE(waitPastTimers(std::chrono::milliseconds(3400)));
    EXPECT_TRUE(showsPoster(view.grab(view.boxRect()).toImage())) << "the poster stays while paused";
    ASSERT_TRUE(view.player());
    EXPECT_NE(playerOf(view)->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_EQ(slot.current(), view.pip());
    EXPECT_NEAR(view.boxRect().width(), 704, 1);
    EXPECT_NEAR(view.boxRect().height(), 396, 1);
    shoot(window, QStringLiteral("media-viewer-video"));

    // Into its own window and back; leaving lets it go.
    view.pip()->toggle();
    EXPECT_TRUE(view.pip()->active());
    ASSERT_TRUE(view.pip()->window());
    EXPECT_TRUE(view.pip()->window()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(view.pip()->window()->windowFlags() & Qt::FramelessWindowHint);
    // The paused video's window shows what the viewer showed, not black.
    EXPECT_TRUE(showsPoster(view.pip()->window()->grab().toImage())) << "the floating window shows the poster";
    shoot(*view.pip()->window(), QStringLiteral("media-viewer-pip-window"));
    shoot(window, QStringLiteral("media-viewer-pip-note"));
    // The stop line names where the window's video layer lies, in what, and
    // where the picture is fitted in it.
    const QRegularExpression stopLine(QStringLiteral(
        R"(^viewer: picture in picture stopped \(brought back\) layer \{\{\d+, \d+\}, \{\d+, \d+\}\} )"
        R"(in \{\{0, 0\}, \{400, 225\}\} video \{\{[\d.]+, [\d.]+\}, \{[\d.]+, [\d.]+\}\}$)"));
    EXPECT_TRUE(stopLine.match(view.pip()->stopLine()).hasMatch()) << view.pip()->stopLine().toStdString();
    EXPECT_EQ(VideoPiP::rectText(QRectF(1.5, -2, 400, 225)), QStringLiteral("{{1.5, -2}, {400, 225}}"));
    view.pip()->toggle();
    EXPECT_FALSE(view.pip()->active());
    EXPECT_TRUE(showsPoster(view.grab(view.boxRect()).toImage())) << "back in the viewer, the poster again";
    // It is the focused viewer's video: the driver's plain line reaches it.
    Notifications::shared().post(QStringLiteral("app.corbelia.test-driver-verb"), QVariant(QStringList{QStringLiteral("pip")}));
    EXPECT_TRUE(view.pip()->active());
    view.pip()->toggle();
    view.pip()->letGo();

    QWidget soundWindow;
    soundWindow.resize(900, 600);
    MediaView audio({tone, false, true, nullptr}, &soundWindow);
    audio.setGeometry(soundWindow.rect());
    soundWindow.setAttribute(Qt::WA_DontShowOnScreen);
    soundWindow.show();
    QSignalSpy heard(&audio, &MediaView::loadFinished);
    ASSERT_TRUE(heard.wait(20000));
    EXPECT_FALSE(audio.findChild<PreviewUnavailable*>()) << "it plays";
    shoot(soundWindow, QStringLiteral("media-viewer-audio"));
}

// Each video viewer opened and closed on screen leaves nothing behind (the
// leak check of the test run sees what it would keep) and draws the video's
// frames itself.
TEST(MediaViewer, VideoViewersOnScreenKeepNothingWhenTheyGo)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("bars.mp4"));
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "color=c=red:duration=2:size=320x180:rate=25", "-pix_fmt", "yuv420p"},
                          video));
    QWidget window;
    window.resize(900, 600);
    window.show();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        VideoSlot slot;
        auto view = std::make_unique<MediaView>(MediaView::Inputs{video, true, true, &slot}, &window);
        view->setGeometry(window.rect());
        view->show();
        QSignalSpy loaded(view.get(), &MediaView::loadFinished);
        ASSERT_TRUE(loaded.wait(20000));
        ASSERT_TRUE(view->surface());
        // Into picture in picture and back: the window there draws too.
        view->pip()->toggle();
        view->pip()->toggle();
        playerOf(*view)->pause(); // the first frame, without playing a sound
        if (round == 0) {
            ASSERT_TRUE(waitUntil([&] { return !view->surface()->frame().isNull(); }, std::chrono::seconds(20)));
            const QImage shown = view->surface()->grab().toImage();
            EXPECT_GT(qRed(shown.pixel(shown.width() / 2, shown.height() / 2)), 200) << "the red video";
            shoot(*view, QStringLiteral("media-viewer-surface"));
        }
        view->pip()->letGo();
    }
}

namespace {

// The process's threads by name, less those of thread pools: a pool keeps
// idle threads for a while and ends them on its own, up to its bound.
QStringList ownThreads()
{
    QStringList names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly)) continue; // ended meanwhile
        const QString name = QString::fromUtf8(comm.readAll().trimmed());
        if (name != u"Thread (pooled)") names << name;
    }
    return names;
}

int threadCount()
{
    return static_cast<int>(ownThreads().size());
}

} // namespace

// A closed video viewer lets its decoder go: the decoder's threads end, so
// opening and closing the same video again and again does not grow the
// process.
TEST(MediaViewer, ClosedVideoViewersEndTheirDecoderThreads)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=duration=3:size=320x240:rate=25", "-f", "lavfi", "-i",
                           "sine=frequency=330:duration=3", "-pix_fmt", "yuv420p", "-shortest"},
                          video));
    QWidget window;
    window.resize(900, 600);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    const auto openAndClose = [&]() -> int {
        VideoSlot slot;
        auto view = std::make_unique<MediaView>(MediaView::Inputs{video, true, true, &slot}, &window);
        view->setGeometry(window.rect());
        view->show();
        QSignalSpy loaded(view.get(), &MediaView::loadFinished);
        EXPECT_TRUE(loaded.wait(20000));
        EXPECT_TRUE(view->player());
        // The decoder runs once the player has the media loaded.
        EXPECT_TRUE(view->player() &&
                    waitUntil([&] { return playerOf(*view)->mediaStatus() == QMediaPlayer::LoadedMedia; },
                              std::chrono::seconds(20)));
        const int open = threadCount();
        view.reset();
        return open;
    };
    // The first round starts what the process keeps for every player (the
    // loader's pool, the media backend's own threads).
    openAndClose();
    ASSERT_FALSE(HasFailure());
    const int settled = threadCount();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const int open = openAndClose();
        ASSERT_FALSE(HasFailure());
        EXPECT_GT(open, settled) << "the decoder's threads run while the video is open";
        EXPECT_TRUE(waitUntil([&] { return threadCount() <= settled; }, std::chrono::seconds(30)))
            << settled << " threads before, now " << ownThreads().join(u',').toStdString();
    }
}

TEST(MediaViewer, UnplayableFilesGetThePanel)
{
    QTemporaryDir dir;
    const QString noStream = dir.filePath(QStringLiteral("nothing.mp4"));
    writeFile(noStream, QByteArray("\x00\x00\x00\x18" "ftypmp42", 12) + QByteArray(500, '\0'));
    struct Case {
        bool video;
        const char* message;
    };
    for (const Case& c : {Case{true, "This video’s format doesn’t play on this computer."},
                          Case{false, "This sound’s format doesn’t play on this computer."}}) {
        QWidget window;
        window.resize(800, 600);
        MediaView view({noStream, c.video, false, nullptr}, &window);
        view.setGeometry(window.rect());
        window.show();
        QSignalSpy loaded(&view, &MediaView::loadFinished);
        ASSERT_TRUE(loaded.wait(20000));
        EXPECT_FALSE(view.player());
        EXPECT_TRUE(test::showsUnavailablePanel(view));
        if (c.video) shoot(window, QStringLiteral("media-viewer-unplayable"));
    }
}

TEST(MediaViewer, TheHeaderButtonAndTheDriverVerbFindTheRightVideo)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(makeMedia(videoOf(1, 320, 180), video));
    Node node;
    node.id = QStringLiteral("clip");
    node.title = QStringLiteral("clip.mp4");
    node.path = video;
    VouchedPlaces::vouch({*node.path}); // linked on this computer

    // The full-window screen's video is the focused one; a second plays in
    // a page, embedded.
    FileEdit edit;
    FileSketch sketch;
    ViewerScreen screen(Library::shared(), {node, false, false, std::nullopt}, &edit, &sketch);
    screen.resize(1000, 700);
    screen.setAttribute(Qt::WA_DontShowOnScreen);
    screen.show();
    GlassIconButton* button = screen.pictureInPictureButton();
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled()); // no video yet
    // The screen's own video, once loaded.
    const auto shownVideo = [&]() -> VideoPiP* {
        const auto* view = screen.findChild<MediaView*>();
        return view && view->ready() ? view->pip() : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return shownVideo() != nullptr; }, std::chrono::seconds(20)));
    VideoPiP* focused = shownVideo();
    EXPECT_TRUE(waitUntil([&] { return button->isEnabled(); }));
    EXPECT_EQ(button->symbol(), QStringLiteral("pip.enter"));
    // Its availability comes and goes with the video: it dims to 40 % and
    // brightens again over a glide, where a plain button dims at once. The
    // symbol's ink as drawn tells how bright the button is.
    GlassIconButton plain(QStringLiteral("pip.enter"), QStringLiteral("Picture in Picture"), 36, 32, 13.6, false,
                          std::nullopt, TooltipSide::bottom, [] {});
    plain.setAttribute(Qt::WA_DontShowOnScreen);
    plain.show();
    const double bright = drawnInk(plain);
    ASSERT_GT(bright, 0.0);
    const auto near = [&](double ink, double share) { return std::abs(ink - share * bright) < 0.03 * bright; };
    EXPECT_TRUE(waitUntil([&] { return near(drawnInk(*button), 1.0); }));
    button->setEnabled(false);
    EXPECT_GT(drawnInk(*button), 0.5 * bright); // on its way down, not there yet
    EXPECT_TRUE(waitUntil([&] { return near(drawnInk(*button), 0.4); }));
    button->setEnabled(true);
    EXPECT_TRUE(waitUntil([&] { return near(drawnInk(*button), 1.0); }));
    plain.setEnabled(false);
    EXPECT_TRUE(near(drawnInk(plain), 0.4));
    plain.setEnabled(true);
    EXPECT_TRUE(near(drawnInk(plain), 1.0));

    QWidget page;
    page.resize(600, 400);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    MediaView embedded({video, true, false, nullptr}, &page);
    embedded.setGeometry(page.rect());
    page.show();
    QSignalSpy loaded(&embedded, &MediaView::loadFinished);
    ASSERT_TRUE(loaded.wait(20000));
    VideoPiP* beside = embedded.pip();
    ASSERT_TRUE(beside);

    const auto pip = [](QStringList words) {
        Notifications::shared().post(QStringLiteral("app.corbelia.test-driver-verb"), QVariant(words));
    };
    pip({QStringLiteral("pip")});
    EXPECT_TRUE(focused->active());
    EXPECT_FALSE(beside->active());
    EXPECT_EQ(button->symbol(), QStringLiteral("pip.exit"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Bring back from Picture in Picture"));
    screen.grab().save(buildDir() + QStringLiteral("/shots/viewer-video-pip-button.png"));
    pip({QStringLiteral("pip"), QStringLiteral("beside")});
    EXPECT_TRUE(focused->active());
    EXPECT_TRUE(beside->active());
    pip({QStringLiteral("slides"), QStringLiteral("pip")}); // another verb
    EXPECT_TRUE(focused->active());
    button->click();
    EXPECT_FALSE(focused->active());
    EXPECT_EQ(button->symbol(), QStringLiteral("pip.enter"));

    // Once the focused viewer is left, a plain line finds no video and a
    // "beside" line reaches every video still shown.
    focused->letGo();
    pip({QStringLiteral("pip")});
    EXPECT_TRUE(beside->active());
    EXPECT_FALSE(focused->active());
    pip({QStringLiteral("pip"), QStringLiteral("beside")});
    EXPECT_FALSE(beside->active());
    EXPECT_FALSE(focused->active());
}

// Play pressed on a sound and on a video: with no sound output the player
// has none attached (one with no device behind it ends the process) and the
// view says so; a video's frames are painted in the widget tree, under the
// controls, so the window's grab shows them. What has no picture cannot play
// without sound: it is not started, says why, and stays on Play rather than
// showing Pause over a clock stuck at 0:00.
TEST(MediaViewer, PlaysWithoutASoundOutputAndPaintsFramesUnderTheControls)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    const QString voice = dir.filePath(QStringLiteral("voice.m4a"));
    ASSERT_TRUE(makeMedia(toneOf(3), wav));
    ASSERT_TRUE(makeMedia(toneOf(3), voice));
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "color=c=red:duration=3:size=320x240:rate=25", "-pix_fmt", "yuv420p"},
                          video));
    const bool noOutput = QMediaDevices::audioOutputs().isEmpty();
    struct Case {
        QString file;
        bool isVideo;
        bool picture; // the file has a picture to keep the clock
        const char* shot;
    };
    const Case cases[] = {
        {wav, false, false, "media-viewer-sound-pressed"},
        {video, true, true, "media-viewer-video-playing"},
        {voice, true, false, "media-viewer-voice-pressed"}, // a video file holding only sound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        QWidget window;
        window.resize(900, 600);
        MediaView view({c.file, c.isVideo, true, nullptr}, &window);
        view.setGeometry(window.rect());
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        QSignalSpy loaded(&view, &MediaView::loadFinished);
        ASSERT_TRUE(loaded.wait(20000));
        ASSERT_TRUE(view.player());
        EXPECT_EQ(view.silent(), noOutput);
        EXPECT_EQ(playerOf(view)->audioOutput() == nullptr, noOutput);
        auto* play = view.findChild<QAbstractButton*>(QStringLiteral("MediaPlay"));
        ASSERT_TRUE(play);
        EXPECT_EQ(play->accessibleName(), u"Play");
        play->click();
        const bool plays = c.picture || !noOutput;
        if (plays) {
            ASSERT_TRUE(waitUntil([&] { return playerOf(view)->position() > 300; }, std::chrono::seconds(20)));
            EXPECT_EQ(play->accessibleName(), u"Pause");
        } else {
            ASSERT_TRUE(waitPastTimers(std::chrono::milliseconds(800)));
            EXPECT_NE(playerOf(view)->playbackState(), QMediaPlayer::PlayingState);
            EXPECT_EQ(play->accessibleName(), u"Play");
        }
        EXPECT_NE(playerOf(view)->error(), QMediaPlayer::ResourceError);
        if (noOutput) {
            const auto* note = view.findChild<QLabel*>(QStringLiteral("MediaSoundNote"));
            ASSERT_TRUE(note);
            EXPECT_TRUE(note->isVisible());
            EXPECT_EQ(note->text(), plays ? u"This computer has no sound output: the video plays without sound."
                                          : u"This sound can’t play: this computer has no sound output.");
            EXPECT_GT(note->width(), note->sizeHint().width()) << "the whole sentence shows";
        }
        if (c.picture) {
            const VideoSurface* frames = view.surface();
            ASSERT_TRUE(frames);
            ASSERT_TRUE(waitUntil([&] { return !frames->frame().isNull(); }, std::chrono::seconds(20)));
            const QImage shot = window.grab().toImage();
            const QPoint middle = view.boxRect().center() - QPoint(0, view.boxRect().height() / 4);
            const QColor seen = shot.pixelColor(middle);
            EXPECT_GT(seen.red(), 180) << seen.name().toStdString();
            EXPECT_LT(seen.green(), 80) << seen.name().toStdString();
            // The frame fills the box and keeps to its rounded corners: at
            // each corner the paper shows, a little way in along the
            // diagonal the curve is smoothed, and past it the video shows.
            const QRect box = view.boxRect();
            const QPoint corners[] = {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
            const QPoint inward[] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(i);
                const QColor corner = shot.pixelColor(corners[i] + inward[i]);
                EXPECT_GT(corner.green(), 230) << "the paper, not the video: " << corner.name().toStdString();
                const QColor within = shot.pixelColor(corners[i] + inward[i] * 8);
                EXPECT_GT(within.red(), 180) << within.name().toStdString();
                EXPECT_LT(within.green(), 80) << within.name().toStdString();
            }
        }
        shoot(window, QString::fromLatin1(c.shot));
        if (playerOf(view)->playbackState() == QMediaPlayer::PlayingState) view.playOrPause();
    }
}

// What the media layer reports going wrong while a file plays (the player's
// error signal, as a file that turns unreadable would raise it) stops the
// player, puts the button back on Play and says so under the player.
TEST(MediaViewer, AReportedErrorStopsAndSaysSo)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(makeMedia(videoOf(3, 320, 240), video));
    QWidget window;
    window.resize(900, 600);
    MediaView view({video, true, false, nullptr}, &window);
    view.setGeometry(window.rect());
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QSignalSpy loaded(&view, &MediaView::loadFinished);
    ASSERT_TRUE(loaded.wait(20000));
    auto* play = view.findChild<QAbstractButton*>(QStringLiteral("MediaPlay"));
    ASSERT_TRUE(play);
    play->click();
    ASSERT_TRUE(waitUntil([&] { return play->accessibleName() == u"Pause"; }, std::chrono::seconds(20)));
    Q_EMIT playerOf(view)->errorOccurred(QMediaPlayer::ResourceError, QStringLiteral("the file went away"));
    EXPECT_EQ(playerOf(view)->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_EQ(play->accessibleName(), u"Play");
    const auto* note = view.findChild<QLabel*>(QStringLiteral("MediaSoundNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), u"This video can’t be played here.");
    shoot(window, QStringLiteral("media-viewer-error"));
}
