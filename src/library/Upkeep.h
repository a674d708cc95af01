#pragma once

#include "library/Block.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace corbelia {

class Library;
struct Node;
class SQLite;

// Bringing a library of an earlier version up to date and cleaning up what
// it left behind: numbered schema upgrades, repairs at every open (on a
// connection of its own, off the main thread) and one-shot thumbnail repairs.
// One belongs to each library; main thread only, except the static
// functions, which any thread may call. Nothing here reaches the user.
class Upkeep {
public:
    // A page's excerpt read by the background pass, kept for its card when
    // the page has not changed since.
    struct RecentExcerpt {
        QString id;
        double updatedAt = 0;
        QList<ExcerptLine> lines;
    };

    explicit Upkeep(Library& library);
    Upkeep(const Upkeep&) = delete;
    Upkeep& operator=(const Upkeep&) = delete;

    // Drops the records of office lock files ("~$" names) brought in
    // earlier: `found`, the ones the load met (see isLockFile).
    void removeLockFiles(const QStringList& found);
    // A file outside the Trash whose stored name (the path, else the title)
    // is an office lock file's. Any thread.
    static bool isLockFile(const Node& node);
    // The thumbnail repairs, then the background pass.
    void startUpkeep();
    // Once per library: office thumbnails of an older size or empty go, to
    // be made again.
    void checkOfficeThumbnails();
    // The background pass on a connection of its own; returns the excerpts to keep.
    static std::vector<RecentExcerpt> runUpkeep(const QString& databasePath);
    // Blocks until the background upkeep passes started so far have ended.
    static void waitForUpkeep();
    static void upgradeToVersion2(SQLite& db);
    static bool thumbnailLooksBlank(const QString& thumbnail);

private:
    void keepRecentExcerpts(const std::vector<RecentExcerpt>& excerpts);
    void checkPDFThumbnails();
    void checkPptxThumbnails();

    Library& m_library;
};

} // namespace corbelia
