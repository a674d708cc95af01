#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// The Claude Code tool as npm installs it for this platform.
QString installedClaudeCode()
{
    const QString modules = test::sourcePath(u"tests/node_modules/@anthropic-ai/");
    for (const QString& path : {modules + QStringLiteral("claude-code-linux-x64/claude"),
                                modules + QStringLiteral("claude-code-linux-arm64/claude"),
                                modules + QStringLiteral("claude-code/bin/claude.exe")})
        if (QFileInfo(path).isExecutable() && QFileInfo(path).size() > 1000000) return path;
    return QString();
}

// A port on this machine that nothing listens on.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Whether a network namespace of its own (loopback only, and that down) can
// be made here without privileges.
bool canIsolateNetwork()
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

} // namespace

// The real tool, with the command line and MCP configuration the runner
// makes, gets past its own checks of them and fails only where it would
// reach the service or sign in. Nothing leaves this machine: its service
// and any proxy point at a closed local port, and where the system allows
// it the tool runs in a network namespace with no way out at all.
TEST(RealClaudeCode, TakesOurCommandLineAndFailsOnlyOnSigningIn)
{
    const QString real = installedClaudeCode();
    ASSERT_FALSE(real.isEmpty()) << "the npm package @anthropic-ai/claude-code is not installed in tests/node_modules";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString tool = home.filePath(QStringLiteral(".local/bin/claude"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(tool).path()));
    const QByteArray launcher = canIsolateNetwork() ? "exec unshare -rn \"$REAL_CLAUDE\" \"$@\"\n" : "exec \"$REAL_CLAUDE\" \"$@\"\n";
    ASSERT_TRUE(test::writeFile(tool, "#!/bin/sh\n" + launcher));
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString local = QStringLiteral("http://127.0.0.1:") + QString::number(closedPort());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "NO_PROXY", "no_proxy", "CLAUDE_CONFIG_DIR"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("REAL_CLAUDE"), real);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    const QString library = home.filePath(QStringLiteral("library"));
    env.insert(QStringLiteral("CORBELIA_LIBRARY"), library); // keeps the keychain closed
    env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/true"));
    env.insert(QStringLiteral("ANTHROPIC_BASE_URL"), local);
    for (const char* name : {"HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY", "https_proxy", "http_proxy", "all_proxy"})
        env.insert(QString::fromLatin1(name), local);
    env.insert(QStringLiteral("DISABLE_TELEMETRY"), QStringLiteral("1"));
    env.insert(QStringLiteral("DISABLE_ERROR_REPORTING"), QStringLiteral("1"));
    // The tool refuses to skip its permission prompts for root unless told
    // it runs in a sandbox, which this throwaway home is.
    env.insert(QStringLiteral("IS_SANDBOX"), QStringLiteral("1"));

    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProgram(test::buildPath(u"tests/coworker/coworker_offline_probe"));
    probe.start();
    ASSERT_TRUE(probe.waitForStarted());
    ASSERT_TRUE(probe.waitForFinished(180000)) << "the run did not end";
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    EXPECT_FALSE(out.contains(QStringLiteral("That needed a newer Claude Code"))) << "an argument was refused: " << err.toStdString();
    EXPECT_TRUE(out == QStringLiteral("done - | The coworker isn’t signed in to Claude on this computer. Open a terminal, run "
                                      "claude and sign in.\n") ||
                out == QStringLiteral("done - | Claude couldn’t be reached. Check that this computer is online, then try "
                                      "again.\n"))
        << out.toStdString() << err.toStdString();
    // The tool started the tool server our configuration names, which finds
    // no library there and, as a tool server does, makes none.
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("/.corbelia"))) << err.toStdString();
}
