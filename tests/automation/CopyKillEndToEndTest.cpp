// An addition cut off by a kill in the middle of a file's copy, as the system
// ends a process out of memory: the next launch finds no part of the file
// among the items, nor a folder missing the files not yet copied into it,
// and nothing of the copy is left in the folder.
#include "support/AppQueries.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

const QString stalled = QStringLiteral("stalled-report.bin");

// The entries of the folder, hidden ones included, that bear the name.
QStringList copiesIn(const QString& folder, const QString& name)
{
    QStringList found;
    for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                       QDir::NoDotAndDotDot))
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

// Whether some folder below `folder` holds every one of `names` and the
// stalled copy, cut off after its first step.
bool cutOffBeside(const QString& folder, const QStringList& names)
{
    QStringList folders{folder};
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) folders.push_back(it.next());
    for (const QString& candidate : folders) {
        const QDir dir(candidate);
        if (!std::all_of(names.cbegin(), names.cend(), [&](const QString& name) { return dir.exists(name); }))
            continue;
        for (const QString& entry : copiesIn(candidate, stalled))
            if (QFileInfo(dir.filePath(entry)).size() >= 65536) return true;
    }
    return false;
}

struct Row {
    const char* what;
    QString added;       // the top-level item added, a file or a folder holding the stalled file
    QStringList copied;  // the files beside it that are whole before the kill
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.what;
}

class CopyKillEndToEnd : public testing::TestWithParam<Row> {};

TEST_P(CopyKillEndToEnd, ACopyCutOffByAKillNeverBecomesAnItem)
{
    const Row& row = GetParam();
    test::AppProcess app;
    QTemporaryDir outside;
    // A folder of its own for the application's temporary files: the
    // library lies in the test's, whose files an addition stages first.
    const QString temporary = outside.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    app.setEnvironment(QStringLiteral("TMPDIR"), temporary);
    // An item of the library's own folder, which an addition copies (one from
    // elsewhere would be linked where it is): in a hidden folder, which the
    // launch's look at the library passes by.
    QByteArray bytes(8 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 4096);
    const QString incoming = app.libraryRoot() + QStringLiteral("/.incoming");
    const QString source = incoming + u'/' + row.added;
    const QString holding = row.added == stalled ? incoming : source;
    ASSERT_TRUE(QDir().mkpath(holding));
    ASSERT_TRUE(test::writeFile(holding + u'/' + stalled, bytes));
    for (const QString& name : row.copied) ASSERT_TRUE(test::writeFile(holding + u'/' + name, name.toUtf8()));
    // The copy out of the stalled file stops for good after its first 64 KiB.
    app.setEnvironment(QStringLiteral("LD_PRELOAD"),
                       test::buildDir() + QStringLiteral("/tests/automation/libcorbelia_stalled_copy.so"));
    app.setEnvironment(QStringLiteral("ASAN_OPTIONS"),
                       qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
    ASSERT_TRUE(app.start());
    app.ask(QStringLiteral("background"), QStringLiteral("TestDriver background: ")); // the library is open
    const QString space = app.libraryRoot() + QStringLiteral("/My Space");
    app.append(QStringLiteral("lib link top ") + source);
    ASSERT_TRUE(test::waitUntil([&] { return cutOffBeside(space, row.copied); }, std::chrono::seconds(60)))
        << app.output().toStdString() << everything(app.libraryRoot()).toStdString();
    app.kill();
    EXPECT_FALSE(QFileInfo::exists(space + u'/' + row.added))
        << "the cut-off copy is under its own name\n" << everything(space).toStdString();
    ASSERT_FALSE(copiesIn(space, row.added).isEmpty()) << "no hidden copy for the next launch to sweep";

    // The next launch: a file put in the folder meanwhile comes in, as the
    // launch's look at the folder finds it, and the cut-off copy does not.
    app.setEnvironment(QStringLiteral("LD_PRELOAD"), QString());
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("/marker.txt"), "here"));
    QFile::remove(app.commandFile());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::waitUntil([&] { return test::idOf(app, QStringLiteral("marker.txt")).has_value(); },
                                std::chrono::seconds(60)))
        << app.output().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return copiesIn(space, row.added).isEmpty(); }, std::chrono::seconds(30)))
        << everything(space).toStdString();
    EXPECT_FALSE(test::idOf(app, row.added).has_value()) << "a part of the copy became an item";
    for (const QString& name : row.copied)
        EXPECT_FALSE(test::idOf(app, name).has_value()) << name.toStdString() << " came in without its neighbours";
    app.stop();
    EXPECT_FALSE(test::idOf(app, row.added).has_value());
}

// A folder linked where it lies outside the library, as adding it from
// an ordinary place makes one, with what another program keeps there under
// names like a cut-off copy's, and what a drop onto its canvas copies into
// its drop folder in the data folder.
class LinkedFolderCopyKill : public testing::Test {
protected:
    void SetUp() override
    {
        work = outside.filePath(QStringLiteral("Work"));
        ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/Sub/.mirror.0badf00d.part/inner")));
        ASSERT_TRUE(test::writeFile(work + QStringLiteral("/w.txt"), "mine"));
        ASSERT_TRUE(test::writeFile(work + QStringLiteral("/.download.1234abcd.part"), "another program's"));
        ASSERT_TRUE(test::writeFile(work + QStringLiteral("/Sub/.mirror.0badf00d.part/inner/data"), "another program's"));
        temporary = outside.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkpath(temporary));
        app.setEnvironment(QStringLiteral("TMPDIR"), temporary);
        ASSERT_TRUE(app.start());
        app.ask(QStringLiteral("background"), QStringLiteral("TestDriver background: "));
        app.append(QStringLiteral("lib link top ") + work);
        ASSERT_TRUE(test::waitUntil([&] { return (workID = test::idOf(app, QStringLiteral("w.txt"))).has_value(); },
                                    std::chrono::seconds(60)))
            << app.output().toStdString();
        workID = test::idOf(app, QStringLiteral("Work"));
        ASSERT_TRUE(workID.has_value());
        app.stop();
        space = app.libraryRoot() + QStringLiteral("/My Space");
    }
    // The next launch, with a copy a kill cut off in the space's folder, so
    // that the line its sweep writes tells that every folder was looked at.
    void relaunchUntilSwept()
    {
        app.setEnvironment(QStringLiteral("LD_PRELOAD"), QString());
        ASSERT_TRUE(test::writeFile(space + QStringLiteral("/.cut.bin.0a1b2c3d.part"), "part"));
        QFile::remove(app.commandFile());
        const qsizetype before = app.output().size(); // an earlier launch's sweep may have written the line
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(app.waitForOutput(
            [&] {
                return app.output().mid(before).contains(
                    QStringLiteral("parts of copies cut off before they were whole removed"));
            },
            std::chrono::seconds(60)))
            << app.output().toStdString();
        EXPECT_FALSE(QFileInfo::exists(space + QStringLiteral("/.cut.bin.0a1b2c3d.part")));
        // The launch's end, past which a quit is the program's own.
        app.ask(QStringLiteral("background"), QStringLiteral("TestDriver background: "));
    }

    test::AppProcess app;
    QTemporaryDir outside;
    QString work;
    QString temporary;
    QString space;
    std::optional<QString> workID;
};

TEST_F(LinkedFolderCopyKill, TheLaunchLeavesWhatAnotherProgramKeepsInALinkedFolder)
{
    relaunchUntilSwept();
    EXPECT_EQ(test::readFile(work + QStringLiteral("/.download.1234abcd.part")), "another program's")
        << everything(outside.path()).toStdString();
    EXPECT_EQ(test::readFile(work + QStringLiteral("/Sub/.mirror.0badf00d.part/inner/data")), "another program's")
        << everything(outside.path()).toStdString();
    EXPECT_EQ(test::readFile(work + QStringLiteral("/w.txt")), "mine");
    app.stop();
}

TEST_F(LinkedFolderCopyKill, ADropOntoALinkedFolderCutOffByAKillIsSweptAtTheNextLaunch)
{
    const QString source = app.libraryRoot() + QStringLiteral("/.incoming/Reports");
    ASSERT_TRUE(QDir().mkpath(source));
    ASSERT_TRUE(test::writeFile(source + QStringLiteral("/april.txt"), "april"));
    ASSERT_TRUE(test::writeFile(source + u'/' + stalled, QByteArray(8 * 1024 * 1024, 'x')));
    app.setEnvironment(QStringLiteral("LD_PRELOAD"),
                       test::buildDir() + QStringLiteral("/tests/automation/libcorbelia_stalled_copy.so"));
    app.setEnvironment(QStringLiteral("ASAN_OPTIONS"),
                       qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
    QFile::remove(app.commandFile());
    ASSERT_TRUE(app.start());
    app.ask(QStringLiteral("background"), QStringLiteral("TestDriver background: "));
    const QString drop = app.libraryRoot() + QStringLiteral("/.corbelia/linked/") + *workID;
    app.append(QStringLiteral("lib link ") + *workID + u' ' + source);
    ASSERT_TRUE(test::waitUntil([&] { return cutOffBeside(drop, {QStringLiteral("april.txt")}); },
                                std::chrono::seconds(60)))
        << app.output().toStdString() << everything(app.libraryRoot()).toStdString();
    app.kill();
    ASSERT_FALSE(copiesIn(drop, QStringLiteral("Reports")).isEmpty()) << everything(drop).toStdString();

    relaunchUntilSwept();
    EXPECT_TRUE(copiesIn(drop, QStringLiteral("Reports")).isEmpty())
        << "the cut-off copy stays in the linked folder's drop folder\n" << everything(drop).toStdString();
    EXPECT_FALSE(test::idOf(app, QStringLiteral("Reports")).has_value());
    EXPECT_EQ(test::readFile(work + QStringLiteral("/w.txt")), "mine");
    app.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Additions, CopyKillEndToEnd,
    testing::Values(Row{"File", stalled, {}},
                    // The stalled file last among several, so that the
                    // others are copied whole into the folder before the kill.
                    Row{"Folder",
                        QStringLiteral("Reports"),
                        {QStringLiteral("april.txt"), QStringLiteral("march.txt"), QStringLiteral("may.txt")}}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.what); });

} // namespace
