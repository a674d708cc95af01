/*
 * Fetches cloud files ahead of need, as far as size limits and free disk room allow. Checks that
 * read the disk run in the background, and their outcome is queued back to the main thread, where
 * the waiting list and the download marks are kept. A single file goes straight to download, while
 * a batch of added files is filtered, ordered and put on a list that is worked through one file at
 * a time.
 */
#include "library/CloudFiles.h"

#include "library/DiskPlan.h"
#include "library/Library.h"
#include "library/StoredPlaces.h"
#include "platform/CloudProvider.h"
#include "platform/MainThread.h"

#include <QFile>
#include <QMetaObject>
#include <limits>
#include <sys/stat.h>
#include <vector>

namespace corbelia {

namespace {

// The text and spreadsheet extensions of the text indexer, the documents the
// program shows, and pictures.
QSet<QString> words(const QString& text)
{
    // Dropping empty parts keeps an empty word out of the set, which would otherwise match an
    // empty extension.
    const QStringList list = text.split(u' ', Qt::SkipEmptyParts);
    return QSet<QString>(list.cbegin(), list.cend());
}

const QSet<QString>& pictures()
{
    static const QSet<QString> extensions = words(QStringLiteral("jpg jpeg png heic heif gif tif tiff webp bmp"));
    return extensions;
}

const QSet<QString>& worthFetching()
{
    static const QSet<QString> extensions =
        words(QStringLiteral("txt md markdown csv tsv json yaml yml xml html htm css js jsx ts tsx py rb go rs java "
                             "kt swift c h cpp hpp cs php sh zsh sql toml ini log env tex srt vtt svg "
                             "xlsx xlsm xlsb xls ods "
                             "pdf docx doc rtf odt pptx"))
        + pictures();
    return extensions;
}

// A failed status call gives none and not 0, so a missing file is not taken for an empty one.
std::optional<qint64> sizeOf(const QString& location)
{
    struct stat status;
    if (::stat(QFile::encodeName(location).constData(), &status) != 0) return std::nullopt;
    return static_cast<qint64>(status.st_size);
}

} // namespace

// The extension must be lower case and without its dot, as the words are in the set; pictures are
// included.
bool CloudFiles::isWorthFetching(const QString& extension)
{
    return worthFetching().contains(extension);
}

bool CloudFiles::isPicture(const QString& extension)
{
    return pictures().contains(extension);
}

// The free room at the file's folder; unlimited when it cannot be read.
qint64 CloudFiles::roomAt(const QString& location) const
{
    const qint64 room = CloudProvider::current()->availableCapacity(DiskPlan::parentPath(location));
    return room > 0 ? room : std::numeric_limits<qint64>::max();
}

void CloudFiles::downloadIfRoomy(const QString& location)
{
    CORBELIA_ASSERT_MAIN();
    if (m_downloading.contains(location)) return;
    background([this, location] {
        const auto size = sizeOf(location);
        if (!size || !isDataless(location) || *size > selectedLimit) return;
        // The room left after the download must be more than the reserve: with 50 free, a file of
        // 10 and a reserve of 40, nothing is fetched.
        if (roomAt(location) - *size <= keepFree) return;
        QMetaObject::invokeMethod(this, [this, location] { download(location); }, Qt::QueuedConnection);
    });
}

void CloudFiles::fetchAdded(const QStringList& paths, const QString& root)
{
    CORBELIA_ASSERT_MAIN();
    if (paths.isEmpty()) return;
    background([this, paths, root] {
        const auto provider = CloudProvider::current();
        // Only placeholders are fetched. A pass over a large addition reads
        // each file's status once, and resolves the root and each folder on
        // the files' way once.
        struct Placeholder {
            QString location;
            qint64 size;
        };
        std::vector<Placeholder> placeholders;
        StoredPlaces places(root);
        for (const QString& path : paths) {
            // Filled in by the lookup below, which spares a second status call for the size.
            std::optional<struct stat> status;
            const std::optional<QString> location = places.url(path, QStringLiteral("cloud look-ahead"), status);
            if (!location || !status || !provider->isPlaceholder(*location)) continue;
            placeholders.push_back({*location, static_cast<qint64>(status->st_size)});
        }

        QStringList coming;
        // Files already on their way go to the front of the list, without the checks on type, size
        // and room that the others must pass.
        for (const Placeholder& file : placeholders)
            if (provider->isDownloading(file.location)) coming.append(file.location);
        if (!coming.isEmpty())
            QMetaObject::invokeMethod(this, [this, coming] { enqueue(coming, true); }, Qt::QueuedConnection);

        // What the program shows or indexes comes before pictures.
        std::vector<Placeholder> ordered, pictures;
        for (const Placeholder& file : placeholders) {
            // Lower-cased because the extension sets are matched exactly, so "JPG" would otherwise
            // be passed over.
            const QString extension = DiskPlan::pathExtension(DiskPlan::name(file.location)).toLower();
            if (!isWorthFetching(extension)) continue;
            (isPicture(extension) ? pictures : ordered).push_back(file);
        }
        ordered.insert(ordered.end(), pictures.begin(), pictures.end());

        qint64 budget = addedBudget;
        std::optional<qint64> room;
        QStringList taken;
        for (const Placeholder& file : ordered) {
            // A file too large for what is left is skipped, not the end of the pass, so smaller
            // ones after it still get a chance. With a budget of 100 and files of 60, 50 and 30,
            // all within the limit for one file, the first and the third are taken.
            if (file.size > addedLimit || file.size > budget) continue;
            // Read once, for the first candidate, and then counted down: the files taken so far
            // have not arrived yet, so a new reading would not show the room they will need.
            if (!room) room = roomAt(file.location);
            *room -= file.size;
            // Unlike the budget, a lack of room ends the pass, and the files already taken are
            // still fetched.
            if (*room <= keepFree) break;
            budget -= file.size;
            taken.append(file.location);
        }
        if (!taken.isEmpty())
            QMetaObject::invokeMethod(this, [this, taken] { enqueue(taken, false); }, Qt::QueuedConnection);
    });
}

// Kept in the given order, either ahead of everything waiting or behind it. Calling this during a
// download only lengthens the list, as fetchNext() then returns at once.
void CloudFiles::enqueue(const QStringList& locations, bool first)
{
    CORBELIA_ASSERT_MAIN();
    m_toFetch = first ? locations + m_toFetch : m_toFetch + locations;
    fetchNext();
}

void CloudFiles::fetchNext()
{
    CORBELIA_ASSERT_MAIN();
    if (m_fetchingOne) return;
    if (!online()) {
        m_toFetch.clear(); // dropped files are fetched when asked for again
        return;
    }
    if (m_toFetch.isEmpty()) return;
    const QString next = m_toFetch.takeFirst();
    // Set before download() is called, so that the callback, however soon it comes, is what clears
    // it.
    m_fetchingOne = true;
    // The outcome is ignored: a failed download does not hold up the files behind it.
    download(next, [this](bool) {
        m_fetchingOne = false;
        fetchNext();
    });
}

} // namespace corbelia
