// An addition cut off by a kill in the middle of a file's copy, as the system
// ends a process out of memory: the next launch finds no part of the file
// among the items, and nothing of the copy is left in the folder.
#include "support/AppQueries.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

const QString name = QStringLiteral("stalled-report.bin");

// The entries of the folder, hidden ones included, that bear the file's name.
QStringList copiesIn(const QString& folder)
{
    QStringList found;
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.contains(name)) found.push_back(entry);
    return found;
}

// Every path below the folder with its size, for a failure to show.
QString everything(const QString& folder)
{
    QString listed;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        listed += it.filePath() + u' ' + QString::number(it.fileInfo().size()) + u'\n';
    }
    return listed;
}

TEST(CopyKillEndToEnd, ACopyCutOffByAKillNeverBecomesAnItem)
{
    test::AppProcess app;
    QTemporaryDir outside;
    // A folder of its own for the application's temporary files: the
    // library lies in the test's, whose files an addition stages first.
    const QString temporary = outside.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    app.setEnvironment(QStringLiteral("TMPDIR"), temporary);
    // A file of the library's own folder, which an addition copies (one from
    // elsewhere would be linked where it is): in a hidden folder, which the
    // launch's look at the library passes by.
    QByteArray bytes(8 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 4096);
    const QString source = app.libraryRoot() + QStringLiteral("/.incoming/") + name;
    ASSERT_TRUE(QDir().mkpath(app.libraryRoot() + QStringLiteral("/.incoming")));
    ASSERT_TRUE(test::writeFile(source, bytes));
    // The copy out of the file stops for good after its first 64 KiB.
    app.setEnvironment(QStringLiteral("LD_PRELOAD"),
                       test::buildDir() + QStringLiteral("/tests/automation/libcorbelia_stalled_copy.so"));
    app.setEnvironment(QStringLiteral("ASAN_OPTIONS"),
                       qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
    ASSERT_TRUE(app.start());
    app.ask(QStringLiteral("background"), QStringLiteral("TestDriver background: ")); // the library is open
    const QString space = app.libraryRoot() + QStringLiteral("/My Space");
    app.append(QStringLiteral("lib link top ") + source);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const QString& entry : copiesIn(space))
                if (QFileInfo(space + u'/' + entry).size() >= 65536) return true;
            return false;
        },
        std::chrono::seconds(60)))
        << app.output().toStdString() << everything(app.libraryRoot()).toStdString();
    app.kill();
    EXPECT_FALSE(QFileInfo::exists(space + u'/' + name)) << "the cut-off copy is under the file's own name";

    // The next launch: a file put in the folder meanwhile comes in, as the
    // launch's look at the folder finds it, and the cut-off copy does not.
    app.setEnvironment(QStringLiteral("LD_PRELOAD"), QString());
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("/marker.txt"), "here"));
    QFile::remove(app.commandFile());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::waitUntil([&] { return test::idOf(app, QStringLiteral("marker.txt")).has_value(); },
                                std::chrono::seconds(60)))
        << app.output().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return copiesIn(space).isEmpty(); }, std::chrono::seconds(30)))
        << copiesIn(space).join(u' ').toStdString();
    EXPECT_FALSE(test::idOf(app, name).has_value()) << "a part of the file became an item";
    app.stop();
    EXPECT_FALSE(test::idOf(app, name).has_value());
}

} // namespace
