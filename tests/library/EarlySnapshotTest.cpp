#include "LibraryFixture.h"

#include "library/EarlySnapshot.h"
#include "library/Upkeep.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

using namespace corbelia;
using corbelia::test::LibraryFixture;

namespace {

// The threads of this process: a read ahead has ended once its thread is
// gone, before anyone takes it.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

bool threadsBackTo(int count)
{
    for (int look = 0; look < 1000 && threadCount() > count; ++look) QThread::msleep(5);
    return threadCount() <= count;
}

class EarlySnapshotTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        for (int i = 0; i < 40; ++i)
            insertNode(QStringLiteral("n%1").arg(i), std::nullopt, NodeKind::file, QStringLiteral("Item %1").arg(i),
                       QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0')));
        database = root + QStringLiteral("/.corbelia/library.sqlite");
    }
    QString database;
};

// The library's next open takes what was read ahead only while the database
// is as it was read: what another connection wrote after the read had ended
// (the tool server's row), and what the open itself writes (the first space
// of a library the tool server made), are in what the open loads.
TEST_F(EarlySnapshotTest, TheOpenLoadsWhatIsStoredWhateverWasReadAhead)
{
    library.reset();
    const struct {
        const char* name;
        const char* before; // written before the read ahead
        bool rowAfter;      // a row written by another connection after it
        bool replaced;      // ... into a copy put in the database's place
    } cases[] = {
        {"nothing written", nullptr, false, false},
        {"a row of another connection", nullptr, true, false},
        {"a copy with a new row put in the file's place", nullptr, true, true},
        {"the first space, which the open writes", "DELETE FROM nodes; DELETE FROM spaces", false, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("late%1").arg(round++);
        if (c.before) SQLite(database).exec(QString::fromLatin1(c.before));
        Library again(root);
        const int before = threadCount();
        again.readAhead();
        ASSERT_TRUE(threadsBackTo(before));
        const QString copy = database + QStringLiteral(".copy");
        if (c.replaced) {
            SQLite db(database);
            db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            db.run(QStringLiteral("VACUUM INTO ?"), {copy});
        }
        if (c.rowAfter)
            SQLite(c.replaced ? copy : database)
                .run(QStringLiteral("INSERT INTO nodes (id, space_id, kind, title, position, created_at, "
                                    "updated_at) SELECT ?, id, 'file', 'Late', 'zz', 0, 0 FROM spaces"),
                     {id});
        if (c.replaced) {
            QFile::remove(copy + QStringLiteral("-wal"));
            QFile::remove(copy + QStringLiteral("-shm"));
            ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(database).constData()), 0);
        }
        again.open();
        ASSERT_TRUE(again.db()) << again.loadError().value_or(QString()).toStdString();
        ASSERT_TRUE(again.space());
        EXPECT_EQ(again.node(id).has_value(), c.rowAfter);
        EXPECT_EQ(again.node(QStringLiteral("n39")).has_value(), !c.before);
        Upkeep::waitForUpkeep();
    }
}

// Where there is no database to read, or the file is none, nothing is read
// and the file is left as it was; a read of another file is not taken.
TEST_F(EarlySnapshotTest, NoDatabaseGivesNothingAndIsLeftAlone)
{
    const QString missing = dir.path() + QStringLiteral("/missing.sqlite");
    const QString empty = dir.path() + QStringLiteral("/empty.sqlite");
    const QString shortFile = dir.path() + QStringLiteral("/short.sqlite");
    const QString garbage = dir.path() + QStringLiteral("/garbage.sqlite");
    test::writeFile(empty, QByteArray());
    test::writeFile(shortFile, QByteArray("SQLite format 3", 16));
    test::writeFile(garbage, QByteArray("not a database at all ").repeated(200));
    const struct {
        const char* name;
        QString read, taken;
    } cases[] = {
        {"missing", missing, missing},
        {"empty", empty, empty},
        {"shorter than a header", shortFile, shortFile},
        {"not a database", garbage, garbage},
        {"another file taken", database, garbage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(c.read);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        const bool existed = QFileInfo::exists(c.read);
        EarlySnapshot early(c.read, nullptr);
        EXPECT_FALSE(early.take(c.taken));
        EXPECT_EQ(QFileInfo::exists(c.read), existed);
        if (existed && c.read != database) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), bytes);
        }
    }
    // Taken once: a second take gives nothing.
    EarlySnapshot early(database, nullptr);
    const std::optional<LibrarySnapshot> first = early.take(database);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nodes.size(), 40);
    EXPECT_FALSE(early.take(database));
}

} // namespace
