// The small rules of bringing items in: MIME guesses, room on the disk, the
// places whose items are copied rather than linked.

#include "library/Library.h"
#include "library/TransientPlace.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

TEST(BringInRules, TheMimeTypeGuessPrefersPlainTextForTextFiles)
{
    struct Case {
        const char* name;
        std::optional<QString> declared;
        const char* expected;
    };
    for (const Case& c : {
             Case{"notes.txt", std::nullopt, "text/plain"},
             Case{"README.md", std::nullopt, "text/markdown"},
             Case{"data.json", std::nullopt, "application/json"},
             Case{"config.yaml", QStringLiteral("application/octet-stream"), "application/x-yaml"},
             Case{"run.sh", std::nullopt, "text/plain"}, // application/x-shellscript names no text format
             Case{"vector.svg", std::nullopt, "image/svg+xml"},
             Case{"Main.kt", std::nullopt, "text/x-kotlin"},
             Case{"script.JS", std::nullopt, "text/javascript"},
             Case{"photo.jpg", QStringLiteral("image/x-custom"), "image/x-custom"},
             Case{"photo.jpg", std::nullopt, "image/jpeg"},
             Case{"no extension", std::nullopt, "application/octet-stream"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Library::guessMimeType(QString::fromUtf8(c.name), c.declared), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(indexerTextExtensions().size(), 40);
}

TEST(BringInRules, RoomOnTheDiskIsReadOnlyWhenTheEstimateRunsShort)
{
    constexpr qint64 gibibyte = 1'073'741'824;
    int reads = 0;
    Library::availableCapacityForTesting() = [&](const QString&) { return ++reads == 1 ? gibibyte + 1000 : gibibyte + 500; };
    std::optional<qint64> estimate;
    EXPECT_TRUE(Library::hasRoom(600, QStringLiteral("/x"), estimate));
    EXPECT_EQ(estimate, gibibyte + 400);
    EXPECT_TRUE(Library::hasRoom(400, QStringLiteral("/x"), estimate));
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(Library::hasRoom(600, QStringLiteral("/x"), estimate)) << "read again, still too little";
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(estimate, gibibyte + 500);
    Library::availableCapacityForTesting() = nullptr;

    EXPECT_TRUE(Library::isOutOfSpace(ENOSPC));
    EXPECT_TRUE(Library::isOutOfSpace(EDQUOT));
    EXPECT_FALSE(Library::isOutOfSpace(EACCES));
}

TEST(BringInRules, TemporaryTrashAndOwnDataPlacesAreCopiedOrdinaryOnesLinked)
{
    QTemporaryDir scratch;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    const QString temporary = scratch.path() + QStringLiteral("/tmp");
    const QString ordinary = scratch.path() + QStringLiteral("/docs");
    QDir().mkpath(temporary);
    QDir().mkpath(ordinary);
    qputenv("TMPDIR", temporary.toUtf8());
    ASSERT_TRUE(writeFile(temporary + QStringLiteral("/t.txt"), "t"));
    ASSERT_TRUE(writeFile(ordinary + QStringLiteral("/d.txt"), "d"));
    ASSERT_TRUE(QFile::link(temporary + QStringLiteral("/t.txt"), ordinary + QStringLiteral("/to temporary")));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    struct Case {
        QString path;
        bool transient;
    };
    for (const Case& c : {Case{temporary + QStringLiteral("/t.txt"), true},
                          Case{ordinary + QStringLiteral("/d.txt"), false},
                          Case{ordinary + QStringLiteral("/to temporary"), true},
                          Case{data + QStringLiteral("/Trash/files/old.txt"), true},
                          Case{data + QStringLiteral("/app/state.json"), true},
                          Case{config + QStringLiteral("/app.ini"), true},
                          Case{QStringLiteral("/media/usb/.Trash-1000/files/x.txt"), true},
                          Case{QStringLiteral("/media/usb/.Trash/1000/files/x.txt"), true},
                          Case{ordinary, false}}) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(isTransientPlace(c.path), c.transient);
    }
    if (oldTemp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
}

} // namespace
} // namespace corbelia::test
