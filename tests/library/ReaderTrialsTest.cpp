// Marks left by a process that ended while it read a file, and the suspects
// they become.
#include "library/ReaderTrials.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace corbelia;

namespace {

// Gives a process's start time, which with its id names one process even after the id is reused,
// or nothing when no such process can be read.
QByteArray startOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = stat.readAll();
    // The command name sits in parentheses and may itself hold spaces or brackets, so counting
    // starts after the last ')'. The first part is then field 3 of the stat line, and part 19 is
    // field 22, the start time.
    return line.mid(line.lastIndexOf(')') + 2).split(' ').value(19);
}

// Replaces whatever the file held, which is how the tests change a file after it was read.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class ReaderTrialsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The variable is redirected before the folder is asked for and made, so that marks and
        // suspects land in this test's own cache and not the user's.
        m_saved = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/cache")));
        ASSERT_TRUE(QDir().mkpath(ReaderTrials::folder()));
    }
    void TearDown() override { qputenv("XDG_CACHE_HOME", m_saved); }

    QString file(const QString& name, const QByteArray& bytes = "words")
    {
        const QString path = m_home.path() + u'/' + name;
        EXPECT_TRUE(write(path, bytes));
        return path;
    }
    // A mark as the named process leaves it, with the file's facts as a read
    // takes them.
    void leave(const QString& processName, const QString& path)
    {
        // A real trial is begun so that the mark's contents come from the library itself. It ends
        // with this function and takes its own mark along, leaving just the copy made below.
        const auto trial = ReaderTrials::begin(path);
        ASSERT_TRUE(trial.has_value());
        const QStringList own = QDir(ReaderTrials::folder()).entryList({QStringLiteral("*.mark")}, QDir::Files);
        // Needs a folder without other marks: with one left from before, it would be unclear which
        // to copy.
        ASSERT_EQ(own.size(), 1);
        QFile mark(ReaderTrials::folder() + u'/' + own.front());
        ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
        ASSERT_TRUE(write(ReaderTrials::folder() + u'/' + processName + QStringLiteral("-1.mark"), mark.readAll()));
    }

    QTemporaryDir m_home;
    QByteArray m_saved;
};

} // namespace

TEST_F(ReaderTrialsTest, MarksOfProcessesThatAreGoneBecomeSuspects)
{
    // The parent stands for another process that is surely running while the test does.
    const qint64 parent = ::getppid();
    const QByteArray parentStart = startOf(parent);
    ASSERT_FALSE(parentStart.isEmpty());
    struct Case {
        const char* what;
        QString process;
        // Settles the other outcomes too: a suspect is refused by begin() and its mark has been
        // taken away.
        bool suspect;
    };
    // The names read as process id, then start time. The last two cases share the parent's id and
    // differ in the start time alone, so the id by itself can't pass for a running process.
    const std::vector<Case> cases{
        {"a process that is gone", QStringLiteral("4194303-12345"), true},
        {"a process still running", QString::number(parent) + u'-' + QString::fromLatin1(parentStart), false},
        {"a later process given the same id", QString::number(parent) + QStringLiteral("-1"), true},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(cases[n].what);
        // A file of its own for each case: suspects stay listed, and begin() inside leave() would
        // be refused for one named before.
        const QString path = file(QStringLiteral("read-%1.pdf").arg(n));
        leave(cases[n].process, path);
        const QStringList taken = ReaderTrials::takeLeftovers();
        EXPECT_EQ(taken.contains(path), cases[n].suspect);
        EXPECT_EQ(ReaderTrials::isSuspect(path), cases[n].suspect);
        EXPECT_EQ(ReaderTrials::begin(path).has_value(), !cases[n].suspect);
        // A running process's mark stays for it to remove.
        EXPECT_EQ(QFile::exists(ReaderTrials::folder() + u'/' + cases[n].process + QStringLiteral("-1.mark")),
                  !cases[n].suspect);
        // The running process's mark is still there after its case, and leave() would count two
        // marks in the next one.
        QFile::remove(ReaderTrials::folder() + u'/' + cases[n].process + QStringLiteral("-1.mark"));
    }
}

TEST_F(ReaderTrialsTest, ASuspectIsReadAgainOnceItChangesAndTheListOutlivesTheProcess)
{
    const QString path = file(QStringLiteral("report.docx"));
    leave(QStringLiteral("4194303-7"), path);
    // The path comes back once, when its mark is turned into a suspect. Later calls don't return
    // suspects already listed.
    ASSERT_EQ(ReaderTrials::takeLeftovers(), QStringList{path});
    QFile list(ReaderTrials::folder() + QStringLiteral("/suspects"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(list.readAll().startsWith(QFile::encodeName(path)));
    // Closed so that the second open below reads the list from its start as it stands after the
    // next takeLeftovers().
    list.close();

    // Another size: the file was replaced, so it is tried again, and the next
    // launch forgets it.
    ASSERT_TRUE(write(path, "other words"));
    // The file went from the 5 bytes of "words" to 11, so the check doesn't hang on how finely the
    // disk keeps times.
    EXPECT_FALSE(ReaderTrials::isSuspect(path));
    EXPECT_TRUE(ReaderTrials::begin(path).has_value());
    EXPECT_TRUE(ReaderTrials::takeLeftovers().isEmpty());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(list.readAll().isEmpty());
}

TEST_F(ReaderTrialsTest, AFileThatEndedAReaderApartFromTheProcessIsASuspectAtOnceBesideTheEarlierOnes)
{
    const QString earlier = file(QStringLiteral("earlier.xlsx"));
    // One suspect is listed first, so that suspect() below would be caught if it wrote the list
    // anew instead of adding to it.
    leave(QStringLiteral("4194303-9"), earlier);
    ASSERT_EQ(ReaderTrials::takeLeftovers(), QStringList{earlier});

    const QString path = file(QStringLiteral("crashing.pdf"));
    ReaderTrials::suspect(path);
    EXPECT_TRUE(ReaderTrials::isSuspect(path));
    EXPECT_FALSE(ReaderTrials::begin(path).has_value());
    // A file that is not there is no suspect.
    ReaderTrials::suspect(m_home.path() + QStringLiteral("/gone.pdf"));
    EXPECT_FALSE(ReaderTrials::isSuspect(m_home.path() + QStringLiteral("/gone.pdf")));
    // Kept in the list with the earlier one, for the next launch, which
    // keeps both while they are unchanged.
    QFile list(ReaderTrials::folder() + QStringLiteral("/suspects"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray kept = list.readAll();
    EXPECT_TRUE(kept.contains(QFile::encodeName(path))) << kept.constData();
    EXPECT_TRUE(kept.contains(QFile::encodeName(earlier))) << kept.constData();
    EXPECT_FALSE(kept.contains("gone.pdf")) << kept.constData();
    // Nothing is returned since no mark was left, yet both entries have to survive this pass, as
    // the next two checks show.
    EXPECT_TRUE(ReaderTrials::takeLeftovers().isEmpty());
    EXPECT_TRUE(ReaderTrials::isSuspect(path));
    EXPECT_TRUE(ReaderTrials::isSuspect(earlier));
    // Changed, it is read again.
    ASSERT_TRUE(write(path, "mended"));
    EXPECT_TRUE(ReaderTrials::begin(path).has_value());
}

TEST_F(ReaderTrialsTest, ReadsThatEndOrAProcessThatQuitsLeaveNoMarkAndDamagedMarksAreDropped)
{
    const QString path = file(QStringLiteral("deck.pptx"));
    const QDir folder(ReaderTrials::folder());
    {
        // Two reads of one file at once need a mark each; a shared name would let the first to end
        // remove the other's mark.
        const auto first = ReaderTrials::begin(path);
        const auto second = ReaderTrials::begin(path);
        EXPECT_EQ(folder.entryList({QStringLiteral("*.mark")}, QDir::Files).size(), 2);
    }
    EXPECT_TRUE(folder.entryList({QStringLiteral("*.mark")}, QDir::Files).isEmpty());
    {
        const auto held = ReaderTrials::begin(path);
        // The trial is still held here, so its end afterwards meets a mark that is already gone.
        ReaderTrials::forgetOwn();
        EXPECT_TRUE(folder.entryList({QStringLiteral("*.mark")}, QDir::Files).isEmpty());
    }
    // A missing file is read (and fails in its reader) with no mark.
    EXPECT_TRUE(ReaderTrials::begin(m_home.path() + QStringLiteral("/gone.pdf")).has_value());

    // Three kinds of damage: fields that are no numbers, a path that isn't absolute, and a file
    // name that gives no process. The third holds a real path, so its name alone keeps that file
    // from becoming a suspect.
    ASSERT_TRUE(write(folder.filePath(QStringLiteral("4194303-1-1.mark")), "not\ta\tmark"));
    ASSERT_TRUE(write(folder.filePath(QStringLiteral("4194303-1-2.mark")), "relative\t5\t5\n"));
    ASSERT_TRUE(write(folder.filePath(QStringLiteral("named-badly.mark")), QFile::encodeName(path) + "\t5\t5\n"));
    EXPECT_TRUE(ReaderTrials::takeLeftovers().isEmpty());
    EXPECT_FALSE(ReaderTrials::isSuspect(path));
    // The two marks with a readable process name are deleted, while the one whose name can't be
    // read is left where it is.
    EXPECT_EQ(folder.entryList({QStringLiteral("*.mark")}, QDir::Files), QStringList{QStringLiteral("named-badly.mark")});
}

// A read the person asked for goes ahead on a suspect and is marked all the
// same; a background read of it is refused.
TEST_F(ReaderTrialsTest, AMarkOnlyReadGoesAheadOnASuspectAndIsMarked)
{
    const QString path = file(QStringLiteral("opened.pdf"));
    leave(QStringLiteral("4194303-9"), path);
    ASSERT_EQ(ReaderTrials::takeLeftovers(), QStringList{path});
    const QDir folder(ReaderTrials::folder());
    // The refusal must come before a mark is written, or the refused read would itself leave one
    // behind.
    EXPECT_FALSE(ReaderTrials::begin(path).has_value());
    EXPECT_TRUE(folder.entryList({QStringLiteral("*.mark")}, QDir::Files).isEmpty());
    {
        const ReaderTrials::Trial trial = ReaderTrials::mark(path);
        const QStringList marks = folder.entryList({QStringLiteral("*.mark")}, QDir::Files);
        ASSERT_EQ(marks.size(), 1);
        QFile mark(folder.filePath(marks.front()));
        ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
        // The tab ends the path, so a longer path that merely begins the same would not pass.
        EXPECT_TRUE(mark.readAll().startsWith(QFile::encodeName(path) + '\t'));
    }
    EXPECT_TRUE(folder.entryList({QStringLiteral("*.mark")}, QDir::Files).isEmpty());
    // Getting through the read removes the mark but doesn't clear the file's name; the entry stays
    // while the file is unchanged.
    EXPECT_TRUE(ReaderTrials::isSuspect(path));
}
