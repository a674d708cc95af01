// The canvas in the real window: what its monitors, gestures and cards do
// when a person switches windows, pinches, tidies up, undoes and selects.
#include "AppTestSupport.h"
#include "app/AppModel.h"
#include "app/RootView.h"
#include "app/Sheets.h"
#include "app/VeilBlur.h"
#include "canvas/cards/Fans.h"
#include "canvas/model/CanvasKeys.h"
#include "chrome/FileOpening.h"
#include "library/VouchedPlaces.h"
#include "canvas/model/CanvasMenus.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/view/CanvasScreen.h"
#include "interface/Animated.h"
#include "interface/AnimationClock.h"
#include "interface/InterfaceServices.h"
#include "interface/Fonts.h"
#include "interface/MenuCenter.h"
#include "interface/MenuLayer.h"
#include "library/CardGeometry.h"
#include "library/CloudFiles.h"
#include "library/Library.h"
#include "platform/CloudProvider.h"
#include "platform/Defaults.h"
#include "platform/PlatformWords.h"
#include "platform/UndoManager.h"
#include "support/MiniPDF.h"
#include "support/PinnedMotion.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"
#include "support/TimerWait.h"
#include "media/ImageStore.h"
#include "panes/PaneFolderList.h"
#include "panes/PaneRow.h"
#include "panes/PaneSeparator.h"
#include "app/WindowConfigurator.h"
#include "panes/PaneSwitcher.h"
#include "panes/Panes.h"
#include "viewers/Viewer.h"
#include "viewers/pictures/ImageFileView.h"
#include "viewers/pictures/ZoomingImage.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QItemSelection>
#include <QListView>
#include <QImage>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>

// The platform's input path, as the test driver uses it: double clicks are
// told by the presses' time stamps, as for real input.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
QT_END_NAMESPACE

using namespace corbelia;

namespace {

// A cloud provider whose placeholders land as soon as they are asked for:
// each request is counted, and the file then gets `landed` as its content.
class LandingCloud : public CloudProvider {
public:
    void addPlaceholder(const QString& path, const QByteArray& landed)
    {
        std::lock_guard guard(m_lock);
        m_placeholders.insert(path, landed);
    }
    int requests(const QString& path) const
    {
        std::lock_guard guard(m_lock);
        return m_requests.value(path);
    }
    bool isPlaceholder(const QString& path) override
    {
        std::lock_guard guard(m_lock);
        return m_placeholders.contains(path);
    }
    void setRoom(qint64 room)
    {
        std::lock_guard guard(m_lock);
        m_room = room;
    }
    qint64 availableCapacity(const QString&) override
    {
        std::lock_guard guard(m_lock);
        return m_room;
    }
    bool startDownloading(const QString& path) override
    {
        std::lock_guard guard(m_lock);
        ++m_requests[path];
        auto found = m_placeholders.find(path);
        if (found != m_placeholders.end()) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) file.write(*found);
            m_placeholders.erase(found);
        }
        return true;
    }

private:
    mutable std::mutex m_lock;
    QHash<QString, QByteArray> m_placeholders;
    QHash<QString, int> m_requests;
    qint64 m_room = std::numeric_limits<qint64>::max(); // the disk's free room as the provider reads it
};

// The desktop's file manager as the window finds it on the test's own
// session bus: it notes the items each "ShowItems" asks it to show. It
// answers on a thread of its own, since the window waits for its answer.
class FileManagerStandIn {
public:
    FileManagerStandIn()
    {
        m_object->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_object, &QObject::deleteLater);
        m_thread.start();
        EXPECT_TRUE(m_bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        EXPECT_TRUE(m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), m_object));
    }
    ~FileManagerStandIn()
    {
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        m_bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus(m_bus.name());
        m_thread.quit();
        m_thread.wait();
    }
    QStringList shown() const
    {
        std::lock_guard guard(m_object->lock);
        return m_object->shown;
    }

private:
    struct Object : QDBusVirtualObject {
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            if (message.member() != u"ShowItems" || message.arguments().isEmpty()) return false;
            {
                std::lock_guard guard(lock);
                shown += message.arguments().constFirst().toStringList();
            }
            return connection.send(message.createReply());
        }
        mutable std::mutex lock;
        QStringList shown;
    };
    QThread m_thread;
    Object* m_object = new Object; // lives on m_thread, and goes with it
    QDBusConnection m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("files-stand-in"));
};

class CanvasWindowTest : public test::WindowSuite {
protected:
    void TearDown() override
    {
        Viewer::shared().close();
        canvas().setOpenPage(std::nullopt);
        canvas().setOpenLink(std::nullopt);
        Sheets::shared().close();
        canvas().setSelection({});
        canvas().show(std::nullopt);
        // The next test starts from a window at rest.
        EXPECT_TRUE(test::waitUntil([] { return !root->veiled() && !test::veilBlurOf(*root).animating(); }));
    }

    static CanvasModel& canvas() { return root->model(); }
    static CanvasScreen* screen() { return root->findChild<CanvasScreen*>(); }

    // A new, empty folder shown on the canvas.
    Node showNewFolder(const QString& title)
    {
        const Node folder = test::showNewFolder(canvas(), title);
        EXPECT_TRUE(test::waitUntil([] { return canvas().viewport().width() > 0; }));
        return folder;
    }
    // A file item in `folder` for a file outside the library, linked where
    // it is: the library's folder watch never sees it arrive.
    static Node addLinkedFile(const QString& id, const Node& folder, const QString& path, const QString& mime,
                              QPointF at = {})
    {
        Library& library = Library::shared();
        Node file;
        file.id = id;
        file.kind = NodeKind::file;
        file.parentID = folder.id;
        file.spaceID = library.space()->id;
        file.title = QFileInfo(path).fileName();
        file.mime = mime;
        file.path = path;
        file.x = at.x();
        file.y = at.y();
        file.position = "a";
        VouchedPlaces::vouch({path});
        Library::insertNodeRows({&file, 1}, *library.db());
        return file;
    }
    // Files outside the library added where they are, as a drop from the
    // file manager adds them, at `at` on the shown folder; the files' folder
    // counts as no temporary folder (which a drop copies from). The new
    // item, once it arrived and its folder is watched.
    static std::optional<Node> dropLinkedFile(const QString& path, QPointF at)
    {
        Library& library = Library::shared();
        {
            QTemporaryDir temporary;
            const QByteArray before = qgetenv("TMPDIR");
            qputenv("TMPDIR", temporary.path().toUtf8());
            const auto back = qScopeGuard([&] {
                if (before.isEmpty())
                    qunsetenv("TMPDIR");
                else
                    qputenv("TMPDIR", before);
            });
            canvas().addFiles({path}, at);
        }
        std::optional<QString> id;
        const QString folder = QFileInfo(path).absolutePath();
        const bool arrived = test::waitUntil(
            [&] {
                for (const Node& n : library.nodes())
                    if (n.path == path && !n.deletedAt) id = n.id;
                return id && library.linkSync().watchers().count(folder) && library.linkSync().soon().empty() &&
                       library.fileIDs().contains(*id);
            },
            std::chrono::seconds(20));
        if (!arrived) return std::nullopt;
        return *library.nodePtr(*id);
    }
    // The pixels of the card of `node` on the canvas screen, as drawn now.
    static QImage cardPicture(const Node& node, QSizeF size)
    {
        const QImage shot = screen()->grab().toImage();
        const double scale = shot.devicePixelRatio();
        const QPointF corner = canvas().viewPoint(QPointF(node.x, node.y) - QPointF(size.width(), size.height()) / 2);
        const double zoom = canvas().camera().zoom;
        return shot.copy(QRectF(corner * scale, size * zoom * scale).toRect());
    }
    // How many pixels of a picture are the red of a warning.
    static int warningPixels(const QImage& picture)
    {
        int red = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
            }
        return red;
    }
    // A new folder shown with the one card of a text file linked where it
    // is, the camera on the card; the file's node.
    Node showOneLinkedCard(const QString& folderTitle, const QString& id, const QString& path)
    {
        const Node folder = showNewFolder(folderTitle);
        const Node file = addLinkedFile(id, folder, path, "text/plain");
        Library::shared().refresh();
        EXPECT_TRUE(test::waitUntil([&] { return canvas().cards().size() == 1; }));
        placeCamera(0, 0);
        return file;
    }
    // Puts the camera at (x, y) at zoom 1 once the folder's cards are drawn,
    // and keeps it there while the canvas settles; then waits out the
    // double-click time of the click that showed the folder.
    static void placeCamera(double x, double y)
    {
        const Camera at{x, y, 1};
        ASSERT_TRUE(test::waitUntil([&] {
            canvas().moveCamera(at, false, std::nullopt);
            frames();
            return canvas().camera() == at;
        }));
        // A click now is not the second half of the click that showed the folder.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    }
    // Where a canvas point is on the canvas screen.
    static QPoint onScreen(QPointF canvasPoint) { return canvas().viewPoint(canvasPoint).toPoint(); }
    // The keys beside the rows of the menu a right click at `windowPoint`
    // opens, by row title; empty when no menu opens.
    QHash<QString, QString> menuHintsAt(QPoint windowPoint)
    {
        QTest::mouseClick(root->windowHandle(), Qt::RightButton, {}, windowPoint);
        QHash<QString, QString> hints;
        if (!test::waitUntil([] { return MenuCenter::shared().current().has_value(); })) return hints;
        for (const MenuEntry& e : MenuCenter::shared().current()->entries)
            if (e.kind == MenuEntry::Kind::item) hints.insert(e.item.title, e.item.hint.value_or(QString()));
        return hints;
    }

    static void sendMouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = screen();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(target->mapTo(target->window(), at)),
                          QPointF(target->mapToGlobal(at)), button, buttons, modifiers);
        QApplication::sendEvent(target, &event);
    }
    // Through the window, as the system hands a click over: the canvas
    // reads the modifiers held from the application.
    static void shiftClick(QPoint at)
    {
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, Qt::ShiftModifier, screen()->mapTo(root, at));
        QCoreApplication::processEvents();
    }
    // Another window takes the keyboard, and the canvas's window gets it back.
    static void switchAwayAndBack()
    {
        QWidget other;
        other.resize(200, 200);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    }
    // Runs the main loop for a few frames of the canvas's tickers.
    static void frames() { QTest::qWait(120); }
};

// A key pressed before the switch never reports its release here: Space
// would pan every later drag, Escape would call off every later marquee.
TEST_F(CanvasWindowTest, KeysHeldWhenTheWindowLostTheKeyboardCountAsLetGo)
{
    showNewFolder("Switching");
    screen()->setFocus();
    const QPoint from(300, 300);
    const QPoint to(420, 380);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Escape");
        QTest::keyPress(root->windowHandle(), key); // and let go in the other window
        ASSERT_TRUE(key == Qt::Key_Space ? CanvasModel::spaceHeld : CanvasModel::escapeHeld)
            << "owns keys " << CanvasKeys::canvasOwnsKeys(canvas()) << ", key window "
            << CanvasKeys::isKeyWindow(QApplication::activeWindow()) << ", active " << (QApplication::activeWindow() == root)
            << ", focus " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        switchAwayAndBack();
        const Camera before = canvas().camera();
        sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        sendMouse(QEvent::MouseMove, from + QPoint(40, 30), Qt::LeftButton);
        sendMouse(QEvent::MouseMove, to, Qt::LeftButton);
        frames(); // the drag watch looks for Escape each frame
        EXPECT_FALSE(canvas().panning());
        EXPECT_EQ(canvas().camera().x, before.x);
        ASSERT_TRUE(canvas().marquee()) << "the drag draws a marquee";
        EXPECT_EQ(canvas().marquee()->size(), QSizeF(120, 80));
        sendMouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
        QCoreApplication::processEvents();
        EXPECT_FALSE(canvas().marquee());
    }
    // Space held and kept in this window still pans.
    QTest::keyPress(root->windowHandle(), Qt::Key_Space);
    const Camera before = canvas().camera();
    sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, to, Qt::LeftButton);
    EXPECT_TRUE(canvas().panning());
    EXPECT_NE(canvas().camera().x, before.x);
    sendMouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    QTest::keyRelease(root->windowHandle(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_FALSE(canvas().panning());
}

// A pinch on the canvas zooms about the fingers: the canvas point under
// them stays where it was.
TEST_F(CanvasWindowTest, APinchZoomsAboutThePointer)
{
    showNewFolder("Pinching");
    const double zoom = canvas().camera().zoom;
    const QPointF at(250, 200);
    const QPointF under = canvas().canvasPoint(at);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at,
                              screen()->mapTo(root, at), screen()->mapToGlobal(at), 0.25, QPointF());
    QApplication::sendEvent(screen(), &pinch);
    EXPECT_TRUE(pinch.isAccepted());
    EXPECT_NEAR(canvas().camera().zoom, std::min(zoom * 1.25, CanvasModel::maxZoom), 1e-9);
    const QPointF still = canvas().canvasPoint(at);
    EXPECT_NEAR(still.x(), under.x(), 1e-6);
    EXPECT_NEAR(still.y(), under.y(), 1e-6);
}

// A picture the arrivals did not measure is drawn at the page size first;
// once its shape is read the card takes it, in drawing as in hit testing.
TEST_F(CanvasWindowTest, APictureMeasuredAfterItShowedIsDrawnAtItsShape)
{
    const Node folder = showNewFolder("Measured");
    Library& library = Library::shared();
    // A linked file: the folder watch of the library never sees it arrive.
    QTemporaryDir outside;
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    ASSERT_TRUE(wide.save(outside.filePath("Wide.png")));
    const Node picture = addLinkedFile("measured-later", folder, outside.filePath("Wide.png"), "image/png");
    library.refresh();
    const auto drawn = [&]() -> std::optional<QSizeF> {
        for (const DrawnCard& card : canvas().cards())
            if (card.id() == picture.id) return card.size;
        return std::nullopt;
    };
    ASSERT_TRUE(test::waitUntil([&] { return drawn().has_value(); }));
    const QSizeF measured = CardGeometry::size(4.0);
    ASSERT_TRUE(test::waitUntil([&] { return CardGeometry::cardSize(*library.nodePtr(picture.id)) == measured; }));
    EXPECT_TRUE(test::waitUntil([&] { return drawn() == measured; })) << "still drawn at " << drawn()->width();
    // The measured edge is hit; a point inside only the old page size is not.
    const QPointF centre(library.nodePtr(picture.id)->x, library.nodePtr(picture.id)->y);
    frames();
    EXPECT_EQ(screen()->cardAt(onScreen(centre + QPointF(measured.width() / 2 - 4, 0))), picture.id);
    EXPECT_EQ(screen()->cardAt(onScreen(centre + QPointF(0, measured.height() / 2 + 20))), std::nullopt);
}

// Clean-up moves glide to their places on a spring, and the same moves are
// taken back by Undo with the same glide; reduced motion puts them there at once.
TEST_F(CanvasWindowTest, TidiedAndUndoneCardsGlideToTheirPlaces)
{
    const Node folder = showNewFolder("Gliding");
    Library& library = Library::shared();
    const std::optional<Node> a = library.newNode(NodeKind::page, QString("A"), folder.id, {0, 0});
    const std::optional<Node> b = library.newNode(NodeKind::page, QString("B"), folder.id, {30, 20});
    ASSERT_TRUE(a && b);
    library.undo().closeEventGroup();
    ASSERT_TRUE(test::waitUntil([&] { return canvas().cards().size() == 2; }));
    placeCamera(200, 0);
    const auto shown = [&](const QString& id) {
        for (const DrawnCard& card : canvas().cards())
            if (card.id() == id) return canvas().shownPosition(card.node);
        return QPointF(-1e9, -1e9);
    };
    const auto stored = [&](const QString& id) {
        const Node* n = library.nodePtr(id);
        return QPointF(n->x, n->y);
    };
    // One glide, checked from its first frame to its end on the animations'
    // clock, held and stepped by hand: a slow machine sees every moment too.
    const auto glides = [&](const std::function<void()>& move, const QString& what) {
        SCOPED_TRACE(what.toStdString());
        const QPointF was = shown(b->id);
        const double start = Animated::now();
        setAnimationClockOverride(start);
        const auto release = qScopeGuard([] { setAnimationClockOverride(std::nullopt); });
        move();
        const QPointF target = stored(b->id);
        ASSERT_NE(target, was) << "the card moves";
        ASSERT_TRUE(canvas().cardsGliding());
        EXPECT_EQ(shown(b->id), was) << "it sets off from where it was drawn";
        setAnimationClockOverride(start + 0.05);
        frames();
        ASSERT_TRUE(canvas().cardsGliding());
        const QPointF between = shown(b->id);
        EXPECT_NE(between, was);
        EXPECT_NE(between, target);
        // On the way: nearer the target than where it left, along the line.
        const QPointF way = target - was;
        const double along = QPointF::dotProduct(between - was, way) / QPointF::dotProduct(way, way);
        EXPECT_GT(along, 0);
        EXPECT_LT(along, 1);
        setAnimationClockOverride(start + 10);
        frames();
        EXPECT_FALSE(canvas().cardsGliding());
        EXPECT_EQ(shown(b->id), target);
    };
    glides([] { canvas().cleanUp(CleanUpOrder::position, false); }, "clean up");
    ASSERT_EQ(library.undo().undoActionName(), QStringLiteral("Clean Up"));
    glides([&] { library.undo().undo(); }, "undo");
    EXPECT_EQ(stored(b->id), QPointF(30, 20));

    test::PinnedMotion reduced(true);
    canvas().cleanUp(CleanUpOrder::position, false);
    EXPECT_FALSE(canvas().cardsGliding());
    EXPECT_EQ(shown(b->id), stored(b->id));
}

// A cloud file comes down when its card becomes the only selected card,
// once each time; and the thumbnail that could not be made while it was in
// the cloud is made from the file that landed.
TEST_F(CanvasWindowTest, SelectingACloudFileBringsItDownAndItsThumbnailFollows)
{
    auto cloud = std::make_shared<LandingCloud>();
    CloudProvider::install(cloud);
    const auto uninstall = qScopeGuard([] { CloudProvider::install(nullptr); });
    const Node folder = showNewFolder("Cloudy");
    Library& library = Library::shared();
    QTemporaryDir outside;
    const QString path = outside.filePath("Report.pdf");
    test::writeFile(path, "not here yet");
    test::MiniPDF pdf;
    pdf.pages.push_back({.lines = {"Landed"}});
    cloud->addPlaceholder(path, pdf.bytes());
    const Node file = addLinkedFile("cloud-report", folder, path, "application/pdf");
    const std::optional<Node> page = library.newNode(NodeKind::page, QString("Beside"), folder.id, {400, 0});
    ASSERT_TRUE(page);
    library.undo().closeEventGroup();
    library.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return canvas().cards().size() == 2; }));
    placeCamera(200, 0);
    ASSERT_TRUE(ImageStore::shared().facts(path).cloud);
    // Drawn while in the cloud: its thumbnail is asked for and cannot be made.
    const QString thumb = library.thumbURL(file.id);
    screen()->grab();
    frames();
    ImageStore::shared().waitForWork();
    EXPECT_FALSE(ImageStore::shared().hasThumbnail(thumb, path));

    // With another card: nothing comes down.
    shiftClick(onScreen({400, 0}));
    shiftClick(onScreen({0, 0}));
    ASSERT_EQ(canvas().selection().size(), 2);
    frames();
    EXPECT_EQ(cloud->requests(path), 0);
    // Alone: it comes down, once.
    shiftClick(onScreen({400, 0}));
    ASSERT_EQ(canvas().selection(), QSet<QString>{file.id});
    ASSERT_TRUE(test::waitUntil([&] { return cloud->requests(path) == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return CloudFiles::shared().downloading().isEmpty(); }));
    canvas().setSelection({file.id});
    frames();
    EXPECT_EQ(cloud->requests(path), 1);

    // Landed: the next drawing asks again, from the disk.
    ASSERT_TRUE(test::waitUntil([&] {
        screen()->grab();
        ImageStore::shared().waitForWork();
        QCoreApplication::processEvents();
        return ImageStore::shared().hasThumbnail(thumb, path);
    }));
}

// A shown card follows its linked file's missing mark both ways, moments
// after the file manager moved the file: away, it says it cannot find the
// file; back, its size shows again.
TEST_F(CanvasWindowTest, ALinkedFilesCardFollowsTheFileAwayAndBack)
{
    const Node folder = showNewFolder("Followed");
    QTemporaryDir outside;
    const QString docs = QDir::cleanPath(outside.path()) + "/docs";
    const QString away = QDir::cleanPath(outside.path()) + "/away";
    ASSERT_TRUE(QDir().mkpath(docs) && QDir().mkpath(away));
    const QString path = docs + "/f.txt";
    ASSERT_TRUE(test::writeFile(path, "6 byte"));
    const std::optional<Node> file = dropLinkedFile(path, {0, 0});
    ASSERT_TRUE(file);
    canvas().setSelection({});
    placeCamera(file->x, file->y);
    const QSizeF size(176, 224);
    Library& library = Library::shared();
    ASSERT_FALSE(library.linkSync().isMissing(*file));
    ASSERT_EQ(warningPixels(cardPicture(*file, size)), 0);

    // A person sees the card change within the watch's latency and the
    // batching of linked events, with room to spare.
    const auto changesWithin = [&](bool missing) {
        QElapsedTimer moved;
        moved.start();
        const bool changed = test::waitUntil(
            [&] { return (warningPixels(cardPicture(*library.nodePtr(file->id), size)) > 0) == missing; },
            std::chrono::seconds(3));
        return changed && moved.elapsed() <= 3000;
    };
    ASSERT_TRUE(QFile::rename(path, away + "/f.txt"));
    EXPECT_TRUE(changesWithin(true)) << "marked missing " << library.linkSync().isMissing(*library.nodePtr(file->id));
    QDir().mkpath(test::buildDir() + "/shots");
    cardPicture(*library.nodePtr(file->id), size).save(test::buildDir() + "/shots/canvas-linked-file-moved-away.png");
    ASSERT_TRUE(QFile::rename(away + "/f.txt", path));
    EXPECT_TRUE(changesWithin(false)) << "marked missing " << library.linkSync().isMissing(*library.nodePtr(file->id));
    cardPicture(*library.nodePtr(file->id), size).save(test::buildDir() + "/shots/canvas-linked-file-back.png");
}

// A file outside the library edited here shows the copy kept of it; when
// the person renamed the original in the file manager since, the card's
// menu still finds it there: "Show in Files" shows it, and "Use the Version
// in Files" points the card at it under its new name.
TEST_F(CanvasWindowTest, AnEditedCopyFindsItsOriginalRenamedInTheFileManager)
{
    showNewFolder("Renamed elsewhere");
    QTemporaryDir outside;
    const QString original = QDir::cleanPath(outside.path()) + "/f.txt";
    ASSERT_TRUE(test::writeFile(original, "as it was"));
    const std::optional<Node> file = dropLinkedFile(original, {0, 0});
    ASSERT_TRUE(file);
    Library& library = Library::shared();
    library.saveFileNow(file->id, "edited here");
    ASSERT_TRUE(library.hasEditOriginal(file->id));
    const QString renamed = QDir::cleanPath(outside.path()) + "/g.txt";
    ASSERT_TRUE(QFile::rename(original, renamed));

    FileManagerStandIn files;
    const auto choose = [&](const QString& row) {
        for (MenuEntry& e : CanvasMenus::cardMenu(canvas(), *library.nodePtr(file->id), {file->id}, false))
            if (e.kind == MenuEntry::Kind::item && e.item.title == row) {
                e.item.action();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(choose(platformWords(QStringLiteral("Show in Finder"))));
    EXPECT_TRUE(test::waitUntil([&] { return !files.shown().isEmpty(); }));
    EXPECT_EQ(files.shown(), QStringList{QUrl::fromLocalFile(renamed).toString()});

    library.clearFailure();
    ASSERT_TRUE(choose(platformWords(QStringLiteral("Use Finder’s Version"))));
    EXPECT_EQ(library.lastFailure(), std::nullopt);
    const Node now = *library.nodePtr(file->id);
    EXPECT_EQ(now.path, renamed);
    EXPECT_EQ(now.title, QStringLiteral("g.txt"));
    EXPECT_FALSE(library.linkSync().isMissing(now));
    EXPECT_EQ(test::readFile(renamed), "as it was");
}

// A cloud file comes down on its selection only when it is small enough and
// the disk keeps room enough after it: at most 1 GiB, with more than 10 GiB
// left free; a file already on disk is never asked for.
TEST_F(CanvasWindowTest, ASelectedFileIsFetchedOnlyWithinItsLimits)
{
    auto cloud = std::make_shared<LandingCloud>();
    CloudProvider::install(cloud);
    const auto uninstall = qScopeGuard([] { CloudProvider::install(nullptr); });
    const Node folder = showNewFolder("Roomy");
    QTemporaryDir outside;
    constexpr qint64 MiB = 1024 * 1024;
    // Sparse, so that gigabytes cost nothing.
    const auto placeholder = [&](const QString& name, qint64 size) {
        const QString path = outside.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        cloud->addPlaceholder(path, "landed");
        return path;
    };
    // Archives, whose cards draw no thumbnail: nothing else reads the
    // placeholders' gigabytes of nothing.
    const QString huge = placeholder("huge.zip", 2048 * MiB);
    const QString mid = placeholder("mid.zip", 500 * MiB);
    const QString local = outside.filePath("local.zip");
    ASSERT_TRUE(test::writeFile(local, "on disk"));
    const Node hugeCard = addLinkedFile("roomy-huge", folder, huge, "application/zip", {0, 0});
    const Node midCard = addLinkedFile("roomy-mid", folder, mid, "application/zip", {300, 0});
    const Node localCard = addLinkedFile("roomy-local", folder, local, "application/zip", {600, 0});
    Library::shared().refresh();
    ASSERT_TRUE(test::waitUntil([&] { return canvas().cards().size() == 3; }));
    placeCamera(300, 0);
    struct Case {
        const char* what;
        Node card;
        qint64 room;
        int requests; // of that file, after its selection
    };
    const Case cases[] = {
        {"2 GiB, whatever the room", hugeCard, std::numeric_limits<qint64>::max(), 0},
        {"500 MiB leaving exactly 10 GiB", midCard, CloudFiles::keepFree + 500 * MiB, 0},
        {"500 MiB leaving more than 10 GiB", midCard, CloudFiles::keepFree + 500 * MiB + 1, 1},
        {"on disk", localCard, std::numeric_limits<qint64>::max(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cloud->setRoom(c.room);
        canvas().setSelection({});
        QCoreApplication::processEvents();
        // The person picks the card alone.
        shiftClick(onScreen({c.card.x, c.card.y}));
        ASSERT_EQ(canvas().selection(), QSet<QString>{c.card.id});
        // The size and room test, then the download it asks for, run off the main thread.
        for (int i = 0; i < 3; ++i) {
            frames();
            CloudFiles::shared().waitForBackground();
        }
        ASSERT_TRUE(test::waitUntil([&] { return CloudFiles::shared().downloading().isEmpty(); }));
        EXPECT_EQ(cloud->requests(*c.card.path), c.requests);
    }
    EXPECT_EQ(cloud->requests(huge), 0);
}

} // namespace

namespace {

// The canvas menu's "Import folder…" takes several folders in one choice,
// and shows no files to pick.
TEST_F(CanvasWindowTest, ImportFolderTakesSeveralFolders)
{
    const Node folder = showNewFolder("Imports");
    QTemporaryDir outside;
    for (const char* name : {"Alpha", "Beta"}) {
        QDir(outside.path()).mkpath(name);
        test::writeFile(outside.filePath(QString(name) + "/inside.txt"), "words\n");
    }
    test::writeFile(outside.filePath("Loose.txt"), "not a folder\n");
    bool chose = false;
    for (MenuEntry& entry : CanvasMenus::canvasMenu(canvas(), QPointF(40, 40)))
        if (entry.kind == MenuEntry::Kind::item && entry.item.title == QStringLiteral("Import folder…")) {
            entry.item.action();
            chose = true;
        }
    ASSERT_TRUE(chose);
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (panel = root->findChild<QFileDialog*>()) != nullptr; }));
    panel->setDirectory(outside.path());
    auto* list = panel->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return list->model()->rowCount(list->rootIndex()) == 2;
    })) << "only the two folders are listed";
    QItemSelection both(list->model()->index(0, 0, list->rootIndex()), list->model()->index(1, 0, list->rootIndex()));
    list->selectionModel()->select(both, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(panel->selectedFiles().size(), 2) << panel->selectedFiles().join(", ").toStdString();
    // The panel's own button, as a click on it does.
    QDialogButtonBox* buttons = panel->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    ASSERT_TRUE(buttons->button(QDialogButtonBox::Open));
    buttons->button(QDialogButtonBox::Open)->click();
    const auto titles = [&] {
        QStringList found;
        for (const Node& n : Library::shared().nodes())
            if (n.parentID == folder.id && !n.deletedAt) found.append(n.title);
        found.sort();
        return found;
    };
    EXPECT_TRUE(test::waitUntil([&] { return titles() == QStringList{"Alpha", "Beta"}; }, std::chrono::seconds(10)))
        << titles().join(", ").toStdString();
}

} // namespace

namespace {

// An empty folder's message arrives line by line, gives way to the first-run
// sheet and comes back when the sheet closes; a file opened in the viewer
// lets go of the selection as pages and websites do.
TEST_F(CanvasWindowTest, TheEmptyMessageArrivesLineByLineAndGivesWayToTheSheet)
{
    const Node folder = showNewFolder("Empty");
    // The message goes with a card and comes back when the card goes: its
    // lines arrive from the first drawing after.
    Library& library = Library::shared();
    const std::optional<Node> page = library.newNode(NodeKind::page, QString("Passing"), folder.id, {0, 0});
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::waitUntil([] { return !screen()->showsEmptyMessage(); }));
    screen()->grab();
    library.moveToTrash({page->id}, false);
    ASSERT_TRUE(screen()->showsEmptyMessage());
    // Dark ink across the middle of the canvas: the message's lines.
    const auto ink = [] {
        const QImage image = screen()->grab().toImage();
        int dark = 0;
        for (int y = image.height() * 3 / 10; y < image.height() * 7 / 10; ++y)
            for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) dark += qGray(image.pixel(x, y)) < 150;
        return dark;
    };
    const int first = ink();
    int shown = first;
    // Settled once it has not changed for longer than the lines take to
    // arrive: two drawings alike can both fall between frames of a loaded
    // machine's animation.
    QElapsedTimer unchanged;
    unchanged.start();
    ASSERT_TRUE(test::waitUntil([&] {
        const int now = ink();
        if (now != shown || now == 0) {
            shown = now;
            unchanged.restart();
            return false;
        }
        return unchanged.elapsed() > 800;
    }));
    EXPECT_LT(first, shown) << "the lines come in over the first drawings";
    QDir().mkpath(test::buildDir() + "/shots");
    screen()->grab().save(test::buildDir() + "/shots/canvas-empty-message.png");

    Sheets::shared().showOnboarding();
    ASSERT_TRUE(test::waitUntil([&] { return ink() == 0; })) << "the sheet's canvas shows no message";
    Sheets::shared().close();
    ASSERT_TRUE(test::waitUntil([&] { return ink() == shown; })) << "the message comes back whole";
}

TEST_F(CanvasWindowTest, OpeningAFileInTheViewerLetsGoOfTheSelection)
{
    QTemporaryDir outside;
    const QString path = outside.filePath("Notes.txt");
    test::writeFile(path, "some notes\n");
    const Node file = showOneLinkedCard("Viewed", "viewed-notes", path);
    // A click on the card selects it as it is pressed and opens it as it is let go.
    const QPoint on = onScreen({0, 0});
    ASSERT_EQ(screen()->cardAt(on), file.id);
    QTest::mousePress(root->windowHandle(), Qt::LeftButton, {}, screen()->mapTo(root, on));
    ASSERT_EQ(canvas().selection(), QSet<QString>{file.id});
    QTest::mouseRelease(root->windowHandle(), Qt::LeftButton, {}, screen()->mapTo(root, on));
    ASSERT_TRUE(test::waitUntil([] { return Viewer::shared().isOpen(); }));
    EXPECT_TRUE(test::waitUntil([] { return canvas().selection().isEmpty(); }))
        << "viewer " << (Viewer::shared().node() ? Viewer::shared().node()->id.toStdString() : "-") << ", page "
        << bool(canvas().openPage()) << ", link " << bool(canvas().openLink()) << ", files "
        << (FileOpening::current() && FileOpening::current()->shownFile() ? "shown" : "none");
    Viewer::shared().close();
    QCoreApplication::processEvents();
    canvas().setSelection({file.id});
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas().selection(), QSet<QString>{file.id}) << "closing leaves the selection alone";
}

// A double click on a picture's card opens the picture fitted: its first
// click opens the viewer, and its second, landing on the picture, is no
// double click on the picture. Two clicks on the picture itself still
// toggle its actual size.
TEST_F(CanvasWindowTest, ADoubleClickOnAPictureCardOpensThePictureFitted)
{
    QTemporaryDir outside;
    QImage wide(2400, 1600, QImage::Format_RGB32);
    wide.fill(QColor(70, 130, 180));
    ASSERT_TRUE(wide.save(outside.filePath("Harbour.png")));
    const Node folder = showNewFolder("Pictured");
    const Node picture = addLinkedFile("pictured", folder, outside.filePath("Harbour.png"), "image/png");
    Library::shared().refresh();
    ASSERT_TRUE(test::waitUntil([&] { return canvas().cards().size() == 1; }));
    placeCamera(0, 0);
    ASSERT_EQ(screen()->cardAt(onScreen({0, 0})), picture.id);
    QWindow* window = root->windowHandle();
    const QPointF at = screen()->mapTo(root, onScreen({0, 0}));
    // Time stamps go on from QTest's own, so that no press here reads as
    // the second of one of its clicks.
    QTest::lastMouseTimestamp += 2 * QGuiApplication::styleHints()->mouseDoubleClickInterval();
    int stamp = QTest::lastMouseTimestamp;
    const auto input = [&](QEvent::Type type, int after) {
        stamp += after;
        const bool press = type == QEvent::MouseButtonPress;
        qt_handleMouseEvent(window, at, window->mapToGlobal(at), press ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton,
                            type, Qt::NoModifier, stamp);
        QTest::lastMouseTimestamp = stamp;
    };
    // The picture under the pointer, once decoded and shown.
    const auto shownPicture = [&]() -> ImageFileView* {
        auto* view = root->findChild<ImageFileView*>();
        if (!view || !view->surface() || !view->surface()->isVisible()) return nullptr;
        QWidget* under = root->childAt(at.toPoint());
        return under && (under == view->surface()->viewport() || view->surface()->isAncestorOf(under)) ? view : nullptr;
    };
    input(QEvent::MouseButtonPress, 0);
    input(QEvent::MouseButtonRelease, 60);
    ASSERT_TRUE(test::waitUntil([&] { return shownPicture() != nullptr; }));
    input(QEvent::MouseButtonPress, 120);
    input(QEvent::MouseButtonRelease, 60);
    ImageFileView* view = shownPicture();
    ASSERT_TRUE(view);
    EXPECT_TRUE(test::waitPastTimers(std::chrono::milliseconds(100)));
    EXPECT_FALSE(view->zoom()) << "opened at " << view->zoom().value_or(0) * 100 << " %";

    // A real double click on the picture: actual size, and fitted again.
    for (const std::optional<double> expected : {std::optional<double>(1.0), std::optional<double>()}) {
        input(QEvent::MouseButtonPress, 2 * QGuiApplication::styleHints()->mouseDoubleClickInterval());
        input(QEvent::MouseButtonRelease, 60);
        input(QEvent::MouseButtonPress, 120);
        input(QEvent::MouseButtonRelease, 60);
        EXPECT_EQ(view->zoom(), expected);
    }
    Viewer::shared().close();
}

// A divider picked for the keys beside an open spread: the divider's keys
// move it, any other key only ends the resize, and the next one is the
// spread's again.
TEST_F(CanvasWindowTest, AKeyTheDividerLetsPassEndsItsResizeBesideASpread)
{
    const Node folder = showNewFolder("Dealt");
    Library& library = Library::shared();
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(library.newNode(NodeKind::page, QStringLiteral("Dealt %1").arg(i), folder.id, {i * 300.0, 0})->id);
    const QString fan = *Fans::shared().make(ids, QString(), QPointF(0, 0));
    library.undo().closeEventGroup();
    Panes& panes = Panes::shared();
    panes.open(ids.first(), NodeKind::page, std::nullopt);
    const auto closePanes = qScopeGuard([&] {
        panes.cancelDividerKeys();
        while (!panes.panes().empty()) panes.close(panes.panes().front().id);
    });
    PaneSeparator* divider = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (PaneSeparator* d : root->findChildren<PaneSeparator*>())
            if (d->isVisible() && d->width() > 0) divider = d;
        return divider != nullptr;
    }));
    // The pane took the keyboard as it opened: a click on the canvas takes
    // it back, then a click on the divider's line, between the columns,
    // picks the divider.
    QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {},
                      screen()->mapTo(root, QPoint(30, screen()->height() - 30)));
    ASSERT_TRUE(test::waitUntil([&] { return panes.focusID() == Panes::mainID; }));
    const QPoint line = divider->mapTo(root, QPoint(int(PaneSeparator::grabLeft + 4), divider->height() / 2));
    QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, line);
    ASSERT_TRUE(panes.isKeyResizing()) << "the click picks the divider";
    ASSERT_EQ(panes.focusID(), Panes::mainID) << "the line lies between the columns";
    ASSERT_TRUE(test::waitUntil([&] { return canvas().cards().size() >= 1; }));
    canvas().openSpread(CanvasModel::fanKey(fan));
    ASSERT_TRUE(test::waitUntil([&] { return canvas().spread().shown && !canvas().spread().leaving; }));
    const int focus = canvas().spread().focus;
    const auto press = [](Qt::Key key) {
        QTest::keyClick(root->windowHandle(), key);
        QCoreApplication::processEvents();
    };

    const double before = panes.weights().value(Panes::mainID);
    press(Qt::Key_Left);
    EXPECT_TRUE(panes.isKeyResizing()) << "Left is the divider's";
    EXPECT_NE(panes.weights().value(Panes::mainID), before) << "the divider moved";
    EXPECT_EQ(canvas().spread().focus, focus);
    press(Qt::Key_Down);
    EXPECT_FALSE(panes.isKeyResizing()) << "a key the divider does not take ends its resize; the keys are "
                                        << panes.focusID().toStdString() << "'s, in "
                                        << (QApplication::focusWidget()
                                                ? QApplication::focusWidget()->metaObject()->className()
                                                : "no widget");
    EXPECT_EQ(canvas().spread().focus, focus) << "and does nothing more";
    press(Qt::Key_Down);
    EXPECT_NE(canvas().spread().focus, focus) << "the next key is the spread's";
    canvas().closeSpread(false);
}

} // namespace

namespace {

// The card menu of a file edited through a kept copy has the viewer's row
// that goes back to the version in its folder; a menu of several cards has not.
TEST_F(CanvasWindowTest, TheCardMenuOfAnEditedCopyOffersTheFoldersVersion)
{
    const Node folder = showNewFolder("Versions");
    Library& library = Library::shared();
    QTemporaryDir outside;
    const QString original = QDir::cleanPath(outside.path()) + "/Draft.txt";
    ASSERT_TRUE(test::writeFile(original, "as it was"));
    const Node file = addLinkedFile("edited-draft", folder, original, "text/plain");
    const std::optional<Node> page = library.newNode(NodeKind::page, QString("Other"), folder.id, {400, 0});
    ASSERT_TRUE(page);
    library.refresh();
    library.saveFileNow(file.id, "edited here");
    ASSERT_TRUE(library.hasEditOriginal(file.id));
    const QString row = platformWords(QStringLiteral("Use Finder’s Version"));
    const auto titles = [&](const QStringList& ids) {
        QStringList out;
        for (const MenuEntry& e : CanvasMenus::cardMenu(canvas(), *library.nodePtr(ids.front()), ids, false))
            if (e.kind == MenuEntry::Kind::item) out.append(e.item.title);
        return out;
    };
    const QStringList one = titles({file.id});
    EXPECT_TRUE(one.contains(row)) << one.join(", ").toStdString();
    EXPECT_FALSE(titles({file.id, page->id}).contains(row));
    for (MenuEntry& e : CanvasMenus::cardMenu(canvas(), *library.nodePtr(file.id), {file.id}, false))
        if (e.kind == MenuEntry::Kind::item && e.item.title == row) e.item.action();
    EXPECT_FALSE(library.hasEditOriginal(file.id));
    EXPECT_EQ(*library.nodePtr(file.id)->path, original);
}

// A card's menu, opened by a right click as a person does, names each row's
// key as this platform does: Move to Trash shows Backspace, as Rename shows
// F2; and Backspace still moves the card to the Trash.
TEST_F(CanvasWindowTest, ACardsMenuNamesItsKeysInThisPlatformsWords)
{
    QTemporaryDir outside;
    const QString path = outside.filePath("Keys.txt");
    ASSERT_TRUE(test::writeFile(path, "some keys\n"));
    Library& library = Library::shared();
    const Node file = showOneLinkedCard("Keys", "menu-keys", path);
    const QPoint on = onScreen({0, 0});
    ASSERT_EQ(screen()->cardAt(on), file.id);
    const QHash<QString, QString> hints = menuHintsAt(screen()->mapTo(root, on));
    EXPECT_EQ(hints.value("Move to Trash"), "Backspace");
    EXPECT_EQ(hints.value("Rename"), "F2");
    EXPECT_EQ(hints.value("Duplicate"), "Ctrl+D");
    QApplication::processEvents();
    root->grab().save(test::buildDir() + "/shots/canvas-card-menu-keys.png");
    MenuCenter::shared().close();
    ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().current(); }));
    ASSERT_EQ(canvas().selection(), QSet<QString>{file.id});
    QTest::keyClick(root->windowHandle(), Qt::Key_Backspace);
    EXPECT_TRUE(test::waitUntil([&] { return library.isTrashed(file.id); }));
}

// A row's menu in the Files pane names its keys as this platform does too:
// Open shows Return, Move to Trash Backspace.
TEST_F(CanvasWindowTest, AFilesPaneRowsMenuNamesItsKeysInThisPlatformsWords)
{
    QTemporaryDir outside;
    const QString path = outside.filePath("Keys.txt");
    ASSERT_TRUE(test::writeFile(path, "some keys\n"));
    showOneLinkedCard("Pane keys", "pane-menu-keys", path);
    QTest::keyClick(root->windowHandle(), Qt::Key_B, Qt::AltModifier);
    // The row, once the pane has come in, scrolled into sight as a person
    // would where earlier items fill the list.
    PaneRow* row = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        row = nullptr;
        for (PaneFolderList* list : root->findChildren<PaneFolderList*>())
            for (PaneRow* shown : list->rows())
                if (shown->isVisible() && shown->accessibleName() == QStringLiteral("Pane keys")) row = shown;
        if (!row) return false;
        for (QWidget* up = row->parentWidget(); up; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(row, 0, 0);
                if (!QRect(scroll->viewport()->mapTo(root, QPoint(0, 0)), scroll->viewport()->size())
                         .contains(QRect(row->mapTo(root, QPoint(0, 0)), row->size())))
                    return false;
            }
        return root->rect().contains(QRect(row->mapTo(root, QPoint(0, 0)), row->size()));
    }, std::chrono::seconds(20))) << (row ? row->mapTo(root, QPoint(0, 0)).y() : -1) << " in " << root->height();
    const QHash<QString, QString> hints = menuHintsAt(row->mapTo(root, row->rect().center()));
    EXPECT_EQ(hints.value("Open"), "Return");
    EXPECT_EQ(hints.value("Move to Trash"), "Backspace");
    // The menu grows for the longer words: Move to Trash is not cut
    // beside its key (the row's padding, icon, title, gap and key).
    const double need = 2 * MenuPanel::padding + 2 * 8.8 + 22 + 11 +
                        QFontMetricsF(interFont(15.4, 400)).horizontalAdvance(QStringLiteral("Move to Trash")) + 11 +
                        QFontMetricsF(interFont(13.2, 400)).horizontalAdvance(QStringLiteral("Backspace"));
    const MenuPanel* panel = nullptr;
    for (const MenuPanel* shown : root->findChildren<MenuPanel*>())
        if (shown->isVisible() && (!panel || shown->height() > panel->height())) panel = shown;
    ASSERT_TRUE(panel);
    EXPECT_GE(panel->panelSize().width(), need);
    QApplication::processEvents();
    root->grab().save(test::buildDir() + "/shots/canvas-pane-row-menu-keys.png");
    MenuCenter::shared().close();
    ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().current(); }));
    Panes::shared().closeAll();
}

} // namespace

namespace {

// While the main view is hidden (a pane expanded, or a window too narrow
// for two columns) the leftmost pane's header lies under the window's own
// controls: its title keeps clear of the window buttons and of the menu bar
// beside them, so the switcher reads whole, and a click on it opens the
// switcher's menu rather than one of the bar's.
TEST_F(CanvasWindowTest, TheLeftmostPanesHeaderKeepsClearOfTheMenuBar)
{
    Library& library = Library::shared();
    const Node folder = showNewFolder("Clear of the menus");
    const Node page = *library.newNode(NodeKind::page, QStringLiteral("Beside notes"), folder.id, {0, 0});
    library.undo().closeEventGroup();
    // File panes hand their header to the viewer, which lays its title out
    // from the pane's inset rather than from the header's own margins.
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString notes = files.filePath(QStringLiteral("beside notes.txt"));
    ASSERT_TRUE(test::writeFile(notes, "Words read beside the menus.\n"));
    QStringList known;
    const auto added = [&](const QString& path) -> std::optional<Node> {
        library.addFiles({path}, folder.id, false, {}, QPointF(0, 0));
        std::optional<Node> found;
        test::waitUntil([&] {
            for (const Node& child : library.children(folder.id))
                if (child.kind == NodeKind::file && !known.contains(child.id)) found = child;
            return found.has_value();
        });
        if (found) known << found->id;
        return found;
    };
    const std::optional<Node> pdf = added(test::sourcePath(u"tests/viewers/fixtures/text.pdf"));
    const std::optional<Node> text = added(notes);
    ASSERT_TRUE(pdf && text);
    auto* bar = root->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(bar && bar->isVisible());
    const QSize was = root->size();
    Panes& panes = Panes::shared();
    const auto restore = qScopeGuard([&] {
        MenuCenter::shared().close();
        panes.closeAll();
        root->resize(was);
        QApplication::processEvents();
    });
    const struct {
        const char* name;
        Node node;
        bool expanded; // else a window narrower than two columns
    } cases[] = {
        {"an expanded page pane", page, true},
        {"a page pane in a narrow window", page, false},
        {"a folder pane in a narrow window", folder, false},
        {"an expanded PDF pane", *pdf, true},
        {"a PDF pane in a narrow window", *pdf, false},
        {"an expanded text file pane", *text, true},
        {"a text file pane in a narrow window", *text, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panes.closeAll();
        root->resize(c.expanded ? QSize(1280, 800) : QSize(760, 600));
        QApplication::processEvents();
        panes.open(c.node, std::nullopt);
        if (c.expanded) panes.toggleFullscreen(panes.panes().front().id);
        PaneSwitcher* switcher = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            switcher = nullptr;
            for (PaneSwitcher* shown : root->findChildren<PaneSwitcher*>())
                if (shown->isVisible()) switcher = shown;
            return switcher && !panes.mainVisible();
        }));
        QApplication::processEvents();
        const QRect pill(switcher->mapTo(root, QPoint(0, 0)), switcher->size());
        const QRect menus = bar->geometry();
        EXPECT_GT(pill.left(), menus.right() + 8)
            << "the switcher at " << pill.left() << ", the menus end at " << menus.right();
        EXPECT_GT(pill.left(), int(WindowConfigurator::pillX + WindowConfigurator::pillWidth));
        // The pointer's click, where the switcher's title is drawn.
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, pill.center());
        EXPECT_TRUE(test::waitUntil([] { return MenuCenter::shared().isOpen(QStringLiteral("panes-switch")); }));
        EXPECT_FALSE(bar->activeAction()) << "none of the bar's menus opened";
        MenuCenter::shared().close();
        QTest::keyClick(root->windowHandle(), Qt::Key_Escape);
    }
}

} // namespace
