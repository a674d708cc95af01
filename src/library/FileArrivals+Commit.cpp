// Finishing an addition of files on the main thread: the new cards laid out
// by size, the target folder checked, order keys given, the rows written (or
// handed to the arrivals queue) and the addition ended.

#include "library/FileArrivals.h"

#include "library/FolderFailure.h"
#include "library/Library.h"
#include "library/OrderKeys.h"

#include "platform/Log.h"
#include "library/CardGeometry.h"
#include "library/ImportProgress.h"
#include "library/SQLite.h"
#include "platform/MainThread.h"

#include <QLocale>
#include <QSizeF>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

// Lays the new top-level cards out in rows of four, checks that the target folder can take them,
// gives them order keys, and stores the batch. finishImport passes the arranged copy to
// commitArrivals, which writes a small batch at once and hands a larger one to commitInBackground.
// Either way the outcome returns through a callback: the top ids on success, an empty list when
// nothing was added. That callback reports the missed items and then runs endImport. The work here
// belongs on the main thread, since it reads and changes the library's model.
QSizeF cardSize(const Node& node)
{
    switch (node.kind) {
    case NodeKind::folder:
        return {224, 176};
    case NodeKind::page:
        return {176, 224};
    case NodeKind::link:
        return {240, 150};
    case NodeKind::file:
        break;
    }
    if (!node.mime || !node.mime->startsWith(QStringLiteral("image/"))) return {176, 224};
    // The cast keeps the proportion fractional: 3 by 2 pixels gives 1.5, where integer division
    // would give 1. A missing or zero height never reaches the division.
    if (node.width && node.height && *node.width >= 1 && *node.height >= 1)
        return CardGeometry::size(static_cast<double>(*node.width) / *node.height);
    // An image without stored dimensions takes its measured size, or 176 by 224, and is then
    // widened to at least the width of a 1.5 card. The height stays as it was.
    QSizeF size = CardGeometry::measuredSizes().value(node.id, QSizeF(176, 224));
    size.setWidth(std::max(size.width(), CardGeometry::size(1.5).width()));
    return size;
}

// Says which items did not come in, unless the commit already said why
// none did: for want of room, or, in a folder that cannot be written, which
// folder.
void reportMissed(Library& library, const QStringList& ids, const FileArrivals::Arrivals& arrivals,
                  const QString& folder)
{
    // With no nodes in the batch, commitArrivals returns an empty list without a message, so that
    // case must still be reported here.
    const bool alreadyReported = ids.isEmpty() && !arrivals.nodes.empty();
    if (arrivals.missed.isEmpty() || alreadyReported) return;
    const QString what = arrivals.missed.size() == 1
                             ? u'“' + arrivals.missed.front() + u'”'
                             : QLocale().toString(arrivals.missed.size()) + QStringLiteral(" of these items");
    library.reportFailure(arrivals.full ? QStringLiteral("Couldn’t add ") + what +
                                              QStringLiteral(": there isn’t enough space on the disk. Free up some "
                                                             "space, then try again.")
                                        : failureIn(folder, QStringLiteral("Couldn’t add ") + what +
                                                                QStringLiteral(". Try again.")));
}

} // namespace

void FileArrivals::finishImport(const Arrivals& arrivals, const std::optional<QString>& parent, bool undoable,
                           const QStringList& busy, const std::shared_ptr<ImportProgress>& progress,
                           const IDsCompletion& completion)
{
    CORBELIA_ASSERT_MAIN();
    const Arrivals arranged = arrangeTops(arrivals);
    // Looked up before the commit and captured by value, because a large batch calls back later,
    // after this method has returned.
    const QString folder = m_library.itemPlaces().folderURL(parent);
    commitArrivals(arranged, parent, QStringLiteral("Add Files"), undoable, false,
                   [this, busy, progress, arranged, completion, folder](const QStringList& ids) {
                       reportMissed(m_library, ids, arranged, folder);
                       endImport(ids, busy, progress, arranged, completion);
                   });
}

// Places the tops in a grid that starts from the first one's position. Ids in tops without a node
// are skipped, and with fewer than two left the arrivals return unchanged. Nodes inside an added
// folder keep their coordinates.
FileArrivals::Arrivals FileArrivals::arrangeTops(const Arrivals& arrivals) const
{
    QHash<QString, size_t> index;
    for (size_t i = 0; i < arrivals.nodes.size(); ++i) index.insert(arrivals.nodes[i].id, i);
    std::vector<size_t> kept;
    for (const QString& id : arrivals.tops) {
        const auto found = index.constFind(id);
        if (found != index.constEnd()) kept.push_back(*found);
    }
    if (kept.size() < 2) return arrivals;

    Arrivals arranged = arrivals;
    std::vector<QSizeF> sizes;
    double widest = 0;
    for (size_t i : kept) {
        sizes.push_back(cardSize(arranged.nodes[i]));
        widest = std::max(widest, sizes.back().width());
    }
    // One column width serves the whole grid: a widest card of 176 gives 216, raised to 256, while
    // 240 gives 280.
    const double column = std::max(widest + 40, 256.0);
    const double anchorX = arranged.nodes[kept.front()].x;
    const double anchorY = arranged.nodes[kept.front()].y;
    double rowY = anchorY;
    double previousHeight = 0;
    for (size_t start = 0; start < kept.size(); start += 4) {
        const size_t end = std::min(start + 4, kept.size());
        double height = 0;
        for (size_t k = start; k < end; ++k) height = std::max(height, sizes[k].height());
        // Rows are spaced between their middles, half of each height plus a gap of 40. A row 224
        // tall followed by one 176 tall moves down 112 + 40 + 88 = 240.
        if (start > 0) rowY += previousHeight / 2 + 40 + height / 2;
        for (size_t k = start; k < end; ++k) {
            Node& node = arranged.nodes[kept[k]];
            node.x = std::round(anchorX + static_cast<double>(k - start) * column);
            node.y = std::round(rowY);
        }
        previousHeight = height;
    }
    return arranged;
}

// The callback may run before this returns or later, depending on the batch's size. Without an
// undoName there is no undo step, and a failure neither removes the copies nor shows a message.
void FileArrivals::commitArrivals(const Arrivals& arrivals, const std::optional<QString>& into,
                             const std::optional<QString>& undoName, bool undoable, bool allowTrashedParent,
                             const IDsCompletion& then)
{
    CORBELIA_ASSERT_MAIN();
    QStringList marks;
    for (const QString& url : arrivals.placed) marks.push_back(relativePath(url, m_library.root()));

    // Even with nothing to write, the marks of placed files are released first.
    if (!m_library.db() || arrivals.nodes.empty()) {
        forgetArriving(marks);
        then({});
        return;
    }
    if (into) {
        std::optional<QString> refusal;
        if (!m_library.nodePtr(*into))
            refusal =
                QStringLiteral("These files weren’t added: their folder no longer exists. Add them to another folder.");
        else if (m_library.isTrashed(*into) && !allowTrashedParent)
            refusal = QStringLiteral("These files weren’t added: their folder is in the Trash. Put it back, or add "
                                     "them to another folder.");
        if (refusal) {
            forgetArriving(marks);
            takeBackCopies(arrivals, undoName, *refusal);
            then({});
            return;
        }
    }

    Arrivals batch = arrivals;
    const QSet<QString> tops(batch.tops.cbegin(), batch.tops.cend());
    // The key is asked for once and then advanced locally, so tops are ordered as they stand in
    // nodes, not as in tops. Nested nodes keep the position they came with.
    QString key = m_library.nextOrderKey(into);
    for (Node& node : batch.nodes) {
        if (!tops.contains(node.id)) continue;
        node.position = key;
        key = orderKeyAfter(key);
    }

    // A batch of exactly foregroundLimit nodes is still written here. It goes in as one
    // transaction, so a failure leaves no rows behind and the copies can be taken back.
    if (static_cast<int>(batch.nodes.size()) <= foregroundLimit) {
        try {
            m_library.db()->transaction([&] { writeArrivalRows(batch.nodes, batch.seen, *m_library.db()); });
        } catch (const SQLite::Failure& failure) {
            log(QStringLiteral("import: ") + failure.description());
            forgetArriving(marks);
            takeBackCopies(batch, undoName, QStringLiteral("Couldn’t add these files. Try again."));
            then({});
            return;
        }
        forgetArriving(marks);
        // The model changes only after the transaction has succeeded, so it doesn't show rows the
        // database refused.
        then(applyArrivals(batch.nodes, batch, undoName, undoable));
        return;
    }
    // The records travel on their own; nothing of the big batch's work reads the batch's copy of them.
    std::vector<Node> nodes = std::move(batch.nodes);
    // A moved-from vector has no guaranteed contents, so clearing it makes sure the batch carries
    // none. Its tops, seen and placed are still needed afterwards.
    batch.nodes.clear();
    commitInBackground(
        nodes, batch, m_library.databasePath(), [marks] { forgetArriving(marks); }, undoName, then,
        undoable);
}

// Stores one batch of a chain. The callback ignores the ids, so commitAll goes on to the next
// batch even after a failure, and completion runs once none are left.
void FileArrivals::commitArrivals(const Arrivals& arrivals, const std::optional<QString>& into, bool allowTrashedParent,
                             std::vector<Batch> further, bool flag, std::function<void()> completion)
{
    commitArrivals(arrivals, into, std::nullopt, true, allowTrashedParent,
                   [this, further = std::move(further), flag, completion = std::move(completion)](const QStringList&) {
                       commitAll(further, flag, completion);
                   });
}

// Runs after success and failure alike, so the busy paths are released even when ids is empty.
void FileArrivals::endImport(const QStringList& ids, const QStringList& busy,
                        const std::shared_ptr<ImportProgress>& progress, const Arrivals& /* told of by reportMissed */,
                        const IDsCompletion& completion)
{
    CORBELIA_ASSERT_MAIN();
    for (const QString& path : busy) m_importing.remove(path);
    m_library.linkSync().saveLinkBookmarks(ids);
    if (progress) {
        progress->finish();
        // Cleared only while the library still shows this import's progress, so that another
        // import's is left in place.
        if (m_library.importProgress() == progress) m_library.setImportProgress(nullptr);
    }
    if (completion) completion(ids);
}

} // namespace corbelia
