// The real program's trash: a page, a PDF, a folder with files and a file
// linked from a lasting place are trashed, looked at in the trash screen,
// one is put back and shown on its canvas, the linked file is deleted for
// good (its file stays), and emptying the trash removes the library's
// files and nothing outside it.

#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/MiniPDF.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files.push_back(it.next());
    files.sort();
    return files;
}

TEST(TrashEndToEnd, TrashLookPutBackAndDeleteForGood)
{
    AppProcess app;
    // Files under the temporary folder are copied in; the home folder is a
    // lasting place, whose files the library links.
    QTemporaryDir staging;
    const QString temporary = staging.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    app.setEnvironment(QStringLiteral("TMPDIR"), temporary);
    MiniPDF pdf;
    pdf.pages.push_back({.lines = {"Quarterly report"}});
    ASSERT_TRUE(writeFile(temporary + QStringLiteral("/report.pdf"), pdf.bytes()));
    ASSERT_TRUE(writeFile(temporary + QStringLiteral("/q1.txt"), "first quarter\n"));
    ASSERT_TRUE(writeFile(temporary + QStringLiteral("/q2.txt"), "second quarter\n"));
    const QString linkedPath = app.home() + QStringLiteral("/Documents/linked.txt");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(linkedPath).path()));
    ASSERT_TRUE(writeFile(linkedPath, "kept outside\n"));
    ASSERT_TRUE(app.start());

    const QString page = app.ask(QStringLiteral("lib page top Notes"), QStringLiteral("TestDriver lib page: "));
    const QString folder = app.ask(QStringLiteral("lib folder top Reports"), QStringLiteral("TestDriver lib folder: "));
    app.append(QStringLiteral("lib link ") + folder + u' ' + temporary + QStringLiteral("/q1.txt|") + temporary +
               QStringLiteral("/q2.txt"));
    app.append(QStringLiteral("lib link top ") + temporary + QStringLiteral("/report.pdf"));
    app.append(QStringLiteral("lib link top ") + linkedPath);
    std::optional<QString> report, linked, q1;
    ASSERT_TRUE(waitUntil(
        [&] {
            report = idOf(app, QStringLiteral("report.pdf"));
            linked = idOf(app, QStringLiteral("linked.txt"));
            q1 = idOf(app, QStringLiteral("q1.txt"));
            return report && linked && q1 && idOf(app, QStringLiteral("q2.txt"));
        },
        std::chrono::seconds(20)))
        << app.output().toStdString();
    // Wait until the copies have landed inside the library.
    ASSERT_TRUE(waitUntil([&] { return filesUnder(app.libraryRoot() + QStringLiteral("/My Space")).size() >= 3; },
                          std::chrono::seconds(20)));
    for (const QString& id : {*linked, *report, folder, page})
        EXPECT_NE(app.ask(QStringLiteral("lib trash ") + id, QStringLiteral("TestDriver lib trash: ")), "[]");
    const QString outsideBefore = filesUnder(staging.path()).join(u'\n') + filesUnder(app.home()).join(u'\n');

    app.append(QStringLiteral("do trash-screen"));
    const QString shots = buildDir() + QStringLiteral("/shots");
    QDir().mkpath(shots);
    const auto state = [&] { return app.ask(QStringLiteral("do trash-state"), QStringLiteral("TestDriver trash: ")); };
    EXPECT_TRUE(state().startsWith(QStringLiteral("rows=Notes|Reports|report.pdf|linked.txt counts=4 deleted items")))
        << app.output().toStdString();
    struct Look {
        QString title;
        QString detail;
    };
    for (const Look& look :
         std::vector<Look>{{"Notes", "page"}, {"report.pdf", "pdf"}, {"Reports", "folder"}, {"linked.txt", "text"}}) {
        app.append(QStringLiteral("do trash-pick ") + look.title);
        app.append(QStringLiteral("wait 0.5"));
        EXPECT_TRUE(state().contains(QStringLiteral(" detail=") + look.detail)) << look.title.toStdString();
        const QString name = QStringLiteral("trash-e2e-") + look.detail;
        app.append(QStringLiteral("shot ") + shots + u'/' + name);
        EXPECT_TRUE(app.waitForReply(QStringLiteral("^TestDriver: shot .*%1.png \\(0\\)$").arg(name)));
    }

    // Return puts the page back; a click on the toast's Show opens its
    // canvas with the page selected.
    app.append(QStringLiteral("do trash-pick Notes"));
    app.append(QStringLiteral("key 36"));
    app.append(QStringLiteral("wait 0.3"));
    EXPECT_TRUE(state().startsWith(QStringLiteral("rows=Reports|report.pdf|linked.txt ")));
    app.append(QStringLiteral("shot ") + shots + QStringLiteral("/trash-e2e-restored"));
    EXPECT_TRUE(app.waitForReply(QStringLiteral("^TestDriver: shot .*trash-e2e-restored.png \\(0\\)$")));
    EXPECT_EQ(app.ask(QStringLiteral("do toast-click Show"), QStringLiteral("TestDriver toast-click: ")),
              QStringLiteral("“Notes” restored"));
    app.append(QStringLiteral("wait 0.3"));
    EXPECT_EQ(state(), QStringLiteral("none selected=") + page) << "Show closes the trash for the canvas";
    app.append(QStringLiteral("shot ") + shots + QStringLiteral("/trash-e2e-shown"));
    EXPECT_TRUE(app.waitForReply(QStringLiteral("^TestDriver: shot .*trash-e2e-shown.png \\(0\\)$")));

    // The linked file deleted for good: the library forgets it, the file stays.
    app.append(QStringLiteral("do trash-screen"));
    app.append(QStringLiteral("do trash-pick linked.txt"));
    app.append(QStringLiteral("key 51 cmd"));
    app.append(QStringLiteral("wait 0.3"));
    app.append(QStringLiteral("key 36"));
    app.append(QStringLiteral("wait 0.5"));
    EXPECT_TRUE(state().startsWith(QStringLiteral("rows=Reports|report.pdf ")));
    EXPECT_FALSE(idOf(app, QStringLiteral("linked.txt")));
    EXPECT_TRUE(QFileInfo::exists(linkedPath));

    // Emptying the trash removes the library's own files and nothing outside.
    app.append(QStringLiteral("do press TrashEmpty"));
    app.append(QStringLiteral("wait 0.3"));
    app.append(QStringLiteral("key 36"));
    app.append(QStringLiteral("wait 0.5"));
    EXPECT_TRUE(state().startsWith(QStringLiteral("rows= ")));
    EXPECT_TRUE(waitUntil([&] { return filesUnder(app.libraryRoot() + QStringLiteral("/.corbelia/Trash")).isEmpty(); }))
        << filesUnder(app.libraryRoot() + QStringLiteral("/.corbelia/Trash")).join(u'\n').toStdString();
    EXPECT_FALSE(idOf(app, QStringLiteral("report.pdf")));
    EXPECT_FALSE(idOf(app, QStringLiteral("q1.txt")));
    EXPECT_EQ(filesUnder(staging.path()).join(u'\n') + filesUnder(app.home()).join(u'\n'), outsideBefore);
    app.stop();
}

} // namespace
} // namespace corbelia::test
