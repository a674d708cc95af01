#include "library/Importer.h"

#include "library/Library.h"
#include "library/SQLite.h"
#include "library/SafeFileName.h"
#include "platform/Date.h"
#include "platform/FileClone.h"
#include "platform/JSONWriter.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corbelia {

namespace {

constexpr int chainLimit = 512;

QString expandTilde(const QString& path)
{
    if (path == u"~") return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

std::optional<QString> text(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

std::optional<double> number(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

SQLite::Value integer(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (!v.isDouble()) return {};
    return static_cast<qint64>(v.toDouble());
}

// The member as a list of objects; a missing member, or one that is not an
// array of objects only, is empty.
std::vector<QJsonObject> objects(const QJsonObject& root, const QString& key)
{
    const QJsonValue v = root.value(key);
    if (!v.isArray()) return {};
    std::vector<QJsonObject> out;
    for (const QJsonValue& element : v.toArray()) {
        if (!element.isObject()) return {};
        out.push_back(element.toObject());
    }
    return out;
}

// Ids become file and folder names: only UUID-shaped ones may.
bool isUUIDShaped(const QString& id)
{
    static const QRegularExpression shape(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return shape.match(id).hasMatch();
}

// The extension as a path's extension is split: after the last "." of the
// last component, none for a leading dot or a trailing one.
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1);
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void folderFailure(const QString& path)
{
    throw Importer::Failure(QStringLiteral("The folder “") + QFileInfo(path).fileName() +
                            QStringLiteral("” couldn’t be created at ") + path + u'.');
}

// The root may be anything the person named, a link to a folder included.
void makeRoot(const QString& path)
{
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) folderFailure(path);
}

// One folder right under a folder already checked: it must end up a real
// folder, never a symbolic link (or a file) someone left there, so that no
// write of the run goes through a link the run did not make.
void makeRealFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0777) != 0 && errno != EEXIST) folderFailure(path);
    struct stat status;
    if (::lstat(name.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) folderFailure(path);
}

// Whether anything, a dangling link included, is at the path.
bool occupied(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

Importer::Failure::Failure(QString description) : m_description(std::move(description)), m_what(m_description.toUtf8())
{
}

QString Importer::Counts::summary() const
{
    char secondsText[64];
    std::snprintf(secondsText, sizeof secondsText, "%.1f", seconds);
    return QString::number(folders) + QStringLiteral(" folders, ") + QString::number(files) +
           QStringLiteral(" files, ") + QString::number(links) + QStringLiteral(" links, ") +
           QString::number(pages) + QStringLiteral(" pages, ") + QString::number(inTrash) +
           QStringLiteral(" in trash, ") + QString::number(thumbnails) + QStringLiteral(" thumbnails, ") +
           QString::number(websitePictures) + QStringLiteral(" website pictures, ") + QString::number(indexedTexts) +
           QStringLiteral(" indexed texts, ") + QString::number(missing) + QStringLiteral(" missing — ") +
           QString::fromLatin1(secondsText) + u's';
}

std::optional<Importer> Importer::fromArguments(const QStringList& arguments, const QString& root)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--import"));
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    Importer importer;
    importer.exportFile = expandTilde(arguments[at + 1]);
    const qsizetype uploadsAt = arguments.indexOf(QStringLiteral("--uploads"));
    importer.uploads = uploadsAt >= 0 && uploadsAt + 1 < arguments.size()
                           ? expandTilde(arguments[uploadsAt + 1])
                           : QDir::homePath() + QStringLiteral("/corbelia-web/uploads");
    importer.root = root;
    return importer;
}

int Importer::runAndReport()
{
    try {
        const Counts counts = run();
        const QByteArray line =
            (QStringLiteral("Imported into ") + root + QStringLiteral(": ") + counts.summary() + u'\n').toUtf8();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        std::fflush(stdout);
        return 0;
    } catch (const Failure& failure) {
        const QByteArray line = (QStringLiteral("Import failed: ") + failure.description() + u'\n').toUtf8();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
        return 1;
    }
}

std::optional<double> Importer::date(const QJsonValue& value)
{
    if (!value.isString()) return std::nullopt;
    const QString s = value.toString();
    // Internet date-time: a date, "T", a time and a zone.
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[Tt]\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?([Zz]|[+-]\\d{2}:\\d{2})$"));
    if (!shape.match(s).hasMatch()) return std::nullopt;
    QDateTime moment = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!moment.isValid()) moment = QDateTime::fromString(s, Qt::ISODate);
    if (!moment.isValid()) return std::nullopt;
    return double(moment.toMSecsSinceEpoch()) / 1000.0;
}

bool Importer::isDeleted(const QJsonObject& node)
{
    return node.contains(QStringLiteral("deleted_at")) && !node.value(QStringLiteral("deleted_at")).isNull();
}

// What one run keeps.
struct Importer::Run {
    Counts counts;
    std::vector<QJsonObject> spaces, nodes, attachments, pages, links, texts;
    QHash<QString, QJsonObject> attachmentByNode, linkByNode, nodeByID;
    QHash<QString, QString> spaceFolders, folderPaths;
    QHash<QString, QSet<QString>> givenNames; // per parent folder path, lower-cased
    QHash<QString, int> depths, trashDistances; // by node id, see distanceUp
    QHash<QString, QString> pageTexts;
    std::vector<std::pair<QString, QString>> linkTexts;
    double now = Date::now().seconds;
    QString root;
    QSet<QString> realFolders; // relative to the root, checked in this run

    // Makes the folder at `relative` under the root, each component a real
    // folder; the components checked once stay checked for the run.
    void makeFolder(const QString& relative)
    {
        qsizetype end = 0;
        while (end >= 0) {
            end = relative.indexOf(u'/', end + 1);
            const QString part = end < 0 ? relative : relative.left(end);
            if (part.isEmpty() || realFolders.contains(part)) continue;
            makeRealFolder(root + u'/' + part);
            realFolders.insert(part);
        }
    }

    std::optional<QJsonObject> parentOf(const QJsonObject& node) const
    {
        const std::optional<QString> parent = text(node, QStringLiteral("parent_node_id"));
        if (!parent) return std::nullopt;
        const auto it = nodeByID.constFind(*parent);
        if (it == nodeByID.cend()) return std::nullopt;
        return *it;
    }

    // Whether the node or one of its parents, no more than chainLimit - 1
    // above it, is deleted.
    bool isInTrash(const QJsonObject& node)
    {
        return distanceUp(node, trashDistances, isDeleted, chainLimit) < chainLimit;
    }

    bool isTrashRoot(const QJsonObject& node) const
    {
        if (!isDeleted(node)) return false;
        const std::optional<QJsonObject> parent = parentOf(node);
        if (!parent || !isDeleted(*parent)) return true;
        const QJsonValue a = node.value(QStringLiteral("deleted_at"));
        const QJsonValue b = parent->value(QStringLiteral("deleted_at"));
        const bool same = (!a.isString() && !b.isString()) || (a.isString() && b.isString() && a == b);
        return !same;
    }

    // How many parents lie above the node, up to chainLimit; a parent id of
    // no node counts as one.
    int depth(const QJsonObject& node)
    {
        const auto isTop = [](const QJsonObject& n) { return !text(n, QStringLiteral("parent_node_id")); };
        return distanceUp(node, depths, isTop, 0);
    }

    // How far above the node the nearest one that `ends` lies, up to
    // chainLimit: 0 for the node itself, one more for each parent, and
    // `beyondTop` for what lies past a parent id of no node. Each walk
    // remembers its answer for every ancestor it passes, so that a chain is
    // walked once for all its items; a cycle ends the walk.
    template <typename Ends>
    int distanceUp(const QJsonObject& node, QHash<QString, int>& memo, const Ends& ends, int beyondTop)
    {
        const auto step = [&](const QJsonObject& n, int above) { return ends(n) ? 0 : std::min(chainLimit, above + 1); };
        const std::optional<QString> first = text(node, QStringLiteral("parent_node_id"));
        if (ends(node) || !first) return step(node, beyondTop);

        std::vector<const QJsonObject*> chain; // upwards from the node's parent
        QHash<QString, qsizetype> onChain;
        std::vector<QString> ids;
        int above = beyondTop;
        qsizetype cycleAt = -1;
        for (std::optional<QString> id = first; id;) {
            if (const auto known = memo.constFind(*id); known != memo.cend()) {
                above = *known;
                break;
            }
            const auto found = nodeByID.constFind(*id);
            if (found == nodeByID.cend()) break;
            if (const auto at = onChain.constFind(*id); at != onChain.cend()) {
                cycleAt = *at;
                break;
            }
            onChain.insert(*id, qsizetype(chain.size()));
            chain.push_back(&*found);
            ids.push_back(*id);
            if (ends(*found)) break;
            id = text(*found, QStringLiteral("parent_node_id"));
        }
        auto last = qsizetype(chain.size()) - 1;
        if (cycleAt >= 0) {
            // Twice round the cycle, so that each node on it sees the nearest
            // end above it whichever way round that lies.
            above = chainLimit;
            for (int round = 0; round < 2; ++round)
                for (qsizetype i = last; i >= cycleAt; --i) {
                    above = step(*chain[size_t(i)], above);
                    if (round == 1) memo.insert(ids[size_t(i)], above);
                }
            last = cycleAt - 1;
        }
        for (qsizetype i = last; i >= 0; --i) {
            above = step(*chain[size_t(i)], above);
            memo.insert(ids[size_t(i)], above);
        }
        return step(node, above);
    }

    // A free name for the title in a folder; with `onDisk` also one that no
    // existing file or folder there has.
    QString freeName(const QString& title, const QString& folder, const QString& root, bool onDisk)
    {
        const QString name = safeFileName(title);
        QSet<QString>& given = givenNames[folder];
        const QString extension = extensionOf(name);
        const QString base = extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
        const QString place = folder.isEmpty() ? root : root + u'/' + folder;
        const auto isFree = [&](const QString& candidate) {
            if (given.contains(candidate.toLower())) return false;
            const QFileInfo there(place + u'/' + candidate);
            return !onDisk || (!there.exists() && !there.isSymLink());
        };
        QString chosen = name;
        for (int n = 2; !isFree(chosen); ++n)
            chosen = base + u' ' + QString::number(n) + (extension.isEmpty() ? QString() : u'.' + extension);
        given.insert(chosen.toLower());
        return chosen;
    }
};

namespace {

// The file a storage key names, when it lies inside the uploads folder;
// none for a key that leads elsewhere ("..", links out of the folder).
std::optional<QString> uploadPath(const QString& uploads, const QString& key)
{
    if (key.isEmpty()) return std::nullopt;
    const QString base = QDir::cleanPath(uploads);
    const QString candidate = QDir::cleanPath(base + u'/' + key);
    if (!candidate.startsWith(base + u'/')) return std::nullopt;
    const QFileInfo info(candidate);
    if (info.exists()) {
        const QString real = info.canonicalFilePath();
        const QString realBase = QFileInfo(base).canonicalFilePath();
        if (realBase.isEmpty() || !real.startsWith(realBase + u'/')) return std::nullopt;
    }
    return candidate;
}

// Whether a picture is in place: copied now, or by an earlier run of the
// same import that was cut off. A failed copy is skipped without a word.
bool placePicture(const QString& from, const QString& to)
{
    const int error = FileClone::copy(from, to);
    return error == 0 || error == EEXIST;
}

// Clones or copies; an existing destination stays as it is.
void cloneOrCopy(const QString& from, const QString& to)
{
    const int error = FileClone::copy(from, to);
    if (error == 0 || error == EEXIST) return;
    throw Importer::Failure(QStringLiteral("“") + QFileInfo(from).fileName() + QStringLiteral("” couldn’t be copied to ") +
                            to + QStringLiteral(": ") + errorText(error));
}

// Moves the finished database from its side name to its own name, never
// over a database that appeared there meanwhile, and makes the move itself
// durable before the run reports success.
void placeDatabase(const QString& from, const QString& to, const QString& root)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int moved = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system that cannot refuse to replace: look first, then move.
        struct stat there;
        if (::lstat(target.constData(), &there) == 0) errno = EEXIST;
        else moved = ::rename(source.constData(), target.constData());
    }
    if (moved != 0) {
        const int error = errno;
        if (error == EEXIST) throw Importer::Failure(QStringLiteral("A library already exists at ") + root);
        throw Importer::Failure(QStringLiteral("The library’s database couldn’t be moved into place: ") +
                                errorText(error));
    }
    const int folder = ::open(QFile::encodeName(QFileInfo(to).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace

Importer::Counts Importer::run()
{
    QElapsedTimer clock;
    clock.start();
    QFile file(exportFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("The file “") + QFileInfo(exportFile).fileName() +
                      QStringLiteral("” couldn’t be opened: ") + file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("The file “") + QFileInfo(exportFile).fileName() +
                      QStringLiteral("” couldn’t be read: ") + file.errorString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw Failure(QStringLiteral("The data couldn’t be read because it isn’t in the correct format (") +
                      parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset) +
                      QStringLiteral(")."));
    if (!document.isObject())
        throw Failure(QStringLiteral("The file “") + QFileInfo(exportFile).fileName() +
                      QStringLiteral("” couldn’t be opened because it isn’t in the correct format."));
    const QJsonObject top = document.object();

    Run state;
    state.spaces = objects(top, QStringLiteral("spaces"));
    state.nodes = objects(top, QStringLiteral("nodes"));
    state.attachments = objects(top, QStringLiteral("attachments"));
    state.pages = objects(top, QStringLiteral("pages"));
    state.links = objects(top, QStringLiteral("links"));
    state.texts = objects(top, QStringLiteral("texts"));

    const QString dataDir = root + QStringLiteral("/.corbelia");
    state.root = root;
    makeRoot(root);
    state.makeFolder(QStringLiteral(".corbelia"));
    // The database, thumbnails and Trash live in a folder of this user only.
    struct stat data;
    if (::lstat(QFile::encodeName(dataDir).constData(), &data) != 0 || data.st_uid != ::geteuid())
        folderFailure(dataDir);
    for (const char* folder : {".corbelia/thumbs", ".corbelia/shots", ".corbelia/Trash"})
        state.makeFolder(QString::fromLatin1(folder));
    const QString databasePath = dataDir + QStringLiteral("/library.sqlite");
    const QStringList databaseFiles = {databasePath, databasePath + QStringLiteral("-wal"),
                                       databasePath + QStringLiteral("-shm")};
    // A journal left without its database, or a link in the database's
    // place, is as much in the way as a database.
    if (std::any_of(databaseFiles.cbegin(), databaseFiles.cend(), occupied))
        throw Failure(QStringLiteral("A library already exists at ") + root);

    // The database is written under a name of its own and moved into place
    // whole, so that a run that fails, or is killed half-way, leaves no
    // half-written library behind for the application to open, and a new run
    // can start again over the folders and files this one made. Only the
    // run's own side files are ever removed, none that was there before.
    const QString writing = databasePath + QStringLiteral(".importing");
    const QStringList writingFiles = {writing, writing + QStringLiteral("-journal"), writing + QStringLiteral("-wal"),
                                      writing + QStringLiteral("-shm")};
    const auto dropWriting = [&] {
        for (const QString& path : writingFiles) QFile::remove(path);
    };
    dropWriting(); // what a killed run left
    try {
        {
            SQLite db(writing);
            Library::makeSchema(db);
            for (const QJsonObject& a : state.attachments)
                if (const auto id = text(a, QStringLiteral("node_id"))) state.attachmentByNode.insert(*id, a);
            for (const QJsonObject& l : state.links)
                if (const auto id = text(l, QStringLiteral("node_id"))) state.linkByNode.insert(*id, l);
            for (const QJsonObject& n : state.nodes)
                if (const auto id = text(n, QStringLiteral("id")); id && !state.nodeByID.contains(*id))
                    state.nodeByID.insert(*id, n);
            // Nobody else sees the file before it is moved into place, so the
            // one large write needs no log on disk: its rollback journal stays
            // in memory, and the pages go to the file once instead of through
            // the write-ahead log and back. The commit still waits for the
            // disk, and the database is put back in the library's journal mode
            // before it is handed over.
            db.exec(QStringLiteral("PRAGMA journal_mode=MEMORY; PRAGMA synchronous=FULL;"));
            db.transaction([&] { writeAll(state, db); });
            db.exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"));
        } // closing folds the write-ahead log back into the file and removes it
        placeDatabase(writing, databasePath, root);
    } catch (const SQLite::Failure& failure) {
        dropWriting();
        throw Failure(failure.description());
    } catch (const Failure&) {
        dropWriting();
        throw;
    }
    state.counts.seconds = double(clock.nsecsElapsed()) / 1e9;
    return state.counts;
}

void Importer::writeAll(Run& run, SQLite& db)
{
    Counts& counts = run.counts;
    const QString dataDir = root + QStringLiteral("/.corbelia");
    const auto dateOr = [&](const QJsonObject& o, const QString& key) {
        return date(o.value(key)).value_or(run.now);
    };

    for (const QJsonObject& space : run.spaces) {
        const std::optional<QString> id = text(space, QStringLiteral("id"));
        if (!id) continue;
        const QString name = text(space, QStringLiteral("name")).value_or(QStringLiteral("My Space"));
        const QString folder = run.freeName(name, QString(), root, false);
        run.spaceFolders.insert(*id, folder);
        run.makeFolder(folder);
        db.run(QStringLiteral("INSERT INTO spaces (id, slug, name, mode, folder, created_at) VALUES (?, ?, ?, 'local', "
                              "?, ?)"),
               {*id, text(space, QStringLiteral("slug")).value_or(QStringLiteral("personal")), name, folder,
                dateOr(space, QStringLiteral("created_at"))});
    }

    std::vector<QJsonObject> ordered = run.nodes;
    std::vector<std::pair<int, size_t>> keys;
    for (size_t i = 0; i < ordered.size(); ++i) keys.emplace_back(run.depth(ordered[i]), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto insert = db.prepare(
        QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, icon, color, x, y, position, path, "
                       "created_at, updated_at, deleted_at,\n                   mime, byte_size, width, height, url)\n"
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const auto& [unused, index] : keys) {
        (void)unused;
        const QJsonObject& node = ordered[index];
        const std::optional<QString> id = text(node, QStringLiteral("id"));
        const std::optional<QString> spaceID = text(node, QStringLiteral("space_id"));
        const std::optional<QString> kind = text(node, QStringLiteral("kind"));
        if (!id || !spaceID || !kind) continue;
        if (!isUUIDShaped(*id)) {
            ++counts.missing;
            continue;
        }
        const bool inTrash = run.isInTrash(node);
        const bool trashRoot = run.isTrashRoot(node);
        const std::optional<QString> parentID = text(node, QStringLiteral("parent_node_id"));
        const QString title = text(node, QStringLiteral("title")).value_or(QStringLiteral("Corbelia"));
        const bool onDisk = *kind == u"folder" || *kind == u"file";

        QString parentFolder;
        if (trashRoot) {
            parentFolder = QStringLiteral(".corbelia/Trash/") + *id;
            if (onDisk) run.makeFolder(parentFolder);
        } else if (parentID && run.folderPaths.contains(*parentID)) {
            parentFolder = run.folderPaths.value(*parentID);
        } else if (run.spaceFolders.contains(*spaceID)) {
            parentFolder = run.spaceFolders.value(*spaceID);
        } else {
            parentFolder = QStringLiteral("My Space");
            if (onDisk) run.makeFolder(parentFolder);
        }

        const QJsonObject attachment = run.attachmentByNode.value(*id);
        const bool hasAttachment = run.attachmentByNode.contains(*id);
        const QJsonObject link = run.linkByNode.value(*id);
        std::optional<QString> path;
        int& tally = inTrash ? counts.inTrash : (*kind == u"folder" ? counts.folders
                                                 : *kind == u"file" ? counts.files
                                                 : *kind == u"link" ? counts.links
                                                                    : counts.pages);
        if (*kind == u"folder") {
            const QString name = run.freeName(title, parentFolder, root, false);
            path = parentFolder + u'/' + name;
            run.makeFolder(*path);
            run.folderPaths.insert(*id, *path);
            ++tally;
        } else if (*kind == u"file") {
            const std::optional<QString> key =
                hasAttachment ? text(attachment, QStringLiteral("storage_key")) : std::nullopt;
            if (!key) {
                ++counts.missing;
            } else {
                QString name = title;
                const QString wanted = extensionOf(text(attachment, QStringLiteral("original_filename")).value_or(QString()));
                if (!wanted.isEmpty() && extensionOf(title).compare(wanted, Qt::CaseInsensitive) != 0)
                    name += u'.' + wanted;
                name = run.freeName(name, parentFolder, root, true);
                const std::optional<QString> upload = uploadPath(uploads, *key);
                if (!upload || !QFileInfo(*upload).isFile()) {
                    ++counts.missing;
                } else {
                    const QString stored = parentFolder + u'/' + name;
                    cloneOrCopy(*upload, root + u'/' + stored);
                    path = stored;
                    ++tally;
                }
                // A picture counts once it is copied; a key that leads out of
                // the uploads, like a missing picture, is no item and counts nowhere.
                if (const auto thumbKey = text(attachment, QStringLiteral("thumbnail_storage_key")))
                    if (const std::optional<QString> thumb = uploadPath(uploads, *thumbKey);
                        thumb && QFileInfo(*thumb).isFile() &&
                        placePicture(*thumb, dataDir + QStringLiteral("/thumbs/") + *id + QStringLiteral(".jpg")))
                        ++counts.thumbnails;
            }
        } else if (*kind == u"link") {
            ++tally;
            if (const auto shotKey = text(link, QStringLiteral("screenshot_storage_key")))
                if (const std::optional<QString> shot = uploadPath(uploads, *shotKey);
                    shot && QFileInfo(*shot).isFile() &&
                    placePicture(*shot, dataDir + QStringLiteral("/shots/") + *id + QStringLiteral(".webp")))
                    ++counts.websitePictures;
        } else {
            ++tally;
        }

        std::optional<QString> url = text(link, QStringLiteral("final_url"));
        if (!url) url = text(link, QStringLiteral("url"));
        SQLite::Value deletedAt;
        if (trashRoot) deletedAt = dateOr(node, QStringLiteral("deleted_at"));
        insert->bind({*id, *spaceID, parentID, *kind, title, text(node, QStringLiteral("icon")),
                      text(node, QStringLiteral("color")).value_or(QStringLiteral("gray")),
                      number(node, QStringLiteral("x")).value_or(0), number(node, QStringLiteral("y")).value_or(0),
                      text(node, QStringLiteral("position")).value_or(QStringLiteral("a0")), path,
                      dateOr(node, QStringLiteral("created_at")), dateOr(node, QStringLiteral("updated_at")), deletedAt,
                      text(attachment, QStringLiteral("mime")), integer(attachment, QStringLiteral("byte_size")),
                      integer(attachment, QStringLiteral("width")), integer(attachment, QStringLiteral("height")),
                      url});
        insert->run();
    }

    auto insertPage =
        db.prepare(QStringLiteral("INSERT OR REPLACE INTO pages (node_id, doc, updated_at) VALUES (?, ?, ?)"));
    for (const QJsonObject& page : run.pages) {
        const std::optional<QString> id = text(page, QStringLiteral("node_id"));
        const QJsonValue doc = page.value(QStringLiteral("doc"));
        if (!id || !(doc.isObject() || doc.isArray())) continue;
        const std::optional<QString> written = JSONWriter::string(doc);
        if (!written) continue;
        insertPage->bind({*id, *written, dateOr(page, QStringLiteral("updated_at"))});
        insertPage->run();
        run.pageTexts.insert(*id, *written);
    }

    auto insertLink = db.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO links (node_id, url, final_url, excerpt, notes) VALUES (?, ?, ?, ?, ?)"));
    for (const QJsonObject& link : run.links) {
        const std::optional<QString> id = text(link, QStringLiteral("node_id"));
        const std::optional<QString> url = text(link, QStringLiteral("url"));
        if (!id || !url) continue;
        const QString notes = run.pageTexts.contains(*id) ? plainLines(run.pageTexts.value(*id)) : QString();
        const std::optional<QString> excerpt = text(link, QStringLiteral("excerpt"));
        insertLink->bind({*id, *url, text(link, QStringLiteral("final_url")), excerpt,
                          notes.isEmpty() ? SQLite::Value() : SQLite::Value(notes)});
        insertLink->run();
        run.linkTexts.emplace_back(*id, linkText(notes, excerpt.value_or(QString()), QString()));
    }

    auto insertText = db.prepare(
        QStringLiteral("INSERT OR REPLACE INTO node_text (node_id, source, text) VALUES (?, ?, ?)"));
    for (const QJsonObject& element : run.texts) {
        const std::optional<QString> id = text(element, QStringLiteral("node_id"));
        const std::optional<QString> body = text(element, QStringLiteral("text"));
        if (!id || !body) continue;
        insertText->bind({*id, text(element, QStringLiteral("source")), *body});
        insertText->run();
        ++counts.indexedTexts;
    }
    for (auto it = run.pageTexts.cbegin(); it != run.pageTexts.cend(); ++it) {
        const auto node = run.nodeByID.constFind(it.key());
        if (node == run.nodeByID.cend() || text(*node, QStringLiteral("kind")) != QStringLiteral("page")) continue;
        insertText->bind({it.key(), QStringLiteral("page"), PageSaving::indexText(it.value())});
        insertText->run();
    }
    for (const auto& [id, body] : run.linkTexts) {
        insertText->bind({id, QStringLiteral("link"), body});
        insertText->run();
    }
}

} // namespace corbelia
