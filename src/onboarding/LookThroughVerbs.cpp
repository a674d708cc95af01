/*
 * Lets a test driver run the look-through by message and read the outcome from a log file.
 * Listening starts only when the driver's environment variable is set, and the log's name is built
 * from its value. A message is checked and unpacked at once, but the scan is queued to the event
 * loop, where it writes a summary, the proposed tree and, for an apply, the number of files added.
 */
#include "onboarding/LookThroughVerbs.h"

#include "library/Library.h"
#include "onboarding/BringingIn.h"
#include "onboarding/MacScan.h"
#include "platform/Notifications.h"
#include "search/WorkspaceIndex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <atomic>

namespace corbelia {

namespace {

const QString driverVerbNotification = QStringLiteral("app.corbelia.test-driver-verb");

// Writes each folder's line before those of its subfolders, indented two spaces a level, so depth
// 2 starts with four spaces.
void folderLines(const QList<MacScan::Proposal::Folder>& folders, int depth, const QString& log)
{
    for (const MacScan::Proposal::Folder& folder : folders) {
        QStringList names;
        for (const QString& file : folder.files) names << QFileInfo(file).fileName();
        WorkspaceIndex::appendLine(QString(2 * depth, u' ') + folder.name + QStringLiteral("/ ") +
                                       names.join(QStringLiteral(", ")),
                                   log);
        folderLines(folder.subfolders, depth + 1, log);
    }
}

// The scan runs to its end on the calling thread, as the stop flag it is given stays false.
void run(Library& library, bool apply, const QString& folder, const QString& log)
{
    const std::atomic<bool> never{false};
    QElapsedTimer clock;
    clock.start();
    // The snapshot is taken as an argument of this call, so the logged time covers it as well as
    // the walk.
    const MacScan::Proposal proposal = MacScan::lookThrough({folder}, MacScan::snapshot(library), never);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    WorkspaceIndex::appendLine(QStringLiteral("scan ") + folder + QStringLiteral(": looked ") +
                                   QString::number(proposal.looked) + QStringLiteral(", suggested ") +
                                   QString::number(proposal.suggested) + QStringLiteral(", ") +
                                   QString::asprintf("%.0f", ms) + QStringLiteral(" ms"),
                               log);
    folderLines(proposal.folders, 1, log);
    if (!apply) return;
    // The callback may come after this function has returned, so it holds its own copy of the
    // log's path.
    BringingIn::apply(library, proposal, [log](int added) {
        WorkspaceIndex::appendLine(QStringLiteral("applied ") + QString::number(added) + QStringLiteral(" files"), log);
    });
}

} // namespace

void LookThroughVerbs::listen(Library& library)
{
    const QString driver = qEnvironmentVariable("CORBELIA_DRIVER");
    if (driver.isEmpty()) return;
    // Each window wires the first run to its library; the verbs are heard
    // once for a library, and no longer once it has gone.
    static QPointer<Library> listening;
    if (listening == &library) return;
    listening = &library;
    const QString log = driver + QStringLiteral(".index");
    Notifications::shared().observe(driverVerbNotification, &library, [&library, log](const QVariant& object) {
        const QStringList words = object.toStringList();
        if (words.size() < 3 || words.first() != u"index") return;
        const bool apply = words[1] == u"apply";
        if (!apply && words[1] != u"scan") return;
        // A folder with spaces arrives as several words and is put together again: "index",
        // "scan", "/tmp/My", "Files" gives "/tmp/My Files".
        const QString folder = words.mid(2).join(u' ');
        // As the index's other searching verbs, it goes on after the
        // verbs given with it have been taken.
        QTimer::singleShot(0, &library, [&library, apply, folder, log] { run(library, apply, folder, log); });
    });
}

} // namespace corbelia
