#include "library/CardCaches.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

using Lines = CardCaches::Lines;

Lines line(const char* text)
{
    return {ExcerptLine{Block::p, QString::fromUtf8(text)}};
}

// A reload's stamps: only a page whose present stamp moved counts as
// changed, and loses its present lines but keeps the kept ones.
TEST(CardCaches, AReloadDropsThePresentLinesOfPagesWhoseStampMoved)
{
    CardCaches caches;
    for (const char* id : {"same", "moved", "gone"}) {
        caches.setStamp(QString::fromUtf8(id), 10);
        caches.linesRead(QString::fromUtf8(id), 10, line(id));
    }
    const QSet<QString> changed = caches.replaceStamps(
        {{QStringLiteral("same"), 10}, {QStringLiteral("moved"), 11}, {QStringLiteral("new"), 12}});
    EXPECT_EQ(changed, QSet<QString>{QStringLiteral("moved")});
    EXPECT_EQ(caches.pageStamps().size(), 3);
    EXPECT_FALSE(caches.pageStamps().contains(QStringLiteral("gone")));
    EXPECT_TRUE(caches.pageExcerpts().contains(QStringLiteral("same")));
    EXPECT_FALSE(caches.pageExcerpts().contains(QStringLiteral("moved")));
    EXPECT_EQ(caches.keptExcerpts().value(QStringLiteral("moved")).stamp, 10);
    // The kept lines were made for the old stamp: the card reads again.
    EXPECT_FALSE(caches.lines(QStringLiteral("moved")));
}

TEST(CardCaches, LinesCountOnlyForTheirOwnStamp)
{
    struct Case {
        const char* what;
        double pageStamp;
        double readAt;
        bool shown;
    };
    const Case cases[] = {
        {"read at the present stamp", 5, 5, true},
        {"saved while the read ran", 6, 5, false},
    };
    for (const Case& c : cases) {
        CardCaches caches;
        const QString id = QStringLiteral("p");
        caches.setStamp(id, c.pageStamp);
        caches.linesRead(id, c.readAt, line("x"));
        EXPECT_EQ(caches.lines(id).has_value(), c.shown) << c.what;
        EXPECT_EQ(caches.keptExcerpts().contains(id), c.shown) << c.what;
    }

    // Kept lines of the present stamp become the present ones.
    CardCaches caches;
    const QString id = QStringLiteral("p");
    caches.setStamp(id, 7);
    caches.keep(id, 7, line("kept"));
    EXPECT_FALSE(caches.pageExcerpts().contains(id));
    ASSERT_TRUE(caches.lines(id));
    EXPECT_EQ(caches.pageExcerpts().value(id), line("kept"));

    // Lines made ahead of time never replace kept ones nor a newer stamp.
    caches.keepIfCurrent(id, 7, line("ahead"));
    caches.keepIfCurrent(QStringLiteral("newer"), 7, line("ahead"));
    caches.keepIfCurrent(QStringLiteral("unknown"), 0, line("ahead"));
    EXPECT_EQ(caches.keptExcerpts().value(id).lines, line("kept"));
    EXPECT_EQ(caches.keptExcerpts().size(), 1);
    caches.setStamp(QStringLiteral("newer"), 8);
    caches.keepIfCurrent(QStringLiteral("newer"), 8, line("ahead"));
    EXPECT_EQ(caches.keptExcerpts().value(QStringLiteral("newer")).lines, line("ahead"));

    // A save without lines takes both entries away; one with lines sets both.
    caches.pageSaved(id, 9, std::nullopt);
    EXPECT_EQ(caches.stamp(id), 9);
    EXPECT_FALSE(caches.lines(id));
    caches.pageSaved(id, 10, line("saved"));
    EXPECT_EQ(caches.keptExcerpts().value(id).stamp, 10);
    EXPECT_EQ(caches.lines(id), line("saved"));
}

TEST(CardCaches, NativeShotsAreTheVisibleJPEGsOfTheShotsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.jpg", "b.webp", ".c.jpg", "d.jpg.tmp"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("e.jpg"))); // a folder is no picture
    CardCaches caches;
    caches.addNativeShot(QStringLiteral("stale"));
    caches.readNativeShots(dir.path());
    EXPECT_EQ(caches.nativeShots(), QSet<QString>{QStringLiteral("a")});
    caches.readNativeShots(dir.filePath(QStringLiteral("missing")));
    EXPECT_TRUE(caches.nativeShots().isEmpty());

    // A deletion takes everything kept for the item.
    caches.addNativeShot(QStringLiteral("a"));
    caches.pageSaved(QStringLiteral("a"), 3, line("x"));
    caches.forget(QStringLiteral("a"));
    EXPECT_TRUE(caches.nativeShots().isEmpty());
    EXPECT_TRUE(caches.pageStamps().isEmpty());
    EXPECT_TRUE(caches.pageExcerpts().isEmpty());
    EXPECT_TRUE(caches.keptExcerpts().isEmpty());
}

} // namespace
} // namespace corbelia
