/*
 * Starts the built corbelia program as a child process and judges it from outside: by exit status,
 * standard output, standard error and the files it leaves behind. Modes that end by themselves
 * mostly go through the fixture's run(), which builds the environment, waits for the exit and
 * returns a Result. Tests that need their own variables or working directory, or a child that
 * keeps running, handle a QProcess directly or use test::AppProcess. The fixture's two temporary
 * folders stand in for the user's home and library, so launches within one test share state and
 * separate tests do not.
 */
#include "support/AppProcess.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// The real program, started as a child with its own home and library.
class CommandLineTest : public ::testing::Test {
protected:
    // Begins with the caller's environment, strips whatever could steer the child, then adds the
    // test's own values. With display false no display variable is left at all, which the tests of
    // display-free modes depend on.
    QProcessEnvironment environment(bool display) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removal has to come before the inserts below, or the QT_QPA_PLATFORM set for a display
        // would be lost. With the XDG variables gone, the defaults under HOME apply, so settings
        // land in home/.config, where the relaunch test reads them.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                 "XDG_CACHE_HOME", "CORBELIA_DRIVER"})
            env.remove(QString::fromLatin1(name));
        env.insert("HOME", home.path());
        env.insert("CORBELIA_LIBRARY", library.path());
        env.insert("CORBELIA_BACKGROUND", "1");
        // Matters to builds with AddressSanitizer: a leak report at exit would add text to
        // standard error and change the exit status, and the tests compare both.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        if (display) env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }
    // A status of -1 stands for a child that crashed, so it can't be mistaken for the 0, 1 or 2
    // the tests expect.
    struct Result {
        int status = -1;
        QString out;
        QString err;
    };
    // Blocks until the child ends, so it suits only launches that quit by themselves. An empty
    // program means the built corbelia.
    Result run(const QStringList& arguments, bool display = false, const QString& program = {}) const
    {
        QProcess child;
        child.setProcessEnvironment(environment(display));
        child.start(program.isEmpty() ? corbelia() : program, arguments);
        // Also false when the child could not be started. EXPECT lets the function go on and
        // return a Result, since ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(child.waitForFinished(30000));
        // exitCode() means something only after a normal exit, hence the check first. QProcess has
        // buffered both channels by now, so they can be read one after the other.
        return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
                QString::fromUtf8(child.readAllStandardOutput()), QString::fromUtf8(child.readAllStandardError())};
    }
    static QString corbelia() { return test::buildDir() + "/src/app/corbelia"; }

    // gtest builds a new fixture for each test, so both folders start out empty, and QTemporaryDir
    // deletes them when the fixture goes.
    QTemporaryDir home;
    QTemporaryDir library;
};

} // namespace

TEST_F(CommandLineTest, HelpAndUnknownOptionsNeedNoDisplay)
{
    const Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: corbelia [options]")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--shortcuts"));
    EXPECT_TRUE(help.out.contains("--export FILE"));
    EXPECT_TRUE(help.out.contains("--import FILE"));
    // What the README and the manual page also give: the tool server and
    // the link argument.
    EXPECT_TRUE(help.out.contains("\n  --mcp ")) << help.out.toStdString();
    EXPECT_TRUE(help.out.startsWith("Usage: corbelia [options] [corbelia://item/ID]\n")) << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    // The error is expected to name --bogus, not --not-a-value-check: --folder takes the next
    // argument as its value even when that begins with dashes.
    const Result unknown = run({"--folder", "--not-a-value-check", "--bogus"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.err.contains("corbelia: unknown option --bogus")) << unknown.err.toStdString();
    EXPECT_TRUE(unknown.out.isEmpty());
    // Nothing was opened for a refused command line.
    EXPECT_FALSE(QFileInfo::exists(library.path() + "/.corbelia"));
}

// Without a display the window launch says so in one line and fails, rather
// than aborting inside the platform plugin.
TEST_F(CommandLineTest, AWindowWithoutADisplayEndsWithOneLine)
{
    const QString line = "corbelia: the window needs a display (no X11 or Wayland display could be reached; set "
                         "DISPLAY or WAYLAND_DISPLAY)\n";
    // No arguments means a window launch, and environment(false) leaves it neither a display nor a
    // platform choice.
    const Result none = run({});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, line);
    // A display named but not there: the platform gives up while starting.
    QProcess child;
    // run() can't add variables, so this child is set up by hand. Naming xcb makes Qt try the X11
    // display given here instead of choosing another platform.
    QProcessEnvironment env = environment(false);
    env.insert("DISPLAY", ":4077");
    env.insert("QT_QPA_PLATFORM", "xcb");
    child.setProcessEnvironment(env);
    child.start(corbelia(), {});
    ASSERT_TRUE(child.waitForFinished(30000));
    // Tells an orderly failure from an abort: a child ended by a signal would report CrashExit,
    // and its exit code would mean nothing.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardError()), line);
    // Covers both launches above, as they share the library folder: neither got as far as creating
    // anything in it.
    EXPECT_FALSE(QFileInfo::exists(library.path() + "/.corbelia"));
}

// --export with a file and nothing else must not be refused with the usage text; the application
// has to come up and answer a question about its window.
TEST_F(CommandLineTest, AnExportGivenOnlyItsFileOpensTheWindow)
{
    test::AppProcess app;
    // The page goes into the home of AppProcess, not the fixture's, since this child doesn't use
    // environment().
    const QString page = app.home() + QStringLiteral("/page.json");
    ASSERT_TRUE(test::writeFile(page, R"({"type":"doc","content":[]})"));
    app.setArguments({QStringLiteral("--export"), page});
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(app.ask(QStringLiteral("winsize"), QStringLiteral("TestDriver winsize ")).startsWith(u"frame ("))
        << app.output().toStdString();
    EXPECT_FALSE(app.output().contains(QStringLiteral("Usage"))) << app.output().toStdString();
    app.stop();
}

TEST_F(CommandLineTest, TheWindowOpensTheLibraryAndASecondCopyGivesWay)
{
    // Must stay alive while the second copy runs, so it can't go through run(), which waits for
    // the exit.
    QProcess first;
    first.setProcessEnvironment(environment(true));
    first.start(corbelia(), {"--size", "800x600"});
    ASSERT_TRUE(first.waitForStarted());
    // The database file is the sign that the first copy has reached the library. Starting the
    // second any sooner would leave open which of the two gets it.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(library.path() + "/.corbelia/library.sqlite"); },
                                std::chrono::seconds(20)));
    EXPECT_EQ(first.state(), QProcess::Running);

    // A library opens in one copy at a time; in the background the second
    // quits without an alert.
    const Result second = run({}, true);
    EXPECT_EQ(second.status, 0) << second.err.toStdString();
    // The second copy must leave without taking the first one down.
    EXPECT_EQ(first.state(), QProcess::Running);
    // The window would run on, so it is ended by force. Waiting for the exit keeps the QProcess
    // from being destroyed with a live child, and the library folder from being deleted under it.
    first.kill();
    first.waitForFinished();
}

TEST_F(CommandLineTest, SwitchingTheLibraryQuitsAndRelaunchesIntoIt)
{
    // Chosen is only a path at this point; the test doesn't create the folder.
    QTemporaryDir other;
    const QString target = other.path() + "/Chosen";
    const QString out = home.path() + "/relaunched.txt";
    QProcess probe;
    QProcessEnvironment env = environment(true);
    // The probe takes no arguments: the library to switch to and the file to report in reach it
    // through the environment.
    env.insert("PROBE_TARGET", target);
    env.insert("PROBE_OUT", out);
    probe.setProcessEnvironment(env);
    probe.start(test::buildDir() + "/tests/app/shell_relaunch_probe", {});
    ASSERT_TRUE(probe.waitForFinished(30000));
    // Reading empties the buffer, so the text is kept for the two failure messages that use it.
    const QByteArray probeErr = probe.readAllStandardError();
    EXPECT_EQ(probe.exitCode(), 0) << probeErr.toStdString();
    // The probe's exit doesn't mean the report is there, so the file is polled for. Existence
    // alone isn't enough, because a file can be seen after it is created and before anything is
    // written to it.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(out) && !test::readFile(out).isEmpty(); },
                                std::chrono::seconds(20)))
        << QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden).join(',').toStdString() << " | "
        << test::readFile(home.path() + "/.config/Corbelia/Corbelia.ini").toStdString() << probeErr.toStdString();
    EXPECT_EQ(QString::fromUtf8(test::readFile(out)), target + "\n1\n");
    // The choice must also be stored in the settings, not just handed to the relaunched process.
    EXPECT_TRUE(test::readFile(home.path() + "/.config/Corbelia/Corbelia.ini").contains(target.toUtf8()));
}

TEST_F(CommandLineTest, TheRunningApplicationReportsItsBuild)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start({QStringLiteral("status")}));
    const auto status = app.waitForReply(QStringLiteral("^TestDriver status: "));
    // Has to be an ASSERT: the next check dereferences status, which holds nothing if no reply
    // came.
    ASSERT_TRUE(status) << app.output().toStdString();
    // The build number, as analytics reports it, not the version shown.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(", build \\d+$")).match(*status).hasMatch())
        << status->toStdString();
    app.stop();
}

// The import needs the application object but no window, and so no display.
TEST_F(CommandLineTest, TheImportRunsWithoutADisplay)
{
    // The message is expected to give the bare file name, though the argument is a full path.
    const Result missing = run({"--import", home.path() + "/missing.json"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains("Import failed: The file “missing.json” couldn’t be opened"))
        << missing.err.toStdString();
    EXPECT_TRUE(missing.out.isEmpty());

    // Empty lists are a valid export: the import succeeds with nothing to bring in.
    test::writeFile(home.path() + "/export.json", "{\"spaces\": [], \"nodes\": []}");
    const Result empty = run({"--import", home.path() + "/export.json", "--uploads", home.path()});
    EXPECT_EQ(empty.status, 0) << empty.err.toStdString();
    EXPECT_TRUE(empty.out.startsWith("Imported into " + library.path() + ": ")) << empty.out.toStdString();
}

TEST_F(CommandLineTest, DocThumbWritesOneThumbnailAndSaysSo)
{
    QTemporaryDir dir;
    // The upper-case suffix is deliberate input: the type must be recognised in that spelling too.
    const QString pdf = dir.filePath("Landscape.PDF");
    {
        // The PDF is complete only once painting has ended, so the inner scope destroys painter
        // and then writer before the program reads the file.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QSizeF(792, 612), QPageSize::Point));
        // Without margins width() and height() span the whole page, so the black fill reaches its
        // edges and the page's outline can be found in the thumbnail.
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::black);
    }
    const QString xlsx = test::sourcePath(u"tests/viewers/fixtures/exceljs-basic.xlsx");
    test::writeFile(dir.filePath("table.csv"), "a,b\n1,2\n");
    test::writeFile(dir.filePath("broken.xlsx"), "not a workbook");

    const Result page = run({"--doc-thumb", pdf, dir.filePath("page.jpg")});
    EXPECT_EQ(page.status, 0) << page.err.toStdString();
    EXPECT_EQ(page.out, "wrote " + dir.filePath("page.jpg") + "\n");
    const QImage picture(dir.filePath("page.jpg"));
    EXPECT_EQ(picture.size(), QSize(1040, 1300));
    // A landscape page fills the width at the top, about 804 pixels high.
    EXPECT_LT(QColor(picture.pixel(520, 780)).lightness(), 60);
    // The page is 792 by 612 points, so at a width of 1040 its height is 1040 × 612 / 792, about
    // 803.6. Row 780 is therefore on the black page and row 830 on the white below. JPEG is lossy,
    // hence limits rather than exact colours.
    EXPECT_GT(QColor(picture.pixel(520, 830)).lightness(), 240);
    // The length is given because the text holds zero bytes, at the first of which a plain C
    // string would end: 5 letters, 3 zeros and 8 letters make 16.
    EXPECT_TRUE(test::readFile(dir.filePath("page.jpg")).contains(QByteArray("ASCII\0\0\0Corbelia", 16)));
    // Asked for a PNG, the same picture as drawn, pixel for pixel.
    const Result lossless = run({"--doc-thumb", pdf, dir.filePath("page.png")});
    EXPECT_EQ(lossless.out, "wrote " + dir.filePath("page.png") + "\n");
    const QImage drawn(dir.filePath("page.png"), "PNG");
    ASSERT_EQ(drawn.size(), QSize(1040, 1300));
    EXPECT_EQ(drawn.pixel(520, 780), qRgb(0, 0, 0));
    EXPECT_EQ(drawn.pixel(520, 830), qRgb(255, 255, 255));

    // A relative output path is printed as given.
    QProcess child;
    // Set up by hand because run() offers no working directory, and the relative sheet.jpg must be
    // resolved against dir.
    child.setProcessEnvironment(environment(false));
    child.setWorkingDirectory(dir.path());
    child.start(corbelia(), {"--doc-thumb", xlsx, "sheet.jpg"});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()), "wrote sheet.jpg\n");
    EXPECT_EQ(QImage(dir.filePath("sheet.jpg")).size(), QSize(1040, 1300));

    // A type that gets no thumbnail, a damaged workbook and an absent file all end alike: status
    // 1, the same line on standard output and no output file.
    for (const QString& source : {dir.filePath("table.csv"), dir.filePath("broken.xlsx"), dir.filePath("missing.pdf")}) {
        const Result none = run({"--doc-thumb", source, dir.filePath("none.jpg")});
        EXPECT_EQ(none.status, 1) << source.toStdString();
        EXPECT_EQ(none.out, "no thumbnail\n");
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.jpg")));
    }
    // The two are page.jpg and sheet.jpg. Hidden files are listed and the filter matches anywhere
    // in a name, so a leftover such as .none.jpg.tmp would be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".jpg").size(), 2); // no temporaries left
}

// The index's child mode: the text of one file as the index stores it,
// written as JSON, with no display needed.
TEST_F(CommandLineTest, IndexTextWritesTheTextOfOneFileAndSaysSo)
{
    QTemporaryDir dir;
    const QString fixtures = test::sourcePath(u"tests/office/fixtures/");
    test::writeFile(dir.filePath("broken.xlsx"), "not a workbook");
    // The first case passes an empty type, so the document has to be recognised without one.
    const struct {
        QString file;
        QString mime;
        QByteArray source;
        const char* words; // in the text, or none for no text
    } cases[] = {
        {fixtures + "npm-docx-features.docx", {}, "text", "Quarterly Report"},
        {dir.filePath("broken.xlsx"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "none", nullptr},
        {dir.filePath("missing.pdf"), "application/pdf", "none", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString out = dir.filePath("text.json");
        // Each round writes to the same path; without the removal an earlier answer could pass for
        // the current one.
        QFile::remove(out);
        const Result read = run({"--index-text", c.file, c.mime, "new", out});
        // Having no text is an answer here, not a failure: unlike --doc-thumb, the mode exits 0
        // and writes its file for the damaged and the absent document too.
        EXPECT_EQ(read.status, 0) << read.err.toStdString();
        EXPECT_EQ(read.out, "wrote " + out + "\n");
        const QJsonObject answer = QJsonDocument::fromJson(test::readFile(out)).object();
        EXPECT_EQ(answer.value("source").toString().toUtf8(), c.source);
        // isNull() is false for an absent key, which Qt reports as undefined, so without text the
        // answer must still carry "text" with an explicit null.
        if (c.words)
            EXPECT_TRUE(answer.value("text").toString().contains(QString::fromUtf8(c.words)));
        else
            EXPECT_TRUE(answer.value("text").isNull());
    }
    // No temporaries left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"broken.xlsx", "text.json"}));
}

// The index's batch mode: one answer line for each job listed, in order, a
// line that names no readable job included.
TEST_F(CommandLineTest, IndexTextBatchAnswersEachJobOnALineOfItsOwn)
{
    QTemporaryDir dir;
    const QString fixtures = test::sourcePath(u"tests/office/fixtures/");
    test::writeFile(dir.filePath("broken.xlsx"), "not a workbook");
    // Jobs are separated by line breaks, so each must fit on one line; the compact form contains
    // none of its own.
    const auto job = [](const QString& file, const QString& mime) {
        return QJsonDocument(QJsonObject{{"file", file}, {"mime", mime}, {"scan", false}}).toJson(QJsonDocument::Compact);
    };
    // Five jobs: a good document, a damaged one, a line that isn't JSON, a relative path, and the
    // good one again, which shows that the batch carries on after the bad ones.
    const QByteArray jobs = job(fixtures + "npm-docx-features.docx", {}) + '\n' +
                            job(dir.filePath("broken.xlsx"), "application/vnd.ms-excel") + '\n' +
                            "not a job\n" + job("relative.docx", {}) + '\n' + job(fixtures + "npm-docx-features.docx", {}) + '\n';
    ASSERT_TRUE(test::writeFile(dir.filePath("jobs"), jobs));
    const QString out = dir.filePath("answers");
    const Result read = run({"--index-text-batch", dir.filePath("jobs"), out});
    EXPECT_EQ(read.status, 0) << read.err.toStdString();
    EXPECT_EQ(read.out, "wrote " + out + "\n");
    const QList<QByteArray> lines = test::readFile(out).split('\n');
    // Five lines that each end in a line break split into six pieces, the last one empty. ASSERT
    // protects the indexing below.
    ASSERT_EQ(lines.size(), 6); // and the last one ended
    EXPECT_TRUE(lines[5].isEmpty());
    const QByteArray sources[] = {"text", "none", "none", "none", "text"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject answer = QJsonDocument::fromJson(lines[i]).object();
        EXPECT_EQ(answer.value("source").toString().toUtf8(), sources[i]);
        if (sources[i] == "text")
            EXPECT_TRUE(answer.value("text").toString().contains("Quarterly Report"));
        else
            EXPECT_TRUE(answer.value("text").isNull());
    }
}

TEST_F(CommandLineTest, WordModesDumpConvertAndWriteProducersDocuments)
{
    QTemporaryDir dir;
    const QString fixtures = test::sourcePath(u"tests/office/fixtures/");
    // The same features written by two different producers must come out as the same lines.
    for (const char* name : {"npm-docx-features.docx", "libreoffice-features.docx"}) {
        SCOPED_TRACE(name);
        const Result dump = run({"--docx-dump", fixtures + name});
        EXPECT_EQ(dump.status, 0) << dump.err.toStdString();
        const QStringList lines = dump.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), "paragraph(level: 1, [text(\"Quarterly Report\")])");
        EXPECT_TRUE(lines.contains("item(ordered: false, depth: 1, number: 1, [text(\"Green apples\")])")) << dump.out.toStdString();
        EXPECT_TRUE(dump.out.contains("table([row(header: true, "));
        EXPECT_TRUE(dump.out.contains("picture(image/png 40x30 alt=\"A red box\")"));

        // Standard output carries only the page's JSON and the notes go to standard error, so the
        // output can be saved as it is and fed to --docx-write below.
        const Result edit = run({"--docx-edit-dump", fixtures + name});
        EXPECT_EQ(edit.status, 0);
        EXPECT_EQ(edit.err, "omitted 0, unkept [], tracked true\n");
        EXPECT_FALSE(edit.out.endsWith('\n'));
        const QString json = dir.filePath("page.json");
        ASSERT_TRUE(test::writeFile(json, edit.out.toUtf8()));
        EXPECT_TRUE(edit.out.startsWith("{\"attrs\":{\"cover\":null,")); // sorted keys

        const QString out = dir.filePath(QString::fromLatin1(name) + ".written.docx");
        // Closes the circle: the JSON just dumped, with the source document beside it, becomes a
        // new file, which is dumped again and must open with the same heading.
        const Result write = run({"--docx-write", json, fixtures + name, "Title", out});
        EXPECT_EQ(write.status, 0) << write.err.toStdString();
        const Result again = run({"--docx-dump", out});
        EXPECT_EQ(again.out.split('\n', Qt::SkipEmptyParts).first(), lines.first());
    }
    // Without an earlier document, and from a file that is not a page.
    test::writeFile(dir.filePath("junk.json"), "[1, 2");
    // The junk is a JSON array cut short. It still counts as success and gives a document whose
    // dump is empty; the dash takes the place of the earlier document.
    EXPECT_EQ(run({"--docx-write", dir.filePath("junk.json"), "-", "T", dir.filePath("empty.docx")}).status, 0);
    EXPECT_EQ(run({"--docx-dump", dir.filePath("empty.docx")}).out, "");

    // Failures exit 1; an incomplete --docx-write gives way to a later mode.
    test::writeFile(dir.filePath("broken.docx"), "not a package");
    const Result broken = run({"--docx-dump", dir.filePath("broken.docx")});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out, "");
    const Result refused = run({"--docx-edit-dump", dir.filePath("broken.docx")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.startsWith("This document couldn’t be opened for editing.")) << refused.err.toStdString();
    // The folders on the way to the output are not created, so the write fails. --render-icon does
    // create its own.
    const Result unwritable = run({"--docx-write", dir.filePath("junk.json"), "-", "T", dir.filePath("no/such/folder/x.docx")});
    EXPECT_EQ(unwritable.status, 1);
    // --docx-write gets three values here where the calls above pass four, so it is passed over
    // and --docx-dump runs.
    const Result fallback = run({"--docx-dump", fixtures + "npm-docx-features.docx", "--docx-write", "a", "b", "c"});
    EXPECT_EQ(fallback.status, 0);
    EXPECT_TRUE(fallback.out.startsWith("paragraph(level: 1,"));
}

TEST_F(CommandLineTest, TheLineBreakingTimingModePrintsFourLinesWithoutADisplay)
{
    for (const QStringList& arguments : {QStringList{"--prewrap-bench"}, QStringList{"--prewrap-bench", "--plain"}}) {
        const Result bench = run(arguments);
        EXPECT_EQ(bench.status, 0) << bench.err.toStdString();
        const QStringList lines = bench.out.split(u'\n', Qt::SkipEmptyParts);
        // Stops the test before lines[i] can run past the end when fewer lines are printed.
        ASSERT_EQ(lines.size(), 4) << bench.out.toStdString();
        // Only labels, order and number format are checked. The times themselves face no limit, so
        // a slow machine doesn't fail the test.
        const QStringList labels = {"first layout", "keystroke 400", "keystroke 401", "keystroke 402"};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(QRegularExpression("^" + labels[i] + " \\d+\\.\\d ms$").match(lines[i]).hasMatch())
                << lines[i].toStdString();
    }
}

TEST_F(CommandLineTest, RenderIconWritesTheIconSetAndItsCatalogueAndOpensNoWindow)
{
    QTemporaryDir dir;
    // Neither made nor icons exists yet; the program has to create both levels.
    const QString out = dir.filePath("made/icons");
    // A display is offered on purpose: a window could open here, so the untouched library proves
    // that none did.
    const Result rendered = run({"--render-icon", out}, true);
    EXPECT_EQ(rendered.status, 0) << rendered.err.toStdString();
    // Made without the library: no window opened it.
    EXPECT_TRUE(QDir(library.path()).isEmpty());

    QStringList names;
    for (const int size : {16, 32, 128, 256, 512})
        for (const int scale : {1, 2}) {
            const QString name = QStringLiteral("icon_%1x%1%2.png").arg(size).arg(scale == 2 ? "@2x" : "");
            names << name;
            const QImage picture(out + '/' + name);
            EXPECT_EQ(picture.size(), QSize(size * scale, size * scale)) << name.toStdString();
        }
    // Five sizes at two scales make ten pictures, and Contents.json is the eleventh file.
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 11);

    // The largest shows the dotted paper, the blue folder a little below the
    // middle, and the paper's gradient from the top edge to the bottom one.
    const QImage large(out + "/icon_512x512@2x.png");
    // Keeps a copy for looking at; no check reads it.
    large.save(test::shotPath("icon-1024"));
    // Both points lie four pixels in from their edge, as the last row is 1023.
    const QColor top = large.pixelColor(200, 4), bottom = large.pixelColor(200, 1019);
    EXPECT_GT(top.lightness(), bottom.lightness());
    EXPECT_NEAR(large.pixelColor(32, 32).lightness(), 228, 8); // a dot of 9 % black on the paper
    const QColor folder = large.pixelColor(512, 700);
    // Comparing blue with red asks for a clearly blue tone without tying the test to one exact
    // shade.
    EXPECT_GT(folder.blue(), folder.red() + 40) << folder.name().toStdString();
    EXPECT_GT(large.pixelColor(440, 340).lightness(), 240); // the middle sheet peeking out of it
    // The smallest is the same picture: the folder's blue where the largest has it.
    const QColor small = QImage(out + "/icon_16x16.png").pixelColor(8, 11);
    // One pixel here covers 64 of the largest icon, so (8, 11) begins at (512, 704) there, next to
    // the folder point checked above. The margin is smaller than the 40 used there.
    EXPECT_GT(small.blue(), small.red() + 20) << small.name().toStdString();

    const QJsonObject contents = QJsonDocument::fromJson(test::readFile(out + "/Contents.json")).object();
    // Compares whole objects, so an extra key would fail as well.
    EXPECT_EQ(contents["info"].toObject(), (QJsonObject{{"version", 1}, {"author", "xcode"}}));
    const QJsonArray images = contents["images"].toArray();
    ASSERT_EQ(images.size(), 10);
    // The catalogue lists sizes upwards with 1x before 2x, as the loop above built the names.
    // Entry 3 is thus the 2x picture of size 32.
    for (qsizetype i = 0; i < images.size(); ++i) EXPECT_EQ(images[i]["filename"].toString(), names[i]);
    EXPECT_EQ(images[3].toObject(), (QJsonObject{{"idiom", "mac"}, {"size", "32x32"}, {"scale", "2x"},
                                                 {"filename", "icon_32x32@2x.png"}}));
    // Sorted keys, pretty-printed.
    EXPECT_TRUE(test::readFile(out + "/Contents.json").startsWith("{\n    \"images\": [\n        {\n            \"filename\""));

    // Without a folder after it the option is no mode: the window starts as usual.
    test::AppProcess app;
    // Uses AppProcess since a window launch doesn't end by itself; the reply to status shows that
    // the application came up.
    app.setArguments({"--render-icon"});
    ASSERT_TRUE(app.start({"status"}));
    EXPECT_TRUE(app.waitForReply(QStringLiteral("^TestDriver status: ")));
    app.stop();
}
