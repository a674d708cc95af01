// The document converter dies with the program that started it, however
// that program ends: `corbelia --mcp` is asked to look at a long RTF file,
// whose page picture LibreOffice draws, and is killed outright while the
// converter works; no converter process of that conversion may stay.
#include "library/Library.h"
#include "library/SQLite.h"
#include "media/DocumentConverter.h"
#include "platform/Date.h"
#include "platform/ZipWriter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>
#include <set>

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// The live processes whose command line names `marker`; with `program`,
// only those running a program of that name.
std::set<qint64> processesNaming(const QString& marker, const QString& program = QString())
{
    std::set<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        // A zombie's command line is empty: it has ended.
        QByteArray line = test::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const QString first = QString::fromUtf8(line.left(line.indexOf('\0')));
        line.replace('\0', ' ');
        if (line.contains(marker.toUtf8()) && (program.isEmpty() || QFileInfo(first).fileName() == program))
            found.insert(pid);
    }
    return found;
}

// Whether the process has `file` open.
bool holds(qint64 pid, const QString& file)
{
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(folder + u'/' + fd).symLinkTarget() == file) return true;
    return false;
}

// A library in `folder` with one space and the given files in it, each a
// file item; gives the items' ids in order.
QStringList libraryWith(const QString& root, const QList<std::pair<QString, QByteArray>>& files)
{
    QStringList ids;
    Library library(root);
    library.open();
    EXPECT_TRUE(library.db()) << library.loadError().value_or(QString()).toStdString();
    if (!library.db()) return ids;
    library.db()->run(QStringLiteral("INSERT INTO spaces (id, slug, name, mode, folder, created_at) "
                                     "VALUES ('space', 'personal', 'My Space', 'local', 'My Space', ?)"),
                      {Date::now()});
    QString position = QStringLiteral("a");
    for (const auto& [name, bytes] : files) {
        EXPECT_TRUE(test::writeFile(root + QStringLiteral("/My Space/") + name, bytes));
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        library.db()->run(QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, path, x, y, "
                                         "position, created_at, updated_at) VALUES (?, 'space', NULL, 'file', ?, ?, "
                                         "0, 0, ?, ?, ?)"),
                          {id, name, QStringLiteral("My Space/") + name, position, Date::now(), Date::now()});
        position += u'a';
        ids << id;
    }
    return ids;
}

// Starts `corbelia --mcp` on the library, with its temporary folder and,
// when given, a folder of programs ahead of PATH.
bool startServer(QProcess& server, const QString& root, const QString& temporary, const QString& programs = QString())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORBELIA_LIBRARY"), root);
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    if (!programs.isEmpty()) environment.insert(QStringLiteral("PATH"), programs + u':' + qEnvironmentVariable("PATH"));
    server.setProcessEnvironment(environment);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(test::buildDir() + QStringLiteral("/src/app/corbelia"), {QStringLiteral("--mcp")});
    return server.waitForStarted();
}

QByteArray lookAt(int number, const QString& id)
{
    const QJsonObject request{{"jsonrpc", "2.0"},
                              {"id", number},
                              {"method", "tools/call"},
                              {"params", QJsonObject{{"name", "look"}, {"arguments", QJsonObject{{"id", id}}}}}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray readOf(int number, const QString& id)
{
    const QJsonObject request{
        {"jsonrpc", "2.0"},
        {"id", number},
        {"method", "tools/call"},
        {"params", QJsonObject{{"name", "read"}, {"arguments", QJsonObject{{"ids", QJsonArray{id}}}}}}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

// The page picture the coworker's look asks of the index goes through the
// one converter: a package our readers refuse as hostile never reaches it,
// and the run it makes of a sound file has a profile of its own.
TEST(ToolServerConverter, APagePictureGoesThroughTheConverter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A stand-in for LibreOffice on PATH that notes its arguments.
    QDir().mkpath(dir.filePath(QStringLiteral("bin")));
    const QString runs = dir.filePath(QStringLiteral("runs"));
    const QString office = dir.filePath(QStringLiteral("bin/soffice"));
    ASSERT_TRUE(test::writeFile(office, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(runs).toUtf8()));
    QFile::setPermissions(office, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ZipWriter zip;
    zip.add("word/document.xml",
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                QByteArray("<w:p>").repeated(100'000) + "</w:body></w:document>");
    const QString root = dir.filePath(QStringLiteral("Library"));
    const QString temporary = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(QDir().mkpath(temporary));
    const QStringList ids = libraryWith(root, {{QStringLiteral("Deep.docx"), zip.finish()},
                                               {QStringLiteral("Old.doc"), "an old Word file"}});
    ASSERT_EQ(ids.size(), 2);

    QProcess server;
    ASSERT_TRUE(startServer(server, root, temporary, dir.filePath(QStringLiteral("bin"))));
    server.write(lookAt(1, ids[0]) + lookAt(2, ids[1]));
    server.closeWriteChannel();
    ASSERT_TRUE(server.waitForFinished(120'000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit) << "the hostile package took the server down";

    const QStringList lines = QString::fromUtf8(test::readFile(runs)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    const QString old = root + QStringLiteral("/My Space/Old.doc");
    static const QRegularExpression run(QStringLiteral(
        R"(^-env:UserInstallation=file://(\S+)/\.profile -env:UNO_SHARED_PACKAGES_CACHE=file://(\S+)/\.profile/shared )"
        R"(--headless --convert-to png --outdir (\S+) (.+)$)"));
    const QRegularExpressionMatch match = run.match(lines[0]);
    ASSERT_TRUE(match.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(match.captured(1), match.captured(3));
    EXPECT_EQ(match.captured(2), match.captured(3));
    EXPECT_TRUE(match.captured(3).startsWith(temporary + u'/')) << "a folder of ours";
    EXPECT_EQ(match.captured(4), old);
}

TEST(ToolServerConverter, TheConverterDiesWithAToolServerKilledMidConversion)
{
    if (DocumentConverter::program().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("Library"));
    // The converter's folders are made in the server's temporary folder,
    // so every process of this conversion names it.
    const QString temporary = dir.filePath(QStringLiteral("tmp-") + QUuid::createUuid().toString(QUuid::Id128));
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(QDir().mkpath(temporary));
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < 40'000; ++i)
        rtf += "Paragraph " + QByteArray::number(i) + " of a long letter, with words that wrap over the line. \\par\n";
    rtf += '}';
    // An old Word file's text is read by the converter, which has its whole
    // limit for it (a page picture's is seconds), so that a loaded machine
    // still finds the office program at work; it tells the letter's format
    // from its bytes.
    const QStringList ids = libraryWith(root, {{QStringLiteral("Letter.doc"), rtf}});
    ASSERT_EQ(ids.size(), 1);

    QProcess server;
    ASSERT_TRUE(startServer(server, root, temporary));
    server.write(readOf(1, ids[0]));
    ASSERT_TRUE(server.waitForBytesWritten());

    // The office program itself, not whatever may start it, and busy
    // reading the document: its text is seconds away.
    const QString letter = root + QStringLiteral("/My Space/Letter.doc");
    ASSERT_TRUE(test::waitUntil([&] {
        for (const qint64 pid : processesNaming(temporary, QStringLiteral("soffice.bin")))
            if (holds(pid, letter)) return true;
        return false;
    }, std::chrono::seconds(60))) << "the converter never read the document";
    ::kill(pid_t(server.processId()), SIGKILL);
    ASSERT_TRUE(server.waitForFinished(30'000));
    EXPECT_TRUE(test::waitUntil([&] { return processesNaming(temporary).empty(); }, std::chrono::seconds(60)))
        << "a converter outlived the tool server";
    // Whatever is left is ended, so that no other test meets it.
    for (const qint64 pid : processesNaming(temporary)) ::kill(pid_t(pid), SIGKILL);
    // A converter that had lived on would have finished its text by now.
    QStringList pictures;
    for (QDirIterator it(temporary, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        pictures << it.next();
    EXPECT_TRUE(pictures.isEmpty()) << pictures.join(u' ').toStdString();
}
