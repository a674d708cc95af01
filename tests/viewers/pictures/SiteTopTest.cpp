#include "support/Scoped.h"
#include "support/TestSupport.h"

#include "media/ImageStore.h"
#include "viewers/pictures/SiteTop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace corbelia::test;

namespace {

// A tall capture: a red band across its top, blue below.
QString writeShot(const QString& path)
{
    QImage shot(1200, 3600, QImage::Format_RGB32);
    shot.fill(QColor(30, 60, 200));
    QPainter(&shot).fillRect(0, 0, 1200, 300, QColor(220, 30, 30));
    EXPECT_TRUE(shot.save(path));
    return path;
}

bool red(QRgb c)
{
    return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
}

} // namespace

TEST(SiteTopView, CutsOnceShowsTheTopAndFallsBackToTheWholeShot)
{
    QTemporaryDir dir;
    ImageStore::setTopFolder(dir.filePath(QStringLiteral("card-shots")));
    const AtExit unpin([] { ImageStore::setTopFolder(QString()); });
    const QString shot = writeShot(dir.filePath(QStringLiteral("site.png")));

    // First sight: nothing until the cut exists, then the cut from its top.
    SiteTop view(shot, 640);
    view.resize(320, 200);
    view.show();
    QSignalSpy cut(&view, &SiteTop::cutFinished);
    EXPECT_FALSE(view.shown());
    ASSERT_TRUE(waitUntil([&] { return !cut.isEmpty(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(cut.at(0).at(0).toBool());
    ASSERT_TRUE(view.shown());
    EXPECT_EQ(view.shown(), ImageStore::shared().existingTop(shot));
    ASSERT_TRUE(waitUntil([&] { return red(view.grab().toImage().pixel(160, 10)); }, std::chrono::seconds(20)));
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    view.grab().save(buildDir() + QStringLiteral("/shots/site-top.png"));

    // A second view of the same shot shows the cut at once, asking for none.
    SiteTop again(shot, 640);
    again.resize(320, 200);
    again.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(again.cutting());
    EXPECT_EQ(again.shown(), ImageStore::shared().existingTop(shot));

    // A shot that cannot be cut shows whole, and is not cut again.
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    test::writeFile(broken, QByteArray("not a picture at all"));
    SiteTop failing(broken, 640);
    failing.resize(320, 200);
    failing.show();
    QSignalSpy failed(&failing, &SiteTop::cutFinished);
    ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(failed.at(0).at(0).toBool());
    EXPECT_EQ(failing.shown(), broken);
    QCoreApplication::processEvents();
    EXPECT_FALSE(failing.cutting());

    // A shot that has gone shows nothing.
    ASSERT_TRUE(QFile::remove(shot));
    ImageStore::shared().forget(shot); // as whoever deletes a file does
    EXPECT_FALSE(view.shown());
}
