// The document converter as every caller meets it: the way it is started
// (its own profile, package cache and temporary folder), what it refuses to
// be handed, the second run a new profile asks for, and, with LibreOffice
// itself, that a conversion writes nothing into the office's installation.

#include "media/DocumentConverter.h"
#include "platform/ConverterProcess.h"

#include "platform/ZipWriter.h"
#include "support/Scoped.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <map>
#include <set>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// A stand-in for LibreOffice on PATH: it notes its arguments (one run a
// line, tab-separated) and temporary folder, and converts by writing the
// output file the real one would. For a file named "again.*" its first run
// asks to be started once more, as the real one does after making a new
// profile; "always.*" asks every time.
struct StandIn {
    QTemporaryDir dir;
    test::ScopedEnvironment path{"PATH", (dir.path() + "/bin").toUtf8()};
    StandIn()
    {
        QDir().mkpath(dir.filePath("bin"));
        const QString script = QStringLiteral(
            "#!/bin/sh\n"
            "line=''; for a in \"$@\"; do line=\"$line$a\t\"; done; echo \"$line\" >> '%1/runs'\n"
            "echo \"$TMPDIR\" > '%1/tmpdir'\n"
            "eval last=\\${$#}\n"
            "case \"$last\" in\n"
            "*/always.*) exit 81 ;;\n"
            "*/again.*) [ -e '%1/asked' ] || { : > '%1/asked'; exit 81; } ;;\n"
            "esac\n"
            "while [ \"$1\" != --convert-to ]; do shift; done\n"
            "ext=${2%%:*}; out=$4; name=$(/usr/bin/basename \"$5\")\n"
            "echo converted > \"$out/${name%.*}.$ext\"\n")
                                   .arg(dir.path());
        test::writeFile(dir.filePath("bin/soffice"), script.toUtf8());
        QFile::setPermissions(dir.filePath("bin/soffice"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList runs() const
    {
        return QString::fromUtf8(test::readFile(dir.filePath("runs"))).split('\n', Qt::SkipEmptyParts);
    }
};

DocumentConverter::Job jobOf(const QString& path, const QString& format, const QString& folder)
{
    DocumentConverter::Job job;
    job.path = path;
    job.format = format;
    job.folder = folder;
    return job;
}

// Runs a job the way the caller names: on the calling thread, or through an
// instance on the event loop.
std::optional<QString> convert(const DocumentConverter::Job& job, bool now)
{
    if (now) return DocumentConverter::convertNow(job);
    DocumentConverter conversion(job);
    QSignalSpy finished(&conversion, &DocumentConverter::finished);
    conversion.start();
    if (!test::waitUntil([&] { return finished.count() > 0; }, std::chrono::seconds(60))) return std::nullopt;
    if (finished.first().first().value<DocumentConverter::Outcome>() != DocumentConverter::Outcome::made)
        return std::nullopt;
    return conversion.made();
}

QByteArray deepPackage()
{
    ZipWriter zip;
    zip.add("word/document.xml",
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                QByteArray("<w:p>").repeated(100'000) + "</w:body></w:document>");
    return zip.finish();
}

} // namespace

TEST(DocumentConverterTest, RunsWithAProfileOfItsOwnAndNeverSeesAHostilePackage)
{
    StandIn office;
    ASSERT_EQ(DocumentConverter::program(), office.dir.filePath("bin/soffice")) << "no office program beside it";
    QTemporaryDir files;
    const QString doc = files.filePath("report.doc");
    ASSERT_TRUE(test::writeFile(doc, "an old Word file"));
    const QString hostile = files.filePath("deep.docx");
    ASSERT_TRUE(test::writeFile(hostile, deepPackage()));

    for (const bool now : {true, false}) {
        SCOPED_TRACE(now ? "on the calling thread" : "on the event loop");
        QFile::remove(office.dir.filePath("runs"));
        const QString out = files.filePath(now ? "now" : "later");
        const std::optional<QString> made = convert(jobOf(doc, "txt:Text", out), now);
        ASSERT_TRUE(made);
        EXPECT_EQ(*made, out + "/report.txt");
        const QStringList runs = office.runs();
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].split('\t', Qt::SkipEmptyParts),
                  (QStringList{"-env:UserInstallation=" + QUrl::fromLocalFile(out + "/.profile").toString(),
                               "-env:UNO_SHARED_PACKAGES_CACHE=" + QUrl::fromLocalFile(out + "/.profile/shared").toString(),
                               "--headless", "--convert-to", "txt:Text", "--outdir", out, doc}));
        EXPECT_EQ(test::readFile(office.dir.filePath("tmpdir")).trimmed(), (out + "/.tmp").toUtf8());
        EXPECT_FALSE(QFileInfo::exists(out + "/.tmp")) << "the run's folders go with it";

        // A package our readers refuse as hostile is failed without a run.
        QFile::remove(office.dir.filePath("runs"));
        EXPECT_FALSE(convert(jobOf(hostile, "pdf", out), now));
        EXPECT_TRUE(office.runs().isEmpty());

        // A name that would read as one of the converter's options reaches
        // it as a path.
        const QString current = QDir::currentPath();
        const test::AtExit back([current] { QDir::setCurrent(current); });
        QDir::setCurrent(files.path());
        const QString dashed = files.filePath("-env:UserInstallation=file:%2Ftmp.doc");
        ASSERT_TRUE(test::writeFile(dashed, "dashed"));
        EXPECT_TRUE(convert(jobOf(QFileInfo(dashed).fileName(), "pdf", out), now));
        ASSERT_EQ(office.runs().size(), 1);
        EXPECT_TRUE(office.runs()[0].endsWith('\t' + dashed + '\t'));
    }
}

TEST(DocumentConverterTest, ANewProfilesAskForASecondRunIsMetOnce)
{
    StandIn office;
    QTemporaryDir files;
    for (const bool now : {true, false}) {
        SCOPED_TRACE(now ? "on the calling thread" : "on the event loop");
        QFile::remove(office.dir.filePath("runs"));
        QFile::remove(office.dir.filePath("asked"));
        const QString again = files.filePath("again.doc");
        ASSERT_TRUE(test::writeFile(again, "again"));
        const std::optional<QString> made = convert(jobOf(again, "pdf", files.filePath("again")), now);
        EXPECT_EQ(made, files.filePath("again/again.pdf"));
        EXPECT_EQ(office.runs().size(), 2);

        QFile::remove(office.dir.filePath("runs"));
        const QString always = files.filePath("always.doc");
        ASSERT_TRUE(test::writeFile(always, "always"));
        EXPECT_FALSE(convert(jobOf(always, "pdf", files.filePath("always")), now));
        EXPECT_EQ(office.runs().size(), 2) << "asked for a third run";
    }
}

// LibreOffice run under strace: no file or folder of its installation (nor
// of the shared package cache it links from there) is made, written,
// renamed or removed.
TEST(DocumentConverterTest, ALibreOfficeConversionWritesNothingIntoItsInstallation)
{
    const QString program = DocumentConverter::program();
    const QString strace = QStandardPaths::findExecutable("strace");
    if (program.isEmpty() || strace.isEmpty()) GTEST_SKIP() << "needs LibreOffice and strace";
    EXPECT_TRUE(program.endsWith("/soffice.bin")) << "the office program itself, not its launcher";
    const QString installation = QFileInfo(QFileInfo(program).path()).path();
    QStringList guarded{installation};
    const QFileInfo cache(installation + "/share/uno_packages/cache");
    if (cache.isSymLink()) guarded << cache.canonicalFilePath();

    QTemporaryDir dir;
    const QString log = dir.filePath("trace");
    const QString wrapper = dir.filePath("traced");
    ASSERT_TRUE(test::writeFile(wrapper, QStringLiteral("#!/bin/sh\nexec '%1' -f -qq -o '%2' -e trace=%file '%3' \"$@\"\n")
                                             .arg(strace, log, program)
                                             .toUtf8()));
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString rtf = dir.filePath("letter.rtf");
    ASSERT_TRUE(test::writeFile(rtf, "{\\rtf1\\ansi Dear reader,\\par this letter is plain.\\par}"));

    DocumentConverter::Job job = jobOf(rtf, "pdf", dir.filePath("out"));
    job.program = wrapper;
    const std::optional<QString> made = DocumentConverter::convertNow(job, DocumentConverter::endMs);
    if (QFileInfo(log).size() == 0) GTEST_SKIP() << "strace cannot trace here";
    ASSERT_TRUE(made) << "converted under strace";

    // A call that changes the file system, and did so.
    static const QRegularExpression changing(
        QStringLiteral(R"(^\d+\s+(mkdir|mkdirat|rmdir|unlink|unlinkat|rename|renameat2?|link|linkat|symlink|symlinkat|)"
                       R"(creat|truncate|chmod|fchmodat|chown|fchownat|utimensat|open|openat)\(.*\)\s*=\s*\d+)"));
    static const QRegularExpression quoted(QStringLiteral(R"re("([^"]*)")re"));
    // A call one thread began and finished after another's is joined again.
    static const QRegularExpression resumed(QStringLiteral(R"(^(\d+)\s+<\.\.\. \w+ resumed>(.*)$)"));
    std::map<QString, QString> unfinished;
    QStringList written;
    for (const QByteArray& raw : test::readFile(log).split('\n')) {
        QString line = QString::fromUtf8(raw);
        if (line.endsWith(QStringLiteral(" <unfinished ...>"))) {
            unfinished[line.section(' ', 0, 0)] = line.chopped(int(qstrlen(" <unfinished ...>")));
            continue;
        }
        if (const QRegularExpressionMatch join = resumed.match(line); join.hasMatch())
            line = unfinished[join.captured(1)] + join.captured(2);
        const QRegularExpressionMatch call = changing.match(line);
        if (!call.hasMatch()) continue;
        const QString name = call.captured(1);
        if (name.startsWith("open") && !line.contains("O_WRONLY") && !line.contains("O_RDWR") && !line.contains("O_CREAT"))
            continue;
        for (auto it = quoted.globalMatch(line); it.hasNext();) {
            const QString path = QDir::cleanPath(it.next().captured(1));
            for (const QString& root : guarded)
                if (path == root || path.startsWith(root + '/')) written << line;
        }
    }
    EXPECT_TRUE(written.isEmpty()) << written.join('\n').toStdString();
}

namespace {

// The office programs running on `marker`'s folder, and the socket files
// of one-instance pipes they hold.
struct Office {
    std::vector<qint64> programs;
    QStringList pipes;
    bool holding = false; // one has the document open
};

Office officeOn(const QString& marker, const QString& document)
{
    Office office;
    std::set<QByteArray> sockets;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        const QByteArray line = test::readFile("/proc/" + entry + "/cmdline");
        if (!number || !line.startsWith(QFile::encodeName(DocumentConverter::program())) || !line.contains(marker.toUtf8()))
            continue;
        office.programs.push_back(pid);
        const QString fds = "/proc/" + entry + "/fd";
        for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFileInfo(fds + '/' + fd).symLinkTarget();
            if (target == document) office.holding = true;
            const QString link = QFile::symLinkTarget(fds + '/' + fd).section('/', -1);
            if (link.startsWith("socket:[")) sockets.insert(link.mid(8).chopped(1).toLatin1());
        }
    }
    for (const QByteArray& line : test::readFile("/proc/net/unix").split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && sockets.count(fields[6]) && fields[7].contains("OSL_PIPE_"))
            office.pipes << QString::fromUtf8(fields[7]);
    }
    return office;
}

} // namespace

// A conversion ended while the office program works leaves neither the
// program nor its pipe's socket file behind.
TEST(DocumentConverterTest, AConversionEndedMidWayLeavesNoPipeBehind)
{
    if (DocumentConverter::program().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir dir;
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < 40'000; ++i)
        rtf += "Paragraph " + QByteArray::number(i) + " of a long letter, with words that wrap over the line. \\par\n";
    rtf += '}';
    const QString letter = dir.filePath("letter.rtf");
    ASSERT_TRUE(test::writeFile(letter, rtf));
    DocumentConverter conversion(jobOf(letter, "pdf", dir.filePath("out")));
    conversion.start();
    Office office;
    ASSERT_TRUE(test::waitUntil([&] { return (office = officeOn(dir.path(), letter)).holding && !office.pipes.isEmpty(); },
                                std::chrono::seconds(90)))
        << "the office program never read the letter with its pipe open";
    for (const QString& pipe : office.pipes) EXPECT_TRUE(QFileInfo::exists(pipe)) << pipe.toStdString();
    conversion.end();
    EXPECT_TRUE(test::waitUntil([&] { return officeOn(dir.path(), letter).programs.empty(); }, std::chrono::seconds(30)));
    for (const QString& pipe : office.pipes) EXPECT_FALSE(QFileInfo::exists(pipe)) << pipe.toStdString();
}

// A small RTF of half a million nested groups makes the office program grow
// past a gigabyte: it is ended at its resident limit, and the conversion
// fails as one the converter cannot make, rather than taking the memory.
TEST(DocumentConverterTest, ADocumentThatGrowsTheConverterPastItsLimitFails)
{
    if (DocumentConverter::program().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir dir;
    const QString deep = dir.filePath("deep.rtf");
    ASSERT_TRUE(test::writeFile(deep, "{\\rtf1\\ansi " + QByteArray(500'000, '{') + "deep" +
                                          QByteArray(500'000, '}') + '}'));
    DocumentConverter conversion(jobOf(deep, "pdf", dir.filePath("out")));
    QSignalSpy finished(&conversion, &DocumentConverter::finished);
    conversion.start();
    qint64 peak = 0;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const qint64 pid : officeOn(dir.path(), deep).programs) {
                const QList<QByteArray> fields = test::readFile(QStringLiteral("/proc/%1/statm").arg(pid)).split(' ');
                if (fields.size() >= 2) peak = std::max(peak, fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE));
            }
            return finished.count() > 0;
        },
        std::chrono::seconds(120)));
    EXPECT_EQ(finished.first().first().value<DocumentConverter::Outcome>(), DocumentConverter::Outcome::failed);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out/deep.pdf")));
    // Read a tenth of a second apart, as the watch reads it.
    EXPECT_LE(peak, ConverterProcess::residentLimit + (256 << 20)) << peak / (1 << 20) << " MB";
}
