// The files that stored undo steps need (earlier versions of saved files and
// edited copies of files outside the library) move at launch into an undo
// folder of their own, which housekeeping leaves alone, within a budget; the
// steps whose files do not fit are forgotten.

#include "library/UndoJournal.h"

#include "library/ItemFiles.h"
#include "library/Library.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>

namespace corbelia {

namespace {

bool isFile(const QString& path)
{
    return QFileInfo::exists(path);
}

// Both places lie in the data folder `dataDir`; a data folder removed under
// the open library is not built again for it.
void moveFile(const QString& dataDir, const QString& from, const QString& to)
{
    if (makeFolderWithin(dataDir, QFileInfo(to).path())) QFile::rename(from, to);
}

} // namespace

void UndoJournal::bringKeptFileBack(const QString& storedPath) const
{
    if (!m_library) return;
    const QString root = m_library->root();
    const std::optional<QString> usual = Library::url(storedPath, root, QStringLiteral("kept file"));
    if (!usual || isFile(*usual)) return;
    const std::optional<QString> kept = undoFolderPath(storedPath);
    if (!kept || !isFile(root + u'/' + *kept)) return;
    moveFile(m_library->dataDir(), root + u'/' + *kept, *usual);
}

void UndoJournal::addFileSize(const QString& storedPath, const QString& root, qint64& total)
{
    struct stat status {};
    if (::stat(QFile::encodeName(keptFileURL(storedPath, root)).constData(), &status) == 0) total += status.st_size;
}

QStringList UndoJournal::filesNeeded(const Step& step) const
{
    QStringList files;
    for (const Change& change : step.changes) {
        if (const auto* edit = std::get_if<FileEdit>(&change)) {
            files.push_back(edit->version);
        } else if (const auto* version = std::get_if<FinderVersion>(&change)) {
            // A copy the item shows is its live file, not a kept one.
            const Node* node = m_library->nodePtr(version->id);
            if (!node || node->path != version->copy) files.push_back(version->copy);
        }
    }
    return files;
}

QList<qint64> UndoJournal::trimKeptFiles()
{
    const QString root = m_library->root();
    QList<qint64> order = m_undone;
    for (auto it = m_done.crbegin(); it != m_done.crend(); ++it) order.push_back(*it);

    qint64 total = 0;
    bool over = false;
    QSet<QString> referenced;
    QList<qint64> dropping;
    for (qint64 seq : std::as_const(order)) {
        const auto step = m_steps.find(seq);
        if (step == m_steps.end()) continue;
        const QStringList files = filesNeeded(step->second);
        if (files.isEmpty()) continue;
        if (!over) {
            for (const QString& file : files) addFileSize(file, root, total);
            over = total > keptFilesBudget;
        }
        if (over) {
            dropping.push_back(seq);
            continue;
        }
        for (const QString& file : files) {
            const std::optional<QString> kept = undoFolderPath(file);
            if (!kept) continue;
            referenced.insert(*kept);
            const std::optional<QString> usual = Library::url(file, root, QStringLiteral("kept file"));
            if (usual && isFile(*usual) && !isFile(root + u'/' + *kept)) moveFile(m_library->dataDir(), *usual, root + u'/' + *kept);
        }
    }
    // Older undoable steps do not stay once a newer one is dropped.
    if (!dropping.isEmpty()) {
        const qint64 smallest = *std::min_element(dropping.cbegin(), dropping.cend());
        for (qint64 seq : std::as_const(m_done))
            if (seq < smallest && !dropping.contains(seq)) dropping.push_back(seq);
    }
    for (qint64 seq : std::as_const(dropping)) {
        m_steps.erase(seq);
        m_done.removeAll(seq);
        m_undone.removeAll(seq);
    }
    const QString undoFolder = root + QStringLiteral("/.corbelia/undo");
    if (QFileInfo(undoFolder).isDir()) {
        QDirIterator entries(undoFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString entry = entries.next();
            const QFileInfo info(entry);
            if (info.isDir() && !info.isSymLink()) continue;
            if (!referenced.contains(relativePath(entry, root))) QFile::remove(entry);
        }
    }
    return dropping;
}

} // namespace corbelia
