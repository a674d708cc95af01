// The library folder's watch under churn: file and folder operations made
// faster than the watch's batches, in every order, must leave the database
// naming exactly what is on disk once the disk goes quiet.

#include "LibraryProbe.h"
#include "EditsFixture.h"

#include "library/DiskSync.h"
#include "platform/SerialQueue.h"

#include <QDirIterator>
#include <QProcess>
#include <algorithm>
#include <random>
#include <vector>

namespace corbelia::test {
namespace {

using namespace std::chrono_literals;

class DiskSyncChurnTest : public EditsFixture {
protected:
    void TearDown() override {
        if (lib) {
            lib->work().seen().sync([] {});
            lib->work().redraws().sync([] {});
        }
        EditsFixture::TearDown();
    }

    void sh(const QString& script) {
        QProcess shell;
        shell.setWorkingDirectory(root());
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-ec"), script});
        ASSERT_TRUE(shell.waitForFinished(60000));
        ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    }

    bool idle() {
        DiskSync& sync = lib->diskSync();
        return lib->watcher() && sync.quiet() && FileArrivals::arrivingPaths().isEmpty();
    }

    // Every file and folder below the space folder, as library paths.
    QStringList onDisk() {
        QStringList paths;
        QDirIterator it(abs(QStringLiteral("My Space")),
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.push_back(relative(it.next()));
        paths.sort();
        return paths;
    }

    // The paths of the stored files and folders that are not in the Trash,
    // themselves or through a folder above them.
    QStringList inDatabase() {
        struct Row {
            QString id;
            std::optional<QString> parent, path;
            bool deleted;
        };
        const auto rows = db().query<Row>(QStringLiteral("SELECT id, parent_id, path, deleted_at IS NOT NULL "
                                                         "FROM nodes WHERE kind IN ('file', 'folder')"),
                                          {}, [](SQLite::Statement& s) {
                                              return Row{s.string(0), s.text(1), s.text(2), s.int_(3) != 0};
                                          });
        QHash<QString, const Row*> byID;
        for (const Row& row : rows)
            byID.insert(row.id, &row);
        QStringList paths;
        for (const Row& row : rows) {
            bool live = row.path.has_value();
            for (const Row* at = &row; live && at; at = at->parent ? byID.value(*at->parent) : nullptr)
                live = !at->deleted;
            if (live) paths.push_back(*row.path);
        }
        paths.sort();
        return paths;
    }

    QString relative(const QString& location) const { return location.mid(root().size() + 1); }

    // Waits until the database names what the disk holds and the watch has
    // nothing left to do; on failure, says what differs.
    ::testing::AssertionResult converges(std::chrono::milliseconds deadline = 60s) {
        const bool done = waitUntil([&] { return idle() && inDatabase() == onDisk(); }, deadline);
        if (done) return ::testing::AssertionSuccess();
        const QStringList disk = onDisk();
        const QStringList stored = inDatabase();
        QStringList missing, extra;
        for (const QString& path : disk)
            if (!stored.contains(path)) missing.push_back(path);
        for (const QString& path : stored)
            if (!disk.contains(path)) extra.push_back(path);
        return ::testing::AssertionFailure()
               << "on disk without an item: " << missing.join(u", ").toStdString()
               << "; items of files that are gone: " << extra.join(u", ").toStdString()
               << (idle() ? "" : " (the watch was still busy)");
    }
};

TEST_F(DiskSyncChurnTest, ChangesInsideAFolderRenamedRightAfterwardsAreFollowed) {
    // Each folder sees its changes and its rename in another order, all
    // within one batch of the watch.
    sh(QStringLiteral(
        "cd 'My Space' && for d in A B C D; do mkdir -p $d/sub; echo 0 > $d/f0.txt; echo 1 > $d/f1.txt; "
        "echo s > $d/sub/s0.txt; done"));
    ASSERT_TRUE(converges());

    sh(QStringLiteral(
        "cd 'My Space' && "
        // changes, then the rename
        "echo n > A/new.txt && rm A/f0.txt && mv A A2 && "
        // the rename, then changes under the new name
        "mv B B2 && echo n > B2/new.txt && rm B2/f0.txt && mv B2/f1.txt B2/g1.txt && "
        // changes one level down, then the parent moves into another folder
        "echo n > C/sub/new.txt && rm C/sub/s0.txt && mkdir C/sub/deeper && echo d > C/sub/deeper/d.txt && "
        "mv C D/C && "
        // a folder renamed twice with a file moved out between
        "mv D D1 && mv D1/f1.txt A2/from-d.txt && mv D1 D2"));
    EXPECT_TRUE(converges());
}

TEST_F(DiskSyncChurnTest, AShuffleOfFileAndFolderOperationsEndsAsTheDiskIs) {
    // A model of the tree decides each operation, so that every command of
    // the script succeeds; the script runs without pauses.
    std::mt19937 random(18);
    std::vector<QString> folders{QStringLiteral("My Space")};
    std::vector<QString> files;
    int made = 0;
    const auto pick = [&](const auto& list) {
        return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(random)];
    };
    const auto quoted = [](const QString& path) { return u'\'' + path + u'\''; };
    const auto below = [](const QString& path, const QString& folder) {
        return path == folder || path.startsWith(folder + u'/');
    };
    const auto renamed = [&](const QString& from, const QString& to) {
        for (QString& folder : folders)
            if (below(folder, from)) folder = to + folder.mid(from.size());
        for (QString& file : files)
            if (below(file, from)) file = to + file.mid(from.size());
    };
    QStringList script;
    for (int i = 0; i < 8; ++i) {
        const QString folder = QStringLiteral("My Space/d%1").arg(made++);
        script << QStringLiteral("mkdir ") + quoted(folder);
        folders.push_back(folder);
        for (int j = 0; j < 4; ++j) {
            const QString file = folder + QStringLiteral("/f%1.txt").arg(made++);
            script << QStringLiteral("echo x > ") + quoted(file);
            files.push_back(file);
        }
    }
    sh(script.join(QStringLiteral(" && ")));
    ASSERT_TRUE(converges());

    // Rounds of churn, each left to settle: most of what a round does lands
    // on folders the library knew at its start.
    for (int round = 0; round < 3; ++round) {
        script.clear();
        for (int step = 0; step < 60; ++step) {
            const int kind = std::uniform_int_distribution<int>(0, 9)(random);
            const bool hasFolders = folders.size() > 1;
            if (kind <= 2 || files.empty()) {
                const QString file = pick(folders) + QStringLiteral("/f%1.txt").arg(made++);
                script << QStringLiteral("echo x > ") + quoted(file);
                files.push_back(file);
            } else if (kind == 3) {
                const QString file = pick(files);
                script << QStringLiteral("rm ") + quoted(file);
                files.erase(std::find(files.begin(), files.end(), file));
            } else if (kind == 4) {
                const QString file = pick(files);
                const QString to = pick(folders) + QStringLiteral("/m%1.txt").arg(made++);
                script << QStringLiteral("mv ") + quoted(file) + u' ' + quoted(to);
                renamed(file, to);
            } else if (kind == 5) {
                const QString folder = pick(folders) + QStringLiteral("/d%1").arg(made++);
                script << QStringLiteral("mkdir ") + quoted(folder);
                folders.push_back(folder);
            } else if (kind <= 8 && hasFolders) {
                // A folder renamed where it is, or moved into another that is not below it.
                const QString folder = pick(std::vector<QString>(folders.begin() + 1, folders.end()));
                // Changes inside it first, reported under the name it is about to lose.
                const QString fresh = folder + QStringLiteral("/f%1.txt").arg(made++);
                script << QStringLiteral("echo x > ") + quoted(fresh);
                files.push_back(fresh);
                for (const QString& file : std::vector<QString>(files))
                    if (DiskPlan::parentPath(file) == folder && file != fresh) {
                        script << QStringLiteral("rm ") + quoted(file);
                        files.erase(std::find(files.begin(), files.end(), file));
                        break;
                    }
                std::vector<QString> places;
                for (const QString& place : folders)
                    if (!below(place, folder)) places.push_back(place);
                const QString into = kind == 6 ? DiskPlan::parentPath(folder) : pick(places);
                const QString to = into + QStringLiteral("/r%1").arg(made++);
                script << QStringLiteral("mv ") + quoted(folder) + u' ' + quoted(to);
                renamed(folder, to);
            } else if (hasFolders) {
                const QString folder = pick(std::vector<QString>(folders.begin() + 1, folders.end()));
                script << QStringLiteral("rm -r ") + quoted(folder);
                std::erase_if(folders, [&](const QString& f) { return below(f, folder); });
                std::erase_if(files, [&](const QString& f) { return below(f, folder); });
            }
        }
        sh(script.join(QStringLiteral(" && ")));
        ASSERT_TRUE(converges()) << "round " << round;
    }
}

} // namespace
} // namespace corbelia::test
