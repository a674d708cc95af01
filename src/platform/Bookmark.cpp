/*
 * A bookmark is packed as a tag, a cleaned path, a device and an inode, and that order is the
 * format both writing and reading follow. Resolving unpacks the record, tries its path first, and
 * only when nothing is there walks a folder tree comparing device and inode pairs.
 */
#include "platform/Bookmark.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace corbelia {

namespace {

const QByteArray magic = QByteArrayLiteral("corbelia.bookmark.1");

std::optional<std::pair<quint64, quint64>> identity(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return std::make_pair(static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino));
}

} // namespace

std::optional<QByteArray> Bookmark::data(const QString& path)
{
    if (!QDir::isAbsolutePath(path)) return std::nullopt;
    const auto id = identity(path);
    if (!id) return std::nullopt;
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    // Pinned to the same version as in `read`, so that a bookmark written under one Qt release
    // still unpacks under another.
    stream.setVersion(QDataStream::Qt_6_4);
    stream << magic << QDir::cleanPath(path) << id->first << id->second;
    return out;
}

std::optional<Bookmark> Bookmark::read(const QByteArray& data)
{
    QDataStream stream(data);
    stream.setVersion(QDataStream::Qt_6_4);
    QByteArray head;
    Bookmark b;
    stream >> head >> b.path >> b.device >> b.inode;
    // Short input leaves the status not Ok, while bytes of another kind fail on the tag.
    if (stream.status() != QDataStream::Ok || head != magic || !QDir::isAbsolutePath(b.path)) return std::nullopt;
    return b;
}

std::optional<Bookmark::Resolved> Bookmark::resolve(const QByteArray& data, int searchLimit)
{
    const std::optional<Bookmark> b = read(data);
    if (!b) return std::nullopt;
    const auto wanted = std::make_pair(b->device, b->inode);
    if (const auto atPath = identity(b->path)) return Resolved{b->path, *atPath != wanted};

    // With /home/a/b/c.txt recorded and b gone, the climb stops at /home/a and the search covers
    // everything below it.
    QString folder = QFileInfo(b->path).path();
    while (!QFileInfo(folder).isDir() && folder != u"/") folder = QFileInfo(folder).path();
    if (folder == u"/") return std::nullopt; // never walk the whole disk
    int looked = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext() && looked < searchLimit) {
        const QString candidate = it.next();
        ++looked;
        if (identity(candidate) == wanted) return Resolved{candidate, true};
    }
    return std::nullopt;
}

} // namespace corbelia
