// Reads of outside files run in children: what a child that misbehaves, or
// is cut short by the quit, comes to.
#include "library/ReaderChildren.h"
#include "library/ReaderTrials.h"
#include "support/ProcessTree.h"
#include "support/ReaderSuspects.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

// The stand-in reader (ReaderChildHelper.cpp), which acts as its arguments say.
QString helper()
{
    return test::buildPath(u"tests/library/reader_child_helper");
}

class ReaderChildrenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_file = m_home.filePath(QStringLiteral("hostile.pdf"));
        ASSERT_TRUE(test::writeFile(m_file, "%PDF-1.7\n"));
    }

    ReaderChildren::Request request(const QStringList& arguments, std::chrono::milliseconds limit = ReaderChildren::budget)
    {
        ReaderChildren::Request made;
        made.program = helper();
        made.arguments = [arguments](const QString& out) {
            QStringList filled = arguments;
            filled.replaceInStrings(QStringLiteral("OUT"), out);
            return filled;
        };
        made.file = m_file;
        made.outName = QStringLiteral("answer");
        made.refusal = "nothing here";
        made.topic = QStringLiteral("test");
        made.verb = QStringLiteral("reading");
        made.worker = QStringLiteral("reader");
        made.limit = limit;
        return made;
    }
    QString pids() const { return m_home.filePath(QStringLiteral("pids")); }
    // The helper and its own child, as it wrote them down.
    std::vector<qint64> helpers() const
    {
        std::vector<qint64> found;
        for (const QByteArray& pid : test::readFile(pids()).trimmed().split(' '))
            if (!pid.isEmpty()) found.push_back(pid.toLongLong());
        return found;
    }

    test::ReadingCache m_cache;
    QTemporaryDir m_home;
    QString m_file;
};

} // namespace

// Whatever the child does, the runner says what it came to, and only a child
// that died makes its file a suspect (one that took too long may have read
// an honest file slowly); none is left running.
TEST_F(ReaderChildrenTest, EachEndOfAChildComesToItsOutcome)
{
    using Outcome = ReaderChildren::Outcome;
    const struct {
        const char* name;
        QStringList arguments;
        std::chrono::milliseconds limit;
        Outcome outcome;
        QByteArray answer;
        bool suspect;
    } cases[] = {
        {"answers", {QStringLiteral("write"), QStringLiteral("OUT")}, ReaderChildren::budget, Outcome::drawn, "words", false},
        {"ends well saying nothing", {QStringLiteral("quiet")}, ReaderChildren::budget, Outcome::none, {}, false},
        {"refuses the file", {QStringLiteral("refuse")}, ReaderChildren::budget, Outcome::none, {}, false},
        {"crashes", {QStringLiteral("crash")}, ReaderChildren::budget, Outcome::failed, {}, true},
        {"sleeps past the budget", {QStringLiteral("sleep"), pids()}, 1500ms, Outcome::failed, {}, false},
        // The address-space bound, or in a sanitizer build the resident one.
        {"grows past the memory bound", {QStringLiteral("grow")}, ReaderChildren::budget, Outcome::failed, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ReaderTrials::folder() + QStringLiteral("/suspects"));
        QFile::remove(pids());
        ReaderChildren children;
        const ReaderChildren::Result result = children.run(request(c.arguments, c.limit));
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.answer, c.answer);
        EXPECT_EQ(ReaderTrials::isSuspect(m_file), c.suspect);
        for (const qint64 pid : test::descendants(::getpid()))
            EXPECT_FALSE(test::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).startsWith(QFile::encodeName(helper())))
                << pid;
        for (const qint64 pid : helpers())
            EXPECT_TRUE(test::waitUntil([pid] { return !test::alive(pid); }, 5s)) << pid;
    }
}

// The quit ends a child mid-read, says nothing of its file and starts no
// other.
TEST_F(ReaderChildrenTest, StopEndsTheChildRunningAndStartsNoMore)
{
    ReaderChildren children;
    std::thread quit([&] {
        // Once both have started; no events on this thread.
        for (int tries = 0; tries < 2000 && helpers().size() < 2; ++tries) std::this_thread::sleep_for(10ms);
        children.stop();
    });
    const ReaderChildren::Result result = children.run(request({QStringLiteral("sleep"), pids()}));
    quit.join();
    EXPECT_EQ(result.outcome, ReaderChildren::Outcome::stopped);
    EXPECT_FALSE(ReaderTrials::isSuspect(m_file));
    ASSERT_EQ(helpers().size(), 2u);
    for (const qint64 pid : helpers()) EXPECT_TRUE(test::waitUntil([pid] { return !test::alive(pid); }, 5s)) << pid;
    EXPECT_EQ(children.run(request({QStringLiteral("quiet")})).outcome, ReaderChildren::Outcome::stopped);
}

// A batch's child answers its files one by one: the budget holds for each
// file, and when the child dies the file it was at is the one suspect (not
// when it took too long), while the files after it are left unread.
TEST_F(ReaderChildrenTest, ABatchKeepsItsAnswersAndSuspectsOnlyTheFileItDiedAt)
{
    using Outcome = ReaderChildren::Outcome;
    QStringList files;
    for (const char* name : {"first.pdf", "second.pdf", "third.pdf"}) {
        files << m_home.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(test::writeFile(files.back(), "%PDF-1.7\n"));
    }
    const QByteArray answer = R"({"source":"text","text":"read by the stand-in"})";
    const struct {
        const char* name;
        QByteArray jobs;
        std::chrono::milliseconds limit;
        Outcome outcome;
        qsizetype answers;
        bool suspect; // the file it failed at
    } cases[] = {
        {"reads them all", "readable\nreadable\nreadable\n", ReaderChildren::budget, Outcome::drawn, 3, false},
        {"crashes on the second", "readable\ncrash\nreadable\n", ReaderChildren::budget, Outcome::failed, 1, true},
        // Longer in all than the budget, within it for each file.
        {"takes its time on each", "slow\nslow\nslow\n", 1500ms, Outcome::drawn, 3, false},
        // One file longer than the budget, read in steps that each fit it.
        {"steps through a long one", "readable\nsteps\n", 1500ms, Outcome::drawn, 2, false},
        {"hangs on the second", "readable\nhangs\nreadable\n", 1500ms, Outcome::failed, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ReaderTrials::folder() + QStringLiteral("/suspects"));
        ReaderChildren children;
        ReaderChildren::Batch batch{helper(),
                                    [](const QString& jobs, const QString& out) {
                                        return QStringList{QStringLiteral("--index-text-batch"), jobs, out};
                                    },
                                    c.jobs, files, QStringLiteral("test"), QStringLiteral("reading"),
                                    QStringLiteral("reader"), c.limit};
        const ReaderChildren::BatchResult result = children.runBatch(batch);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.answers, QList<QByteArray>(c.answers, answer));
        for (qsizetype i = 0; i < files.size(); ++i)
            EXPECT_EQ(ReaderTrials::isSuspect(files[i]), c.suspect && i == c.answers) << i;
        for (const qint64 pid : test::descendants(::getpid()))
            EXPECT_FALSE(test::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).startsWith(QFile::encodeName(helper())))
                << pid;
    }
}
