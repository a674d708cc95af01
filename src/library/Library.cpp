/*
 * Holds the open library in memory and tells its observers of changes. Nodes sit in one hash by
 * id, and the ordered child lists are a second structure derived from them, with the empty string
 * as the key of the top level. Changing a node does not touch those lists: after a change of
 * parent, position or trashed state, rebuildChildren must run, and it hands its result to
 * setChildren, which replaces what differs and raises the counters. Most setters compare first and
 * signal only a real change. Failures pass through recordFailure, which lets a removed data folder
 * override whatever sentence was given.
 */
#include "library/Library.h"

#include "library/ChildLists.h"
#include "library/EarlySnapshot.h"
#include "library/FetchAhead.h"
#include "library/LibraryChoice.h"

#include "library/Housekeeping.h"
#include "library/ItemEdits.h"
#include "library/ItemFiles.h"
#include "library/ImportProgress.h"
#include "library/KeptConnection.h"
#include "library/StoredPlace.h"
#include "library/StoredPlaces.h"
#include "library/Upkeep.h"

#include "platform/Log.h"
#include "library/LibraryNotices.h"
#include "library/DiskSync.h"
#include "library/FolderWatcher.h"
#include "library/SearchIndexing.h"
#include "library/LinkSync.h"
#include "library/SQLite.h"
#include "library/UndoJournal.h"
#include "platform/MainThread.h"
#include "platform/UndoManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <unordered_map>

namespace corbelia {


namespace {

// Stops at one character, so the root path "/" survives, while "/a/b//" becomes "/a/b".
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    return path;
}
} // namespace

// Opens nothing: m_db stays null until a database is opened, so code that writes has to test it.
// Members are built in the order the header declares them, and m_work comes after the parts that
// receive *this, so their constructors must not use it.
Library::Library(const QString& root, QObject* parent)
    : QObject(parent)
    , m_root(withoutTrailingSlash(root))
    , m_dataDir(withoutTrailingSlash(root) + QStringLiteral("/.corbelia"))
    , m_mainReader(std::make_unique<KeptConnection>(SQLite::Sharing::oneThreadAtATime))
    , m_undo(std::make_unique<UndoManager>())
    , m_diskSync(std::make_unique<DiskSync>(*this))
    , m_linkSync(std::make_unique<LinkSync>(*this))
    , m_fileEdits(std::make_unique<FileEdits>(*this))
    , m_fileArrivals(std::make_unique<FileArrivals>(*this))
    , m_places(std::make_unique<ItemPlaces>(*this))
    , m_edits(std::make_unique<ItemEdits>(*this))
    , m_cardNotes(std::make_unique<CardNotes>(*this))
    , m_pageSaving(std::make_unique<PageSaving>(*this))
    , m_housekeeping(std::make_unique<Housekeeping>(*this))
    , m_upkeep(std::make_unique<Upkeep>(*this))
    , m_work(std::make_unique<BackgroundWork>())
{
}

// Defined here and not in the header, where several of the owned types are only declared;
// unique_ptr needs the complete type to delete it.
Library::~Library() = default;

void Library::setImportProgress(std::shared_ptr<ImportProgress> progress)
{
    m_importProgress = std::move(progress);
    Q_EMIT importProgressChanged();
}

Library& Library::shared()
{
    // It lives for the process, so that a late caller stays safe; its
    // workers do not. They finish when the application object goes, rather
    // than while the process tears down what their work uses.
    static Library* instance = [] {
        auto* made = new Library(defaultLibraryRoot());
        // Qt runs this when the application object is destroyed. The early snapshot goes first
        // because its read uses the work's pool. Calling shared() inside is fine only because it
        // happens later, once the static has been set.
        qAddPostRoutine([] {
            shared().m_early.reset();
            shared().m_work->finish();
        });
        return made;
    }();
    return *instance;
}

QString Library::name() const
{
    return QDir(m_root).dirName();
}

void Library::setSpaces(const std::vector<Space>& spaces)
{
    if (spaces == m_spaces) return;
    m_spaces = spaces;
    Q_EMIT spacesChanged();
}

// The child lists still describe the old nodes after this, so follow it with rebuildChildren.
void Library::setNodes(QHash<QString, Node> nodes)
{
    if (nodes == m_nodes) return;
    m_nodes = std::move(nodes);
    Q_EMIT nodesChanged();
}

// An equal node causes no signal. A write may move or replace entries, so pointers from nodePtr
// must not be used after it.
void Library::setNode(const Node& node)
{
    auto it = m_nodes.find(node.id);
    if (it != m_nodes.end() && *it == node) return;
    m_nodes.insert(node.id, node);
    Q_EMIT nodesChanged();
}

void Library::removeNode(const QString& id)
{
    if (m_nodes.remove(id)) Q_EMIT nodesChanged();
}

void Library::setLoadError(const std::optional<QString>& error)
{
    if (error == m_loadError) return;
    m_loadError = error;
    Q_EMIT loadErrorChanged();
}

void Library::setMissingLinks(const QSet<QString>& ids)
{
    if (ids == m_missingLinks) return;
    m_missingLinks = ids;
    Q_EMIT missingLinksChanged();
}

void Library::setHeldBy(const std::optional<qint32>& pid)
{
    if (pid == m_heldBy) return;
    m_heldBy = pid;
    Q_EMIT heldByChanged();
}

void Library::bumpRevision()
{
    ++m_revision;
    Q_EMIT revisionChanged(m_revision);
}

std::optional<Node> Library::node(const std::optional<QString>& id) const
{
    if (!id) return std::nullopt;
    auto it = m_nodes.constFind(*id);
    if (it == m_nodes.constEnd()) return std::nullopt;
    return *it;
}

// The pointer is good only until m_nodes next changes; copy the node before any edit.
const Node* Library::nodePtr(const QString& id) const
{
    auto it = m_nodes.constFind(id);
    return it == m_nodes.constEnd() ? nullptr : &*it;
}

// An id in the list without a loaded node is passed over, so the result can be shorter than
// childCount says.
QList<Node> Library::children(const std::optional<QString>& parent) const
{
    QList<Node> out;
    auto list = m_children.constFind(parent.value_or(QString()));
    if (list == m_children.constEnd()) return out;
    out.reserve(list->size());
    for (const QString& id : *list)
        if (const Node* n = nodePtr(id)) out.push_back(*n);
    return out;
}

int Library::childCount(const QString& parentKey) const
{
    auto list = m_children.constFind(parentKey);
    return list == m_children.constEnd() ? 0 : static_cast<int>(list->size());
}

QList<FolderPeek> Library::folderPeeks(const QString& parentKey) const
{
    QList<FolderPeek> out;
    auto list = m_children.constFind(parentKey);
    if (list == m_children.constEnd()) return out;
    // The last three children, newest place in the order first: with five the loop visits 4, 3 and
    // 2, with two it visits 1 and 0. A missing node leaves a gap that no earlier child fills.
    const qsizetype from = std::max<qsizetype>(0, list->size() - 3);
    for (qsizetype i = list->size() - 1; i >= from; --i) {
        const Node* n = nodePtr(list->at(i));
        if (!n) continue;
        out.push_back(FolderPeek{n->id, n->kind, n->color, n->mime.value_or(QString()), n->title, n->icon});
    }
    return out;
}

// Runs from the outermost folder down to the item, which is itself the last entry. An unknown id
// gives an empty list.
QList<Node> Library::ancestors(const QString& id) const
{
    QList<Node> chain;
    QSet<QString> seen; // a circular chain stops at the first id seen twice
    std::optional<QString> current = id;
    while (current && !seen.contains(*current)) {
        const Node* n = nodePtr(*current);
        if (!n) break;
        seen.insert(*current);
        chain.prepend(*n);
        current = n->parentID;
    }
    return chain;
}

// True when the item or a folder above it carries deletedAt. The budget ends a circular chain: 512
// nodes are examined, and on reaching a 513th the answer is false. An unknown id or a missing
// parent also gives false.
bool Library::isTrashed(const QString& id, const QHash<QString, Node>& nodes)
{
    QString current = id;
    int budget = 512;
    for (;;) {
        auto it = nodes.constFind(current);
        if (it == nodes.constEnd()) return false;
        if (budget == 0) return false;
        --budget;
        if (it->deletedAt) return true;
        if (!it->parentID) return false;
        current = *it->parentID;
    }
}

std::optional<Space> Library::space() const
{
    if (m_spaces.empty()) return std::nullopt;
    return m_spaces.front();
}

std::optional<QString> Library::url(const QString& path, const QString& root, const QString& what)
{
    return StoredPlaces(root).url(path, what);
}

std::optional<QString> Library::url(const Node& node) const
{
    StoredPlaces places(m_root);
    return url(node, places);
}

std::optional<QString> Library::url(const Node& node, StoredPlaces& places)
{
    if (!node.path) return std::nullopt;
    return places.url(*node.path, QStringLiteral("item ") + node.id);
}

// An absolute path belongs to a linked item, which is meant to lie elsewhere, so it does not
// count.
bool Library::leadsOutside(const Node& node) const
{
    return node.path && !node.path->startsWith(u'/') && StoredPlace::leadsOutside(m_root, *node.path);
}

QString Library::shotURL(const QString& id) const
{
    return dataPlace(m_dataDir + QStringLiteral("/shots"), id,
                     m_cardCaches.nativeShots().contains(id) ? QStringLiteral(".jpg") : QStringLiteral(".webp"));
}

QString Library::thumbURL(const QString& id) const
{
    return thumbPlace(m_dataDir, id);
}

// Without `parents` all lists are rebuilt, with them only those named. An empty set skips the walk
// over the nodes, yet still reaches setChildren and raises the counters.
void Library::rebuildChildren(const std::optional<QSet<std::optional<QString>>>& parents)
{
    std::optional<QSet<QString>> keys;
    if (parents) {
        keys.emplace();
        for (const auto& p : *parents) keys->insert(p.value_or(QString()));
    }
    // The parent ids of one load share their text, so a node finds its group
    // by the text's storage and the value is looked up once per storage.
    static const QString top;
    ChildLists lists;
    std::unordered_map<const QChar*, size_t> groupOfStorage;
    if (!keys || !keys->isEmpty()) {
        using Item = QHash<QString, Node>::const_iterator;
        // `far` asks for the node's own fields; `near` asks for the text they point to, whose
        // address can be read only from those fields. Both only warm the cache and do not affect
        // the result.
        const auto far = [](Item it) {
            fetch(&it.key());
            fetch(&it->parentID);
            fetch(&it->position);
            fetch(&it->deletedAt);
        };
        const auto near = [](Item it) {
            fetch(it.key().constData());
            fetch(it->position.constData());
        };
        walkFetchingAhead(m_nodes.cbegin(), m_nodes.cend(), far, near, [&](Item it) {
            const Node& n = *it;
            // A trashed node is missing from its parent's list, but its own children are still
            // listed under its id.
            if (n.deletedAt) return;
            const QString& key = n.parentID ? *n.parentID : top;
            if (keys && !keys->contains(key)) return;
            // The storage address is only a shortcut. Equal ids held in different storage each go
            // through lists.group by value. The addresses hold because m_nodes is not changed
            // during the walk.
            auto [storage, unseen] = groupOfStorage.try_emplace(key.constData(), 0);
            if (unseen) storage->second = lists.group(key);
            lists.add(storage->second, it.key(), n.position);
        });
    }
    setChildren(std::move(lists).build(), keys);
}

// With `keys`, only those lists are touched, and a key absent from `built` means a parent with no
// children left. When the last child of f is trashed, keys has f, built does not, and the entry is
// removed.
void Library::setChildren(QHash<QString, QStringList> built, const std::optional<QSet<QString>>& keys)
{
    if (!keys) {
        if (built != m_children) {
            m_children = std::move(built);
            Q_EMIT childrenChanged();
        }
    } else {
        for (const QString& key : *keys) {
            auto b = built.find(key);
            if (b != built.end()) {
                auto current = m_children.find(key);
                if (current == m_children.end() || *current != *b) {
                    // The signal goes out once for each list that changed, so one call can send
                    // several.
                    m_children.insert(key, *b);
                    Q_EMIT childrenChanged();
                }
            } else if (m_children.remove(key)) {
                Q_EMIT childrenChanged();
            }
        }
    }
    // Both counters rise even when no list differed, and the search index is scheduled as well.
    ++m_treeRevision;
    bumpRevision();
    if (SearchIndexing* index = SearchIndexing::current()) index->schedule();
}

// Writes the entry in place, past setNode, so it signals for itself. The tree revision stays,
// since an address changes neither order nor parents.
void Library::setLoadedURL(const QString& id, const QString& url)
{
    auto node = m_nodes.find(id);
    if (node == m_nodes.end() || node->url == url) return;
    node->url = url;
    Q_EMIT nodesChanged();
    bumpRevision();
}

// Also false while no database is open.
bool Library::dataFolderGone() const
{
    return m_db && m_db->fileGone();
}

QString Library::dataFolderGoneSentence() const
{
    return dataFolderGoneSentence(name());
}

QString Library::dataFolderGoneSentence(const QString& name)
{
    return QStringLiteral("Corbelia’s data folder in “") + name +
           QStringLiteral("” was removed, so nothing more can be saved. Quit, put the folder back, and open the "
                          "library again.");
}

void Library::recordFailure(const QString& sentence)
{
    // Whatever failed, with the data folder gone the one thing to say is
    // that nothing lasts any more, and what the person can do.
    m_lastFailure = dataFolderGone() ? dataFolderGoneSentence() : sentence;
    log(QStringLiteral("%@"), *m_lastFailure);
}

namespace {

// The roots whose removed data folder this run has told of.
std::set<QString>& toldFolderGone()
{
    static std::set<QString> roots;
    return roots;
}

} // namespace

void Library::reportFailure(const QString& sentence)
{
    // Must come first: it sets m_lastFailure, which the alert below shows. A tool server, or a run
    // without notices, stops after this record.
    recordFailure(sentence);
    LibraryNotices* notices = LibraryNotices::current();
    if (!notices || isToolServer()) return;
    if (!dataFolderGone()) {
        // With the data folder in place, each failure gets its own toast.
        notices->show(sentence);
    } else if (toldFolderGone().insert(m_root).second) {
        // Said once, whole, until the person dismisses it: what to do is at
        // the sentence's end, and every later write is refused the same way.
        notices->alert(*m_lastFailure);
    }
}

} // namespace corbelia
