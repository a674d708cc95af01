/*
 * Finds the build tree by walking up from the running program, then reads the checkout's path from
 * a file inside it. Both answers are worked out on first use and kept for the life of the process,
 * while the environment variable is looked at afresh on each call of buildDir().
 */
#include "support/SourcePlaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

namespace corbelia::test {

namespace {

// Found from the program's own file rather than from QCoreApplication, since
// fixtures' paths are also taken in static initialisers, before main, and by
// helper programs that make no application.
QString ownBuildTree()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QDir dir = QFileInfo(program).absoluteDir();
    do {
        if (dir.exists(QStringLiteral("CMakeCache.txt"))) return dir.absolutePath();
    } while (dir.cdUp());
    // cdUp() fails at the root, so a program with no build tree above it gets its own folder.
    return QFileInfo(program).absolutePath();
}

QString within(QString folder, QStringView relative)
{
    folder += u'/';
    folder += relative;
    return folder;
}

QString readSourceDir()
{
    QFile file(buildDir() + QStringLiteral("/source-dir"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("%s: no build tree with a source-dir file above this program", qPrintable(file.fileName()));
    // trimmed() drops a line end after the path, which would otherwise become part of every path
    // built on it.
    return QFile::decodeName(file.readAll().trimmed());
}

} // namespace

QString buildDir()
{
    const QString fromEnvironment = qEnvironmentVariable("CORBELIA_TEST_BIN");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    static const QString tree = ownBuildTree();
    return tree;
}

QString buildPath(QStringView relative)
{
    return within(buildDir(), relative);
}

QString sourceDir()
{
    // Kept from the first call, so a CORBELIA_TEST_BIN set later moves buildDir() but not this.
    static const QString dir = readSourceDir();
    return dir;
}

QString sourcePath(QStringView relative)
{
    return within(sourceDir(), relative);
}

QString fakeClaude()
{
    return sourcePath(u"tests/coworker/runner/fake-claude.js");
}

QString fakeEmbeddingServer()
{
    return sourcePath(u"tests/search/fixtures/fake-llama-server");
}

} // namespace corbelia::test
