/*
 * Duplicates the chosen cards, including whole folders with their contents and fans. Pages, links
 * and folders are created at once in duplicate, while files on disk are copied on the thread pool
 * into a temporary folder and then handed to the library on the main thread. Files inside copied
 * folders take a path of their own through addFolderFiles, since each must land in its own folder
 * copy. A map from source ids to copy ids is filled along the way, and the fans are rebuilt from
 * it once the copies they need exist.
 */
#include "canvas/model/CanvasModel.h"

#include "library/CardGeometry.h"
#include "library/Library.h"
#include "library/LinkCaptures.h"
#include "library/PictureStore.h"
#include "library/SQLite.h"
#include "library/UndoJournal.h"
#include "pages/document/OpenPages.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>
#include <filesystem>
#include <memory>

namespace corbelia {

namespace {

// The working records of one duplication.
struct Duplication {
    // A file found inside a copied folder, kept until the background copy has been made.
    struct FolderFile {
        QString url;
        QString folder; // the folder copy it goes into
        QPointF at;
        QString sourceID;
    };
    // Copies created directly in the folder shown, which are then selected; the contents of folder
    // copies are not listed here.
    QStringList made;
    QHash<QString, QString> copies; // source id -> copy id
    // Fans of the source folders, still naming source ids; remakeFans translates them.
    QList<Fans::Fan> fans;
    QList<FolderFile> folderFiles;
};

// Copies a file or folder tree; the system clones where the volume allows it.
bool copyItem(const QString& from, const QString& to, QString& why)
{
    // The error_code overloads report failures instead of throwing. A missing source is not a
    // directory, so it reaches copy_file, which sets the error.
    std::error_code error;
    const std::filesystem::path source = from.toStdString();
    const std::filesystem::path target = to.toStdString();
    if (std::filesystem::is_directory(source, error))
        std::filesystem::copy(source, target, std::filesystem::copy_options::recursive, error);
    else
        std::filesystem::copy_file(source, target, error);
    if (!error) return true;
    why = QString::fromStdString(error.message());
    return false;
}

QString freshTemporaryFolder()
{
    // Only makes up an unused name; the caller creates the folder.
    return QDir::tempPath() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Runs `work` on the pool, then `done` with its result on the main thread,
// unless `context` is gone by then.
template <typename Result>
void inBackground(QObject* context, std::function<Result()> work, std::function<void(Result)> done)
{
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        // Held by a shared pointer so that the posted function can be copied without copying the
        // result.
        auto result = std::make_shared<Result>(work());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, result, done = std::move(done)] {
                // Tested on the main thread just before use, since the context may go while the
                // work runs.
                if (guard) done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace

// Counts up a trailing number or adds one: "Plan" becomes "Plan (2)", "Plan (2)" becomes "Plan
// (3)", and an empty title becomes "Corbelia (2)".
QString CanvasModelItems::duplicateTitle(const QString& title)
{
    static const QRegularExpression numbered(QStringLiteral(R"( \((\d+)\)$)"));
    const QRegularExpressionMatch m = numbered.match(title);
    if (m.hasMatch()) {
        bool ok = false;
        const qint64 n = m.captured(1).toLongLong(&ok);
        // A number too large for 64 bits, or one that cannot be raised, is treated as part of the
        // title and gets " (2)" after it.
        if (ok && n < std::numeric_limits<qint64>::max())
            return title.left(m.capturedStart()) + QStringLiteral(" (") + QString::number(n + 1) + u')';
    }
    return (title.isEmpty() ? QStringLiteral("Corbelia") : title) + QStringLiteral(" (2)");
}

QString CanvasModelItems::duplicateFileName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // Without a dot, or with only a leading one, the whole name is the stem: ".profile" becomes
    // ".profile copy". Otherwise the part after the last dot stays the extension, so "photo.png"
    // becomes "photo copy.png" and "a.tar.gz" becomes "a.tar copy.gz".
    if (dot <= 0) return name + QStringLiteral(" copy");
    return name.left(dot) + QStringLiteral(" copy") + name.mid(dot);
}

std::optional<QString> CanvasModelItems::duplicatePage(const Node& page, const QString& title,
                                                  const std::optional<QString>& into, QPointF at, bool keepIcon)
{
    // Pending edits of an open page go into its document first.
    OpenPages::shared().flushAllSaves();
    const std::optional<QString> doc = m_library.pageDoc(page.id);
    // Read before the new node is made, so a page without a document leaves no empty copy behind.
    if (!doc) return std::nullopt;
    const std::optional<Node> made = m_library.newNode(NodeKind::page, title, into, at);
    if (!made) return std::nullopt;
    m_library.savePage(made->id, *doc);
    // Pages inside a copied folder keep their icon; a page duplicated on its own is made without
    // it.
    if (keepIcon && page.icon) m_library.setIcon(made->id, page.icon);
    return made->id;
}

// Makes a new link node, then copies the stored rows and the picture of the source to it. Returns
// nothing, and creates nothing, when no valid address is found.
std::optional<QString> CanvasModelItems::duplicateLink(const Node& link, const std::optional<QString>& into, QPointF at)
{
    SQLite* db = m_library.db();
    if (!db) return std::nullopt;
    std::optional<QString> address;
    try {
        const auto rows = db->query<QString>(QStringLiteral("SELECT url FROM links WHERE node_id = ?"), {link.id},
                                             [](SQLite::Statement& s) { return s.string(0); });
        if (!rows.empty() && !rows.front().isEmpty()) address = rows.front();
    } catch (const SQLite::Failure&) {
    }
    // The address in the links table comes first; the node's own is used if the row is missing,
    // empty or unreadable.
    if (!address) address = link.url;
    if (!address || !QUrl(*address, QUrl::StrictMode).isValid()) return std::nullopt;
    const std::optional<Node> made = m_library.newNode(NodeKind::link, link.title, into, at);
    if (!made) return std::nullopt;
    const QString id = made->id;
    // Each on its own: what one statement cannot copy the others still do.
    const auto run = [&](const QString& sql, const SQLite::Values& values) {
        try {
            db->run(sql, values);
        } catch (const SQLite::Failure& failure) {
            log(QStringLiteral("duplicate link: ") + failure.description());
        }
    };
    // The new node was made without an address, so it is written here.
    run(QStringLiteral("UPDATE nodes SET url = ? WHERE id = ?"), {*address, id});
    // A copy of an address the person gave is still theirs.
    run(QStringLiteral("INSERT OR REPLACE INTO links (node_id, url, final_url, excerpt, readable, notes, typed_url)\n"
                       "SELECT ?, url, final_url, excerpt, readable, notes, typed_url FROM links WHERE node_id = ?"),
        {id, link.id});
    run(QStringLiteral("INSERT OR REPLACE INTO node_text (node_id, source, text) SELECT ?, source, text FROM "
                       "node_text WHERE node_id = ?"),
        {id, link.id});
    m_library.setLoadedURL(id, *address);
    const bool native = m_library.nativeShots().contains(link.id);
    const QString shot = m_library.shotURL(link.id);
    // The copy lies beside the source picture under the new id, with the extension that fits the
    // kind of picture.
    const QString copy = QFileInfo(shot).absolutePath() + u'/' + id + (native ? QStringLiteral(".jpg") : QStringLiteral(".webp"));
    // QFile::copy fails if the source has no picture or the target exists; then a fresh capture is
    // asked for instead.
    if (QFile::copy(shot, copy)) {
        if (native) m_library.cardCaches().addNativeShot(id);
        if (PictureStore* pictures = PictureStore::current()) pictures->forget(copy);
    } else if (LinkCaptures* captures = LinkCaptures::current()) {
        captures->captureIfNeeded(id, *address);
    }
    return id;
}

namespace {

// Copies a folder and, by calling itself, all folders inside it. Files are only noted in the
// working records, to be copied later. A child that cannot be copied is left out and does not stop
// the rest.
std::optional<QString> copyFolder(CanvasModel& model, Library& library, const Node& source, const QString& title,
                                  const std::optional<QString>& into, QPointF at, Duplication& work)
{
    const std::optional<Node> made = library.newNode(NodeKind::folder, title, into, at, source.color);
    if (!made) return std::nullopt;
    work.copies.insert(source.id, made->id);
    Fans::shared().load();
    // Collected now but not made yet, as the copies of their members do not exist.
    work.fans += Fans::shared().fans(source.id);
    for (const Node& child : library.children(source.id)) {
        // Children in the trash are not brought back by the copy.
        if (child.deletedAt) continue;
        // The copy of a folder is a canvas of its own, so its cards keep the same positions.
        const QPointF place(child.x, child.y);
        std::optional<QString> copy;
        switch (child.kind) {
        case NodeKind::folder:
            copy = copyFolder(model, library, child, child.title, made->id, place, work);
            break;
        case NodeKind::page:
            copy = model.duplicatePage(child, child.title, made->id, place, true);
            break;
        case NodeKind::link:
            copy = model.duplicateLink(child, made->id, place);
            break;
        case NodeKind::file:
            // A missing file is passed over here, while duplicate reports one chosen directly.
            if (const std::optional<QString> url = library.url(child); url && !library.linkSync().isMissing(child))
                work.folderFiles.append({*url, made->id, place, child.id});
            break;
        }
        if (copy) work.copies.insert(child.id, *copy);
    }
    return made->id;
}

// Declared ahead because duplicate calls it; its definition follows further down, in the same
// unnamed namespace.
void addFolderFiles(CanvasModel& model, const std::shared_ptr<Duplication>& work);

// Builds the fans again from the copied members, in the old order and at the old place.
void remakeFans(const QList<Fans::Fan>& fans, const QHash<QString, QString>& copies)
{
    for (const Fans::Fan& fan : fans) {
        QStringList members;
        for (const QString& id : fan.memberIDs)
            if (copies.contains(id)) members.append(copies.value(id));
        // A fan needs two cards: if one of three members was not copied, the other two still form
        // a fan, but a single one stays a plain card.
        if (members.size() > 1) Fans::shared().make(members, fan.title, QPointF(fan.x, fan.y));
    }
}

} // namespace

// Starts from the selected keys, with fans replaced by their members. What can be created now is
// created and selected first; files on disk follow later and then join the same selection.
void CanvasModelItems::duplicate(const QStringList& keys)
{
    Duplication work;
    QStringList finderFiles;
    std::optional<QPointF> firstFilePlace;
    for (const QString& id : expandFanKeys(keys)) {
        const Node* found = m_library.nodePtr(id);
        if (!found || m_library.isTrashed(id)) continue;
        // Taken by value, because the cases below add nodes to the library and must not rely on
        // the pointer staying valid.
        const Node node = *found;
        const QSizeF size = CardGeometry::size(node);
        // The wish is a place 32 to the right of the source: a card 200 wide at x = 100 asks for x
        // = 332. The room asked for is 24 larger than the card each way, which leaves a gap to its
        // neighbours.
        const QPointF place =
            freeSpot(QPointF(node.x + size.width() + 32, node.y), QSizeF(size.width() + 24, size.height() + 24));
        std::optional<QString> made;
        switch (node.kind) {
        case NodeKind::folder:
            made = copyFolder(model(), m_library, node, node.title + QStringLiteral(" copy"), m_folderID, place, work);
            break;
        case NodeKind::page:
            made = duplicatePage(node, duplicateTitle(node.title), m_folderID, place, false);
            break;
        case NodeKind::link:
            made = duplicateLink(node, m_folderID, place);
            break;
        case NodeKind::file: {
            // Checked before the address is asked for, so that the message can point to Locate….
            if (m_library.linkSync().isMissing(node)) {
                m_library.reportFailure(QStringLiteral("Couldn’t duplicate “") + node.title +
                                        QStringLiteral("”: it can’t be found on this Mac. Find it with Locate… in "
                                                       "its menu, then try again."));
                break;
            }
            const std::optional<QString> url = m_library.url(node);
            if (!url) {
                m_library.reportFailure(QStringLiteral("Couldn’t duplicate “") + node.title +
                                        QStringLiteral("”: it can’t be found on this Mac."));
                break;
            }
            // Only noted here. The first file's place serves all of them, as they are laid out as
            // one block.
            finderFiles.append(*url);
            if (!firstFilePlace) firstFilePlace = place;
            break;
        }
        }
        if (made) work.made.append(*made);
    }
    refreshCards();
    // Copied because the working records may be moved away below, and the background step still
    // needs this list.
    const QStringList madeNow = work.made;
    if (!work.made.isEmpty()) {
        UndoJournal::shared().setActionName(QStringLiteral("Duplicate"));
        select(QSet<QString>(work.made.cbegin(), work.made.cend()), false);
        showNewCards(work.made);
    }
    // With files still to come the fans must wait, since their members may be among those files;
    // otherwise they can be made at once.
    if (!work.folderFiles.isEmpty())
        addFolderFiles(model(), std::make_shared<Duplication>(std::move(work)));
    else
        remakeFans(work.fans, work.copies);
    if (finderFiles.isEmpty()) return;

    // Files kept on disk are copied in the background and handed to the library
    // together, as one block of cards beside the first one's source.
    const QPointF origin = blockOrigin(int(finderFiles.size()), *firstFilePlace, QSizeF(256, 224), QSizeF(256, 264));
    // Remembered to tell later whether the person has gone to another folder in the meantime.
    const std::optional<QString> folder = m_folderID;
    const QString temporary = freshTemporaryFolder();
    QPointer<CanvasModel> self(&model());
    using Copied = std::pair<QStringList, QStringList>; // copies, names that failed
    // The model is the context, so the second function is not run once it has gone.
    inBackground<Copied>(
        this,
        [finderFiles, temporary] {
            Copied out;
            QDir().mkpath(temporary);
            for (const QString& url : finderFiles) {
                const QString name = QFileInfo(url).fileName();
                const QString target = temporary + u'/' + CanvasModel::duplicateFileName(name);
                QString why;
                if (copyItem(url, target, why))
                    out.first.append(target);
                else {
                    // One failed item does not stop the others; its name is kept for the message
                    // at the end.
                    log(QStringLiteral("duplicate ") + name + QStringLiteral(": ") + why);
                    out.second.append(name);
                }
            }
            return out;
        },
        [self, origin, folder, temporary, madeNow](Copied copied) {
            // A single failure is reported by name, several by their number.
            if (copied.second.size() == 1)
                self->library().reportFailure(QStringLiteral("Couldn’t duplicate “") + copied.second.front() +
                                              QStringLiteral("”. Try again."));
            else if (copied.second.size() > 1)
                self->library().reportFailure(QStringLiteral("Couldn’t duplicate ") +
                                              QString::number(copied.second.size()) +
                                              QStringLiteral(" of these items. Try again."));
            // The copies stay until the library has finished taking them in.
            const auto removeCopies = [temporary](const QStringList&) { QDir(temporary).removeRecursively(); };
            // With another folder open by now, or nothing copied, the copies are thrown away and
            // no cards are added.
            if (copied.first.isEmpty() || self->folderID() != folder) {
                removeCopies({});
                return;
            }
            // The clean-up is handed over as a callback and not run here, because the library may
            // still be reading the files.
            const QStringList added = self->addFiles(copied.first, origin, std::nullopt, QStringLiteral("Duplicate"), removeCopies);
            // Selects the cards made earlier together with the files, so the result looks like one
            // action.
            const QStringList all = madeNow + added;
            self->select(QSet<QString>(all.cbegin(), all.cend()), false);
        });
}

namespace {

// Copies the files on disk of folder copies in the background and hands each
// to its folder copy; the fans of the copied folders are made once all came.
void addFolderFiles(CanvasModel& model, const std::shared_ptr<Duplication>& work)
{
    const QString temporary = freshTemporaryFolder();
    QPointer<CanvasModel> self(&model);
    // The library is what this work depends on: the files are still added if the canvas model has
    // gone, and only the refresh at the end is left out.
    QPointer<Library> guard(&model.library());
    using Copies = QList<std::optional<QString>>;
    const QList<Duplication::FolderFile> files = work->folderFiles;
    inBackground<Copies>(
        &model.library(),
        [files, temporary] {
            Copies out;
            for (qsizetype i = 0; i < files.size(); ++i) {
                // A numbered folder for each file lets files of the same name lie side by side
                // while each keeps its original name.
                const QString folder = temporary + u'/' + QString::number(i);
                QDir().mkpath(folder);
                const QString name = QFileInfo(files[i].url).fileName();
                QString why;
                if (copyItem(files[i].url, folder + u'/' + name, why)) {
                    out.append(folder + u'/' + name);
                } else {
                    log(QStringLiteral("duplicate ") + name + QStringLiteral(": ") + why);
                    // A gap is kept for a failed copy, because results and source files are
                    // matched by index.
                    out.append(std::nullopt);
                }
            }
            return out;
        },
        [self, guard, work, temporary](Copies copies) {
            if (!guard) return;
            int failed = 0;
            QList<std::pair<Duplication::FolderFile, QString>> kept;
            for (qsizetype i = 0; i < copies.size(); ++i) {
                if (!copies[i]) {
                    ++failed;
                    continue;
                }
                // A folder copy thrown in the trash meanwhile gets no files, and this is not
                // counted as a failure.
                if (!guard->isTrashed(work->folderFiles[i].folder)) kept.append({work->folderFiles[i], *copies[i]});
            }
            // Set to the full count before the first file is handed over, so a callback that runs
            // at once cannot end the work early. For three files it goes 3, 2, 1, 0.
            auto remaining = std::make_shared<int>(int(kept.size()));
            // Must come last: the fans need the ids of all copies, and the temporary files must
            // stay until they are taken in.
            const auto finish = [work, temporary] {
                remakeFans(work->fans, work->copies);
                QDir(temporary).removeRecursively();
            };
            // With no file to add, no callback would come, so the work is finished here.
            if (kept.isEmpty()) finish();
            for (const auto& [file, copy] : kept) {
                const QString sourceID = file.sourceID;
                // Part of the folder copy's step: no step of its own.
                guard->addFiles({copy}, file.folder, false,
                                [work, sourceID, remaining, finish](const QStringList& ids) {
                                    // Records the copy under its source's id, which is how
                                    // remakeFans finds it. An empty list means the file was not
                                    // added, and it is then missing from its fan.
                                    if (!ids.isEmpty()) work->copies.insert(sourceID, ids.front());
                                    // Counted down for files that were not added too, otherwise
                                    // the last step would never be reached.
                                    if (--*remaining == 0) finish();
                                },
                                file.at);
            }
            if (failed == 1)
                guard->reportFailure(QStringLiteral(
                    "One file couldn’t be copied into the folder’s copy. Try duplicating the folder again."));
            else if (failed > 1)
                guard->reportFailure(QString::number(failed) +
                                     QStringLiteral(" files couldn’t be copied into the folder’s copy. Try "
                                                    "duplicating the folder again."));
            if (self) self->refreshCards();
        });
}

} // namespace

} // namespace corbelia
