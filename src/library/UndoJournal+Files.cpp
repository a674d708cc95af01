// The two kinds of change that name files the library keeps: a saved edit's
// earlier version and the edited copy of a file outside the library.

#include "library/UndoJournal.h"

#include "platform/PlatformWords.h"
#include "library/Library.h"
#include "library/StoredPlace.h"

#include <QFileInfo>
#include <cmath>
#include <sys/stat.h>

namespace corbelia {

namespace {

// The file's modification time (a symbolic link followed), 0 when unreadable.
double modificationTime(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return 0;
    return static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
}

bool fileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

} // namespace

std::optional<QString> UndoJournal::undoFolderPath(const QString& storedPath)
{
    if (!storedPath.startsWith(QStringLiteral(".corbelia/versions/")) &&
        !storedPath.startsWith(QStringLiteral(".corbelia/edits/")))
        return std::nullopt;
    // Kept files are moved to and from this place: a stored path that
    // climbs out of the data folder names none.
    if (!StoredPlace::isPlainRelative(storedPath)) return std::nullopt;
    return QStringLiteral(".corbelia/undo/") + storedPath.mid(10);
}

QString UndoJournal::keptFileURL(const QString& storedPath, const QString& root)
{
    // A kept file is put back into an item: a stored path that leads out of
    // the library names none, and the step says its version is no longer kept.
    const std::optional<QString> checked = StoredPlace::inside(root, storedPath, QStringLiteral("undo"));
    if (!checked) return QString();
    const QString usual = *checked;
    if (fileExists(usual)) return usual;
    if (const std::optional<QString> kept = undoFolderPath(storedPath)) {
        const QString inUndo = root + u'/' + *kept;
        if (fileExists(inUndo)) return inUndo;
    }
    return usual;
}

std::optional<UndoJournal::Look> UndoJournal::lookAtFile(const Change& change, bool undo) const
{
    if (const auto* edit = std::get_if<FileEdit>(&change)) {
        const Node* node = m_library->nodePtr(edit->id);
        const std::optional<QString> file = node ? m_library->url(*node) : std::nullopt;
        if (!file) return Look::gone();
        const QString q = quotedTitle(edit->id);
        if (node->isLinked())
            return Look::changed(q + platformWords(QStringLiteral(" shows Finder’s version now.")));
        if (!fileExists(keptFileURL(edit->version, m_library->root())))
            return Look::changed(QStringLiteral("That version of ") + q + QStringLiteral(" is no longer kept."));
        if (edit->stamp && std::fabs(modificationTime(*file) - *edit->stamp) > 0.0005)
            return Look::changed(q + QStringLiteral(" was changed in another app since."));
        return Look::fine(change);
    }
    if (const auto* version = std::get_if<FinderVersion>(&change)) {
        const Node* node = m_library->nodePtr(version->id);
        if (!node) return Look::gone();
        const QString q = quotedTitle(version->id);
        if (!node->path || *node->path != (undo ? version->original : version->copy))
            return Look::changed(q + QStringLiteral(" changed since."));
        if (undo && !fileExists(keptFileURL(version->copy, m_library->root())))
            return Look::changed(QStringLiteral("Corbelia’s copy of ") + q + QStringLiteral(" is no longer kept."));
        return Look::fine(change);
    }
    return std::nullopt;
}

std::optional<UndoJournal::Change> UndoJournal::applyToFile(const Change& change, bool undo, qint64 seq)
{
    Library& library = *m_library;
    if (const auto* edit = std::get_if<FileEdit>(&change)) {
        std::optional<QString> replaced;
        try {
            replaced = library.fileEdits().putVersionBack(edit->id, keptFileURL(edit->version, library.root()),
                                              [this, seq] { forgetOrMarkLost(seq); });
        } catch (const Library::SaveError& error) {
            library.reportFailure(error.errorDescription().value_or(QString()));
            m_lost.insert(seq);
            return change;
        }
        if (!replaced) return change;
        // The step now names the content just replaced, so the other way swaps it back.
        const Node* node = library.nodePtr(edit->id);
        const std::optional<QString> file = node ? library.url(*node) : std::nullopt;
        std::optional<double> stamp;
        if (file && !library.fileEdits().pendingFileTask(edit->id)) stamp = modificationTime(*file);
        return FileEdit{edit->id, relativePath(*replaced, library.root()), stamp};
    }
    if (const auto* version = std::get_if<FinderVersion>(&change)) {
        if (undo) {
            bringKeptFileBack(version->copy);
            library.fileEdits().backToEditedCopy(version->id, version->copy, version->original, version->bookmark, version->title);
        } else {
            library.restoreFinderVersion(version->id);
        }
        return change;
    }
    return std::nullopt;
}

} // namespace corbelia
