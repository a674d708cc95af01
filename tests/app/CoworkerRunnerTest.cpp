/*
 * Finds the agent's program in a temporary home folder and checks when the login shell is asked
 * for it. Install places are tried first; the shell is run only off the main thread, and what it
 * answers is remembered for the whole process. The fixture therefore points HOME and SHELL at its
 * own files and resets the runner before and after each test. The fake shell logs each start, so
 * the tests can count runs as well as compare paths.
 */
#include "coworker/runner/CoworkerRunner.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// A home folder of its own and a login shell that is a script of the test.
class CoworkerRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("HOME");
        savedShell = qgetenv("SHELL");
        qputenv("HOME", home.path().toUtf8());
        // Reset after HOME is changed, so nothing found or remembered under an earlier home
        // carries over.
        CoworkerRunner::resetForTesting();
    }
    void TearDown() override
    {
        qputenv("HOME", savedHome);
        qputenv("SHELL", savedShell);
        CoworkerRunner::resetForTesting();
    }
    // The default body starts with #!, which makes the file a script to the runner. Tests that
    // want a binary pass a body starting with the ELF mark.
    QString tool(const QString& relative, const QByteArray& body = "#!/bin/sh\nexit 0\n",
                 bool executable = true) const
    {
        const QString path = home.path() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        test::writeFile(path, body);
        QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               : QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    // A shell that answers with `answer` and a PATH, and counts its runs.
    QString fakeShell(const QString& answer) const
    {
        const QString runs = home.path() + "/shell-runs";
        // Whatever it is asked, the script logs a line, prints the answer padded with blanks, then
        // a PATH line. The padding means the runner has to trim. The answer stands in single
        // quotes, so it must not contain one.
        return tool("bin/fake-shell", ("#!/bin/sh\necho run >> '" + runs + "'\necho '  " + answer +
                                       "  '\nprintf '\\nPATH=/from/the/shell\\n'\n")
                                          .toUtf8());
    }
    int shellRuns() const { return test::readFile(home.path() + "/shell-runs").count("run"); }
    static std::optional<QString> offMain()
    {
        // The async policy forces a thread of its own; a deferred call would run inside get(), on
        // the main thread, where the shell is not started.
        return std::async(std::launch::async, [] { return CoworkerRunner::findAgentBinary(); }).get();
    }

    QTemporaryDir home;
    QByteArray savedHome;
    QByteArray savedShell;
};

} // namespace

TEST_F(CoworkerRunnerTest, InstallPlacesComeFirstInTheirOrder)
{
    // The system-wide places lie outside the test's home.
    for (const char* place : {"/usr/local/bin/claude", "/home/linuxbrew/.linuxbrew/bin/claude"})
        if (QFileInfo(place).isExecutable()) GTEST_SKIP() << place << " is installed on this machine";
    qputenv("SHELL", fakeShell("").toUtf8());
    EXPECT_EQ(CoworkerRunner::findAgentBinary(), std::nullopt);
    EXPECT_EQ(shellRuns(), 0); // the main thread never starts the shell

    tool(".yarn/bin/claude", "binary", false); // not executable: passed over
    // The literal is split because a hex escape takes every hex digit after it, and the E of ELF
    // is one.
    const QString bun = tool(".bun/bin/claude", "\x7f" "ELF");
    EXPECT_EQ(CoworkerRunner::findAgentBinary(), bun);
    const QString local = tool(".local/bin/claude", "\x7f" "ELF");
    // The file made later wins because its place comes earlier in the list. It also shows that
    // install places are looked at again on each call, not remembered.
    EXPECT_EQ(CoworkerRunner::findAgentBinary(), local);
    EXPECT_EQ(shellRuns(), 0);
}

TEST_F(CoworkerRunnerTest, VersionManagerFoldersGoNewestVersionFirst)
{
    for (const char* v : {"v22.1.0", "v9.0.0", "v18.2.0", "v22.11.0", "system"})
        QDir().mkpath(home.path() + "/.nvm/versions/node/" + v);
    QDir().mkpath(home.path() + "/.fnm/node-versions/v20.0.0");
    // The folders are still empty: candidates lists paths whether or not a program is there.
    const QStringList list = CoworkerRunner::candidates(home.path());
    const QString nvm = home.path() + "/.nvm/versions/node/";
    const qsizetype first = list.indexOf(nvm + "v22.11.0/bin/claude");
    // At least eleven other places come before the version folders. A missing entry, with index
    // -1, fails here too.
    ASSERT_GE(first, 11);
    // Version parts compare as numbers, so 22.11 goes before 22.1. A folder without a version goes
    // last.
    EXPECT_EQ(list.mid(first, 5), (QStringList{nvm + "v22.11.0/bin/claude", nvm + "v22.1.0/bin/claude",
                                               nvm + "v18.2.0/bin/claude", nvm + "v9.0.0/bin/claude",
                                               nvm + "system/bin/claude"}));
    EXPECT_EQ(list.last(), home.path() + "/.fnm/node-versions/v20.0.0/installation/bin/claude");

    // v10.0.0 is newer than v9.0.0, though it sorts before it as text.
    tool(".nvm/versions/node/v9.0.0/bin/claude", "\x7f" "ELF");
    const QString ten = tool(".nvm/versions/node/v10.0.0/bin/claude", "\x7f" "ELF");
    // The v22 and v18 folders are newer but hold no program, so they are passed over.
    EXPECT_EQ(CoworkerRunner::findAgentBinary(), ten);
}

TEST_F(CoworkerRunnerTest, AnEmptyShellVariableFallsBackToTheUsersOwnShell)
{
    qputenv("SHELL", "");
    const QString shell = CoworkerRunner::loginShell();
    EXPECT_FALSE(shell.isEmpty());
    EXPECT_TRUE(QFileInfo(shell).isAbsolute()) << shell.toStdString();
    // A value that is not empty comes back as it is.
    qputenv("SHELL", "/bin/dash");
    EXPECT_EQ(CoworkerRunner::loginShell(), QStringLiteral("/bin/dash"));
}

TEST_F(CoworkerRunnerTest, TheLoginShellAnswersOnceOffTheMainThread)
{
    // This folder is no install place, so only the shell can name it.
    const QString elsewhere = tool("elsewhere/claude", "\x7f" "ELF");
    qputenv("SHELL", fakeShell(elsewhere).toUtf8());
    EXPECT_EQ(offMain(), elsewhere);
    EXPECT_EQ(CoworkerRunner::loginShellPath(), QString("/from/the/shell"));
    EXPECT_EQ(shellRuns(), 1);
    // Remembered: the main thread gets it too, and the shell is not asked again.
    EXPECT_EQ(CoworkerRunner::findAgentBinary(), elsewhere);
    EXPECT_EQ(offMain(), elsewhere);
    EXPECT_EQ(shellRuns(), 1);
}

TEST_F(CoworkerRunnerTest, AShellThatKnowsNoToolIsRememberedAsNone)
{
    // The shell names a file that does not exist, so its answer is checked before it is used.
    qputenv("SHELL", fakeShell("/not/there/claude").toUtf8());
    EXPECT_EQ(offMain(), std::nullopt);
    // The answer "none" is kept: neither thread asks the shell again.
    EXPECT_EQ(CoworkerRunner::findAgentBinary(), std::nullopt);
    EXPECT_EQ(offMain(), std::nullopt);
    EXPECT_EQ(shellRuns(), 1);
}

TEST_F(CoworkerRunnerTest, AScriptInAnInstallPlaceFetchesTheShellsPathFirst)
{
    const QString script = tool(".local/bin/claude");
    qputenv("SHELL", fakeShell("").toUtf8());
    EXPECT_TRUE(CoworkerRunner::startsWithShebang(script));
    // The script is found without the shell, yet the shell is run once for its PATH. Its empty
    // answer does not displace the script.
    EXPECT_EQ(offMain(), script);
    EXPECT_EQ(CoworkerRunner::loginShellPath(), QString("/from/the/shell"));
    EXPECT_EQ(shellRuns(), 1);
    EXPECT_FALSE(CoworkerRunner::startsWithShebang(home.path() + "/missing"));
}

TEST_F(CoworkerRunnerTest, AShellThatCannotStartIsNotRetriedForAMinute)
{
    qputenv("SHELL", QByteArray(home.path().toUtf8() + "/no-such-shell"));
    EXPECT_EQ(offMain(), std::nullopt);
    const QString elsewhere = tool("elsewhere/claude", "\x7f" "ELF");
    // This shell would give a good answer, but the failed start is remembered, so it is not run at
    // all.
    qputenv("SHELL", fakeShell(elsewhere).toUtf8());
    EXPECT_EQ(offMain(), std::nullopt);
    EXPECT_EQ(shellRuns(), 0);
}
