// Clones and copies of files and folder trees: the data arrives intact by
// whichever method the volume allows, and a failure leaves nothing behind.

#include "platform/FileClone.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corbelia::test {
namespace {

class FileCloneTest : public ::testing::Test {
protected:
    void TearDown() override { FileClone::setMethodsForTesting(true, true); }
    QString at(const QString& name) const { return dir.path() + u'/' + name; }
    QTemporaryDir dir;
};

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char& c : bytes) c = static_cast<char>(generator.bounded(256));
    return bytes;
}

TEST_F(FileCloneTest, EveryMethodBringsTheDataOverIntactWithItsTimeAndMode)
{
    const QByteArray data = randomBytes(3 * 1024 * 1024 + 17);
    ASSERT_TRUE(writeFile(at(QStringLiteral("source.bin")), data));
    ASSERT_TRUE(writeFile(at(QStringLiteral("empty")), QByteArray()));
    ::chmod(QFile::encodeName(at(QStringLiteral("source.bin"))).constData(), 0640);
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1'600'000'000);
    {
        QFile f(at(QStringLiteral("source.bin")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // Whether this volume clones at all decides what the first method gives.
    const bool volumeClones = FileClone::clone(at(QStringLiteral("source.bin")), at(QStringLiteral("probe"))) == 0;
    EXPECT_EQ(QFileInfo::exists(at(QStringLiteral("probe"))), volumeClones) << "a failed clone leaves nothing";

    struct Case {
        bool clone, range;
        FileClone::Method expected;
    };
    int n = 0;
    for (const Case& c : {Case{true, true, volumeClones ? FileClone::Method::clone : FileClone::Method::copyRange},
                          Case{false, true, FileClone::Method::copyRange},
                          Case{false, false, FileClone::Method::plain}}) {
        SCOPED_TRACE(n);
        FileClone::setMethodsForTesting(c.clone, c.range);
        for (const QString& name : {QStringLiteral("source.bin"), QStringLiteral("empty")}) {
            const QString copy = at(QStringLiteral("copy-%1-").arg(n) + name);
            FileClone::Method used{};
            ASSERT_EQ(FileClone::cloneOrCopy(at(name), copy, {}, &used), 0);
            EXPECT_EQ(used, c.expected);
            EXPECT_EQ(readFile(copy), readFile(at(name)));
        }
        const QFileInfo copied(at(QStringLiteral("copy-%1-source.bin").arg(n)));
        EXPECT_EQ(copied.lastModified(), modified);
        EXPECT_EQ(copied.permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        ++n;
    }
}

TEST_F(FileCloneTest, ACopyThatMayNotGoAheadFailsForWantOfRoomAndLeavesNothing)
{
    FileClone::setMethodsForTesting(false, true);
    ASSERT_TRUE(writeFile(at(QStringLiteral("a")), "12345"));
    qint64 asked = -1;
    EXPECT_EQ(FileClone::cloneOrCopy(at(QStringLiteral("a")), at(QStringLiteral("b")),
                                     [&](qint64 size) {
                                         asked = size;
                                         return false;
                                     }),
              ENOSPC);
    EXPECT_EQ(asked, 5);
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("b"))));
    EXPECT_EQ(FileClone::cloneOrCopy(at(QStringLiteral("a")), at(QStringLiteral("a"))), EEXIST);
    EXPECT_EQ(readFile(at(QStringLiteral("a"))), "12345");
    EXPECT_EQ(FileClone::cloneOrCopy(at(QStringLiteral("missing")), at(QStringLiteral("c"))), ENOENT);
}

// A file another writer makes under the copy's name while the copy runs is
// never written over: the copy, made under a hidden name until whole, fails
// for the taken name, which the caller then tries the next of.
TEST_F(FileCloneTest, ANameTakenWhileTheCopyRunsIsNeverWrittenOver)
{
    FileClone::setMethodsForTesting(false, true);
    const QByteArray data = randomBytes(256 * 1024);
    ASSERT_TRUE(writeFile(at(QStringLiteral("source.bin")), data));
    const QString target = at(QStringLiteral("copy.bin"));
    QStringList seenWhileCopying;
    FileClone::setCopyingForTesting([&](const QString&) {
        seenWhileCopying = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QFile other(target);
        if (other.open(QIODevice::WriteOnly | QIODevice::NewOnly)) other.write("the other writer's");
    });
    const int error = FileClone::cloneOrCopy(at(QStringLiteral("source.bin")), target);
    FileClone::setCopyingForTesting({});
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(readFile(target), "the other writer's");
    // While it ran, the copy was no file of the name, and nothing of it stays.
    EXPECT_FALSE(seenWhileCopying.contains(QStringLiteral("copy.bin"))) << seenWhileCopying.join(u' ').toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("copy.bin"), QStringLiteral("source.bin")}));
    EXPECT_TRUE(std::any_of(seenWhileCopying.cbegin(), seenWhileCopying.cend(),
                            [](const QString& name) { return name.startsWith(u".copy.bin."); }))
        << seenWhileCopying.join(u' ').toStdString();
}

TEST_F(FileCloneTest, AFolderTreeIsCopiedWithItsLinksOrNotAtAll)
{
    const QString tree = at(QStringLiteral("tree"));
    QDir().mkpath(tree + QStringLiteral("/inner/deep"));
    ASSERT_TRUE(writeFile(tree + QStringLiteral("/one.txt"), "one"));
    ASSERT_TRUE(writeFile(tree + QStringLiteral("/inner/deep/two.txt"), "two"));
    ASSERT_TRUE(QFile::link(QStringLiteral("one.txt"), tree + QStringLiteral("/link")));
    ASSERT_EQ(FileClone::copyItem(tree, at(QStringLiteral("copy"))), 0);
    EXPECT_EQ(readFile(at(QStringLiteral("copy/inner/deep/two.txt"))), "two");
    EXPECT_EQ(QFileInfo(at(QStringLiteral("copy/link"))).symLinkTarget(), at(QStringLiteral("copy/one.txt")));

    // Something that cannot be copied midway: what was made is removed again.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + QStringLiteral("/inner/pipe")).constData(), 0600), 0);
    EXPECT_EQ(FileClone::copyItem(tree, at(QStringLiteral("second"))), EINVAL);
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("second"))));
    // An existing destination is never touched.
    EXPECT_EQ(FileClone::copyItem(tree, at(QStringLiteral("copy"))), EEXIST);
    EXPECT_EQ(readFile(at(QStringLiteral("copy/one.txt"))), "one");

    // While its files are copied the folder is not under its name, and a
    // folder that takes the name meanwhile is never replaced: nothing of
    // the copy stays.
    ASSERT_TRUE(QFile::remove(tree + QStringLiteral("/inner/pipe")));
    FileClone::setMethodsForTesting(false, true);
    const QString third = at(QStringLiteral("third"));
    bool seenUnderName = false;
    FileClone::setCopyingForTesting([&](const QString&) {
        seenUnderName = seenUnderName || QFileInfo(third + QStringLiteral("/one.txt")).exists() ||
                        QFileInfo(third + QStringLiteral("/inner")).exists();
        QDir().mkdir(third);
    });
    const int error = FileClone::copyItem(tree, third);
    FileClone::setCopyingForTesting({});
    EXPECT_EQ(error, EEXIST);
    EXPECT_FALSE(seenUnderName);
    EXPECT_TRUE(QDir(third).isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("copy"), QStringLiteral("third"), QStringLiteral("tree")}));
}

} // namespace
} // namespace corbelia::test
