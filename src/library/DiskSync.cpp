/*
 * Sets up the timers of the sync and holds the small rules its passes share: path containment,
 * titles after a rename, grid places and the test for changed content. The free functions keep no
 * state, so a pass can call them off the main thread. The redraw counters are made on first
 * request and belong to the sync object.
 */
#include "library/DiskSync.h"
#include "library/PictureStore.h"

#include "library/FolderWatcher.h"
#include "library/Library.h"
#include "library/RedrawCount.h"

#include <cmath>

namespace corbelia {

DiskSync::DiskSync(Library& library)
    : m_library(library)
{
    for (QTimer* timer : {&m_soon, &m_settleWork, &m_redrawWork, &m_deletedInFinderWork}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
}

DiskSync::~DiskSync() = default;

// The old connection is cut first; otherwise one timeout would run the earlier work as well as the
// new.
void DiskSync::arm(QTimer& timer, int milliseconds, std::function<void()> work)
{
    timer.stop();
    QObject::disconnect(&timer, &QTimer::timeout, nullptr, nullptr);
    connect(&timer, &QTimer::timeout, this, std::move(work));
    timer.start(milliseconds);
}

RedrawCount& DiskSync::redrawCount(const QString& key)
{
    // A reference into the hash: a missing key gets a null entry, which the next line fills.
    RedrawCount*& count = m_redrawCounts[key];
    if (!count) count = new RedrawCount(this);
    return *count;
}

RedrawCount* DiskSync::existingRedrawCount(const QString& key) const
{
    // Looks up without inserting, so a key nobody has asked for stays without a counter.
    return m_redrawCounts.value(key);
}

QString filesChangedOnDiskNotification()
{
    return QStringLiteral("app.corbelia.files-changed-on-disk");
}

namespace {

template <typename Folders>
bool insideAny(const QString& key, const Folders& folders)
{
    for (const QString& folder : folders) {
        if (key == folder) return true;
        // The slash keeps "a/bc" from counting as inside "a/b".
        if (key.size() > folder.size() && key.startsWith(folder) && key[folder.size()] == u'/') return true;
    }
    return false;
}

} // namespace

bool isInside(const QString& key, const QSet<QString>& folders)
{
    return insideAny(key, folders);
}

bool isInside(const QString& key, const QStringList& folders)
{
    return insideAny(key, folders);
}

// A move that keeps the name keeps the title. From "photo.jpg" to "trip.png", the title "photo"
// becomes "trip"; another title becomes "trip.png".
QString titleAfterRename(const QString& title, const QString& from, const QString& to)
{
    const QString oldName = DiskPlan::name(from);
    const QString newName = DiskPlan::name(to);
    if (oldName == newName) return title;
    const QString oldExtension = DiskPlan::pathExtension(oldName);
    if (oldExtension.isEmpty()) return newName;
    const auto withoutExtension = [](const QString& name) {
        const QString extension = DiskPlan::pathExtension(name);
        return extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
    };
    if (title == withoutExtension(oldName)) return withoutExtension(newName);
    return newName;
}

QPointF gridSpot(int index, QPointF origin)
{
    // Index 5 is column 1, row 1: 256 right of the origin and 264 below it.
    return QPointF(origin.x() + (index % 4) * 256.0, origin.y() + (index / 4) * 264.0);
}

bool fileContentChanged(const std::optional<Node>& node, std::optional<double> knownTime,
                        const DiskPlan::Entry& entry)
{
    // Without a known time there is nothing to compare, so the file counts as unchanged even if
    // its size differs.
    if (!node || node->kind != NodeKind::file || !knownTime) return false;
    if (node->byteSize && *node->byteSize != entry.size) return true;
    // Times up to one second apart count as equal.
    return std::abs(entry.modified.seconds - *knownTime) > 1.0;
}

QHash<QString, QSizeF> pictureShapes(const QList<DiskPlan::Action>& actions, const QHash<QString, Node>& nodes,
                                     const std::function<QString(const DiskPlan::Entry&)>& url)
{
    QHash<QString, QSizeF> shapes;
    for (const DiskPlan::Action& action : actions) {
        if (action.kind != DiskPlan::Action::Kind::changed) continue;
        const auto node = nodes.constFind(action.id);
        if (node == nodes.constEnd() || !node->isImage()) continue;
        // A picture whose size cannot be read is left out of the result.
        if (const std::optional<QSizeF> size = PictureStore::pixelSizeOf(url(action.entry)))
            shapes.insert(action.id, *size);
    }
    return shapes;
}

QSet<QString> Library::refreshChangedFiles(const QList<DiskSync::ChangedEntry>& files,
                                           const std::optional<QHash<QString, QSizeF>>& shapes)
{
    return m_diskSync->refreshChangedFiles(files, shapes);
}

} // namespace corbelia
