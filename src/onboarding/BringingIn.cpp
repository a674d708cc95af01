/*
 * Carries out a scan's proposal: it makes or reuses folders in the library, puts the files into
 * them and reports how many were added. apply() picks the places for new top-level folders and
 * queues one step per folder; place() does a folder's work and queues its subfolders and then its
 * files in the same way. inTurn() runs each queue through callbacks, so the counts add up from the
 * innermost folder to the caller's `done`. The steps hold the library by plain pointer, so it has
 * to live until `done` has run.
 */
#include "onboarding/BringingIn.h"

#include "library/CardGeometry.h"
#include "library/Library.h"

#include <QFileInfo>
#include <QPointer>
#include <cmath>
#include <memory>

namespace corbelia {

namespace {

using Folder = MacScan::Proposal::Folder;
using Done = std::function<void(int)>;
using Step = std::function<void(Done)>;

// Steps between card centres: next to a folder card of 224 by 176 they leave 32 free across and 88
// down.
constexpr double across = 256;
constexpr double down = 264;
const QSizeF folderCard(224, 176);

// Whether the run that a step belongs to was told to stop: each run holds
// its own, so one run's stop never reaches another running beside it.
using Stopped = std::shared_ptr<const std::function<bool()>>;

// An empty function means the run can't be stopped; calling it unchecked would throw.
bool stopNow(const Stopped& stopped)
{
    return *stopped && (*stopped)();
}

// Runs `steps` one after another, each once the one before has finished,
// and hands `done` the sum of what they counted; a stopped run starts no
// further step.
void inTurn(std::shared_ptr<QList<Step>> steps, int index, int total, const Stopped& stopped, Done done)
{
    // A stop is noticed only between steps, and `done` still gets what was counted so far. Steps
    // that count 3, 0 and 5 end in done(8). Each step must call its callback, or the chain ends
    // there without `done`.
    if (index >= steps->size() || stopNow(stopped)) {
        done(total);
        return;
    }
    (*steps)[index]([steps, index, total, stopped, done](int added) {
        // The callback keeps its own share of the list, so the steps live on after the function
        // that queued them has returned.
        inTurn(steps, index + 1, total + added, stopped, done);
    });
}

// False for no id, an unknown id, a node of another kind and a folder in the trash; place() then
// makes a new folder.
bool isLiveFolder(const Library& library, const std::optional<QString>& id)
{
    if (!id) return false;
    const std::optional<Node> node = library.node(*id);
    return node && node->kind == NodeKind::folder && !library.isTrashed(*id);
}

void addInto(Library& library, const QStringList& files, const QString& folder, QPointF at, Done done)
{
    if (files.isEmpty()) {
        done(0);
        return;
    }
    library.addFiles(files, folder, false, [done](const QStringList& ids) { done(static_cast<int>(ids.size())); }, at);
}

// For a folder that already exists, `parent` and `at` are not used: it stays where it is. Files
// gone from disk since the scan are dropped, and if neither files nor subfolders are left, no
// folder is made.
void place(Library& library, const Folder& folder, const std::optional<QString>& parent, QPointF at,
           const Stopped& stopped, Done done)
{
    QStringList existing;
    for (const QString& file : folder.files)
        if (QFileInfo::exists(file)) existing.append(file);
    if (existing.isEmpty() && folder.subfolders.isEmpty()) {
        done(0);
        return;
    }
    Library* lib = &library;
    auto steps = std::make_shared<QList<Step>>();
    QString target;
    QPointF filesAt;
    if (isLiveFolder(library, folder.into)) {
        target = *folder.into;
        const QPointF start = BringingIn::nextRowPoint(library, target);
        int k = 0;
        for (const Folder& sub : folder.subfolders) {
            // Only subfolders still to be made use up a slot, so reused ones leave no gaps in the
            // grid.
            const QPointF point = isLiveFolder(library, sub.into) ? QPointF() : BringingIn::gridSlot(k++, start);
            steps->append(
                [lib, sub, target, point, stopped](Done next) { place(*lib, sub, target, point, stopped, next); });
        }
        // Rounds up to a full row, so the files start in the first column below the new folders: k
        // = 5 gives slot 8, k = 0 gives slot 0.
        filesAt = BringingIn::gridSlot((k + 3) / 4 * 4, start);
    } else {
        const std::optional<Node> made =
            library.newNode(NodeKind::folder, folder.name, parent, at, std::nullopt, false);
        if (!made) {
            done(0);
            return;
        }
        target = made->id;
        for (int j = 0; j < folder.subfolders.size(); ++j) {
            const QPointF point((j % 4) * across, (j / 4) * down);
            const Folder sub = folder.subfolders[j];
            steps->append(
                [lib, sub, target, point, stopped](Done next) { place(*lib, sub, target, point, stopped, next); });
        }
        // Five subfolders fill two rows, so the files start at y = 528. Dividing by 4.0 keeps the
        // fraction that ceil() needs.
        filesAt = QPointF(0, std::ceil(folder.subfolders.size() / 4.0) * down);
    }
    // Queued last, so a run stopped among the subfolders leaves this folder without its own files.
    steps->append([lib, existing, target, filesAt](Done next) { addInto(*lib, existing, target, filesAt, next); });
    inTurn(steps, 0, 0, stopped, std::move(done));
}

} // namespace

// Counts on from the lowest card, the rightmost one if several are level: first the rest of its
// row, then rows of four below. With left = 0 and the last card at (256, 264), k is 2, so slots 0
// and 1 are (512, 264) and (768, 264), and slot 2 is (0, 528). A last card beyond the fourth
// column gives k = 0.
QPointF BringingIn::slot(int s, const QList<Card>& top)
{
    if (top.isEmpty()) return QPointF((s % 4) * across, (s / 4) * down);
    double left = top.front().centre.x();
    const Card* last = &top.front();
    for (const Card& card : top) {
        left = std::min(left, card.centre.x());
        if (card.centre.y() > last->centre.y() ||
            (card.centre.y() == last->centre.y() && card.centre.x() > last->centre.x()))
            last = &card;
    }
    const int k = std::max(0, static_cast<int>(std::floor((left + 3 * across - last->centre.x()) / across)));
    if (s < k) return QPointF(last->centre.x() + (s + 1) * across, last->centre.y());
    const int j = s - k;
    return QPointF(left + (j % 4) * across, last->centre.y() + (j / 4 + 1) * down);
}

// Tries slots until a folder card there keeps 12 px from every card in `top`. It comes to an end
// because the slots run on downwards past any card.
int BringingIn::freeSlot(int from, const QList<Card>& top)
{
    for (int s = from;; ++s) {
        const QPointF c = slot(s, top);
        const QRectF card(c.x() - folderCard.width() / 2, c.y() - folderCard.height() / 2, folderCard.width(),
                          folderCard.height());
        bool clear = true;
        for (const Card& other : top) {
            const QRectF obstacle(other.centre.x() - other.size.width() / 2 - 12,
                                  other.centre.y() - other.size.height() / 2 - 12, other.size.width() + 24,
                                  other.size.height() + 24);
            if (card.intersects(obstacle)) {
                clear = false;
                break;
            }
        }
        if (clear) return s;
    }
}

QPointF BringingIn::gridSlot(int k, QPointF start)
{
    return start + QPointF((k % 4) * across, (k / 4) * down);
}

// The left edge and the lowest row may come from different children: (100, 50) and (300, 400) give
// (100, 664). With no child outside the trash it is the origin.
QPointF BringingIn::nextRowPoint(const Library& library, const QString& folder)
{
    const QList<Node> children = library.children(folder);
    std::optional<double> left;
    std::optional<double> lowest;
    for (const Node& child : children) {
        if (child.deletedAt) continue;
        left = std::min(left.value_or(child.x), child.x);
        lowest = std::max(lowest.value_or(child.y), child.y);
    }
    if (!left) return QPointF();
    return QPointF(*left, *lowest + down);
}

void BringingIn::apply(Library& library, const MacScan::Proposal& proposal, std::function<void(int)> done,
                       std::function<bool()> stopped)
{
    if (!library.db() || proposal.folders.isEmpty()) {
        done(0);
        return;
    }
    QList<Card> top;
    for (const Node& node : library.children(std::nullopt))
        top.append(Card{QPointF(node.x, node.y), CardGeometry::boundingSize(node)});
    Library* lib = &library;
    const Stopped stop = std::make_shared<const std::function<bool()>>(std::move(stopped));
    auto steps = std::make_shared<QList<Step>>();
    int next = 0;
    for (const Folder& folder : proposal.folders) {
        if (isLiveFolder(library, folder.into)) {
            steps->append(
                [lib, folder, stop](Done then) { place(*lib, folder, std::nullopt, QPointF(), stop, then); });
            continue;
        }
        // `top` isn't extended by the folders planned here, so starting after the last slot is
        // what keeps two new folders apart.
        const int s = freeSlot(next, top);
        next = s + 1;
        const QPointF at = slot(s, top);
        steps->append([lib, folder, at, stop](Done then) { place(*lib, folder, std::nullopt, at, stop, then); });
    }
    inTurn(steps, 0, 0, stop, std::move(done));
}

} // namespace corbelia
