/*
 * Runs OpenWith against desktop entries that the tests write themselves. One test ranks plain
 * paths and touches no disk; the other installs entries, a MIME cache and a default, then follows
 * a single file through default lookup, labels, menu rows and a real launch. The launched script
 * reports back through a file in a temporary folder. XDG_DATA_HOME and XDG_CONFIG_HOME must
 * already point at a scratch home, because the second test really writes there.
 */
#include "interface/Toasts.h"
#include "support/TestSupport.h"
#include "viewers/OpenWith.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace corbelia::test;

namespace {

// A desktop entry in the user's own applications folder (the test's home).
QString install(const QString& name, const QString& exec, const QString& folder = QString())
{
    const QString dir = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications") +
                        (folder.isEmpty() ? QString() : u'/' + folder);
    QDir().mkpath(dir);
    const QString file = dir + u'/' + name + QStringLiteral(".desktop");
    // The name serves as both the file name and the Name key, so "Recorder" becomes
    // Recorder.desktop, the id that the cache and the default list use below.
    writeFile(file, (QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name + QStringLiteral("\nExec=") +
                     exec + QStringLiteral("\nMimeType=text/plain;\n"))
                        .toUtf8());
    return file;
}

} // namespace

TEST(OpenWithTest, PlaceRanks)
{
    const QString home = QStringLiteral("/home/ada");
    struct Rank {
        const char* file;
        std::optional<int> rank;
    };
    // A lower rank is a more general place: 0 for the system's folders, 1 under the given home, 2
    // elsewhere. A dot folder gives no rank, except that .local on the way to the user's own
    // entries still yields 1.
    for (const Rank& r : {Rank{"/usr/share/applications/org.gnome.Eog.desktop", 0},
                          Rank{"/usr/local/share/applications/viewer.desktop", 0},
                          Rank{"/home/ada/.local/share/applications/mine.desktop", 1},
                          Rank{"/opt/tools/share/applications/tool.desktop", 2},
                          Rank{"/home/ada/.local/share/applications/.hidden/x.desktop", std::nullopt},
                          Rank{"/home/ada/.cache/applications/x.desktop", std::nullopt},
                          Rank{"/opt/.secret/applications/x.desktop", std::nullopt}})
        EXPECT_EQ(OpenWith::placeRank(QString::fromLatin1(r.file), home), r.rank) << r.file;
}

TEST(OpenWithTest, TheDesktopsApplicationsOpenTheFileAsOneArgument)
{
    QTemporaryDir dir;
    const QString seen = dir.filePath(QStringLiteral("seen.txt"));
    const QString script = dir.filePath(QStringLiteral("record.sh"));
    // The script writes its argument count before the first argument, so a path split at its
    // spaces would show as a count above 1.
    writeFile(script, ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + seen + "'\n").toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    install(QStringLiteral("Recorder"), script + QStringLiteral(" %f"));
    for (int i = 1; i <= 6; ++i) install(QStringLiteral("Other%1").arg(i), QStringLiteral("true %f"));
    install(QStringLiteral("corbelia"), QStringLiteral("true %f"));
    // The index an installation keeps of which entries open which types.
    writeFile(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/mimeinfo.cache"),
              "[MIME Cache]\ntext/plain=Recorder.desktop;Other1.desktop;Other2.desktop;Other3.desktop;Other4.desktop;"
              "Other5.desktop;Other6.desktop;corbelia.desktop;\n");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QDir().mkpath(config);
    writeFile(config + QStringLiteral("/mimeapps.list"), "[Default Applications]\ntext/plain=Recorder.desktop\n");

    // Spaces, a semicolon, quotes and $(y) would be split or expanded if the path passed through a
    // shell unquoted.
    const QString file = dir.filePath(QStringLiteral("notes; rm -rf 'x' $(y).txt"));
    writeFile(file, "hello");
    OpenWith::forgetDefaults();
    const std::optional<OpenWith::App> first = OpenWith::defaultApp(file);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, QStringLiteral("Recorder"));
    EXPECT_EQ(OpenWith::label(first), QStringLiteral("Open in Recorder"));
    EXPECT_EQ(OpenWith::label(std::nullopt), QStringLiteral("Open in its app"));

    // The default, then four others; never this application; new ids each time.
    const QList<MenuEntry> rows = OpenWith::menuItems(file);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.first().item.title, QStringLiteral("Open in Recorder"));
    for (const MenuEntry& row : rows) EXPECT_FALSE(row.item.title.contains(QLatin1String("corbelia")));
    EXPECT_NE(OpenWith::menuItems(file).first().item.id, rows.first().item.id);
    // Ten leaves room for all eight cached entries. Six fits Other1 to Other6, without corbelia
    // and without the default, which the menu puts first.
    EXPECT_EQ(OpenWith::apps(file, 10).size(), 6u);

    rows.first().item.action();
    // The script runs in its own process, and its shell creates the file before printf fills it,
    // so existence alone would be too early to read.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(seen) && readFile(seen).endsWith('\n'); }));
    EXPECT_EQ(readFile(seen), "1\n" + file.toUtf8() + "\n");

    // An application that cannot start says so, naming itself.
    OpenWith::open(file, OpenWith::App{QStringLiteral("gone.desktop"), QStringLiteral("Gone"), QString()});
    ASSERT_TRUE(Toasts::shared().latest());
    EXPECT_EQ(Toasts::shared().latest()->title, QStringLiteral("Couldn’t open it in Gone"));
    EXPECT_EQ(Toasts::shared().latest()->description, QStringLiteral("Try another app, or open it from Files."));
}
