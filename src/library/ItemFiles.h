#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

namespace corbelia {

// A failed file operation of an item edit; the code says which.
class FileError : public std::exception {
public:
    enum class Code { fileWriteNoPermission, fileNoSuchFile, fileWriteFileExists, io };
    FileError(Code code, QString description);
    Code code() const { return m_code; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Code m_code;
    QString m_description;
    QByteArray m_what;
};

// The helpers of the items' files on disk; any thread. Paths here are
// absolute file paths.

// A path below `root` as the database stores it (relative to the root), any
// other path as it is.
QString relativePath(const QString& url, const QString& root);
// folder + "/" + name when name is one plain path component, else none:
// every place built from an id goes through it before it is made or removed.
std::optional<QString> placeInside(const QString& folder, const QString& name);
// Makes `folder` and the folders above it that are missing, but a folder
// inside the data folder `dataDir` only while the data folder is there: one
// removed under the open library never comes back in part. False when the
// folder is not there afterwards.
bool makeFolderWithin(const QString& dataDir, const QString& folder);
// The place of `name` in the data folder's folder `folder`, to be removed:
// the folder is followed through links and must still lie inside the data
// folder `dataDir`, itself followed; none when it does not, or is missing.
std::optional<QString> removablePlace(const QString& dataDir, const QString& folder, const QString& name);
// The place of an item's file in one of the data folder's folders. An id
// read from the database that is not one plain name never leads out of the
// folder: it is spelled out as one name there.
QString dataPlace(const QString& folder, const QString& id, const QString& extension);
// An item's thumbnail in the data folder `dataDir` (what Library::thumbURL gives).
QString thumbPlace(const QString& dataDir, const QString& id);
// Removes a file, link or folder tree without following links; false when something stays.
bool removeItem(const QString& path);
// One failed title fills `one`'s %1; several fill `many`'s %1 with their count.
QString failureSentence(const QStringList& titles, const QString& one, const QString& many);
// Deleting for good: whether no proper ancestor of `path` is in `among`.
bool isTopmostPath(const QString& path, const QSet<QString>& among);
// Removes the side files of deleted items and their page pictures; never fails.
void removeItemFiles(const QStringList& urls, const QStringList& ids, const QString& pagesFolder);

} // namespace corbelia
