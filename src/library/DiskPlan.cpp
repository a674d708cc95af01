#include "library/DiskPlan.h"

#include "platform/Unicode.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace corbelia {

namespace {

bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// Texts that are canonically equivalent are the same name.
bool sameName(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool isTop(const QString& path)
{
    return path.isEmpty() || path == u"/" || path == u".";
}

// More than one second apart; exactly one second is still the same content.
bool timesDiffer(Date a, Date b)
{
    return std::fabs(a.seconds - b.seconds) > 1.0;
}

} // namespace

QString DiskPlan::pathKey(const QString& path, bool ignoresCase)
{
    if (!ignoresCase) return path;
    if (isAscii(path)) return path.toLower();
    return ulower(path);
}

QString DiskPlan::parentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return QString();
    if (slash == 0) return QStringLiteral("/");
    return path.left(slash);
}

QString DiskPlan::name(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString DiskPlan::pathExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) return QString();
    return name.mid(dot + 1);
}

DiskPlan::Result DiskPlan::plan(const Listing& listing, const QList<Known>& known,
                                const QHash<quint64, QString>& restorable, const QSet<QString>& folders, bool final,
                                bool ignoresCase)
{
    const auto key = [ignoresCase](const QString& path) { return pathKey(path, ignoresCase); };
    Result result;

    QSet<QString> listed;
    listed.reserve(listing.size());
    qsizetype entryCount = 0;
    for (auto it = listing.cbegin(); it != listing.cend(); ++it) {
        listed.insert(key(it.key()));
        entryCount += it.value().size();
    }
    QHash<QString, const Entry*> entries;
    entries.reserve(entryCount);
    for (const QList<Entry>& list : listing)
        for (const Entry& entry : list) entries.insert(key(entry.path), &entry);
    // Each path's key is made once; a parent's key is the key cut at its
    // last "/", since composing and lower-casing never move a "/".
    std::vector<QString> knownKeys;
    knownKeys.reserve(static_cast<size_t>(known.size()));
    QHash<QString, const Known*> knownByKey;
    knownByKey.reserve(known.size());
    for (const Known& item : known) {
        knownKeys.push_back(key(item.path));
        knownByKey.insert(knownKeys.back(), &item);
    }

    // Known items in folders that were read.
    struct Missing {
        const Known* item;
        const QString* key;
    };
    QList<Missing> missing;
    for (qsizetype i = 0; i < known.size(); ++i) {
        const Known& item = known[i];
        const QString& itemKey = knownKeys[static_cast<size_t>(i)];
        if (!listed.contains(parentPath(itemKey))) continue;
        const Entry* entry = entries.value(itemKey);
        if (!entry || entry->folder != item.folder) {
            missing.append({&item, &itemKey});
            continue;
        }
        if (!sameName(name(entry->path), name(item.path))) {
            // Same key, other letter case: a rename the disk may still be making.
            if (final)
                result.actions.append(Action::moved(item.id, *entry));
            else
                result.recheck.insert(parentPath(item.path));
            continue;
        }
        if (!item.folder && item.modified
            && ((item.size && *item.size != entry->size) || timesDiffer(entry->modified, *item.modified))) {
            result.actions.append(Action::changed(item.id, *entry));
            continue;
        }
        if (!item.inode || *item.inode != entry->inode || (!item.folder && !item.modified))
            result.actions.append(Action::identity(item.id, *entry));
    }

    // Arrival candidates: new items whose parent folder the library knows.
    // Items inside a folder it does not know yet wait until that folder is added.
    struct Candidate {
        const Entry* entry;
        const QString* key;
    };
    QList<Candidate> candidates;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const Entry* entry = it.value();
        if (entry->generated) continue;
        const Known* same = knownByKey.value(it.key());
        if (same && same->folder == entry->folder) continue;
        if (folders.contains(parentPath(it.key()))) candidates.append({entry, &it.key()});
    }

    if (!final) {
        for (const Missing& gone : missing) result.recheck.insert(parentPath(gone.item->path));
        for (const Candidate& candidate : candidates) result.recheck.insert(parentPath(candidate.entry->path));
        return result;
    }

    // Identities of the candidates; one met twice can be the target of no move.
    QHash<quint64, const Candidate*> byIdentity;
    QSet<quint64> shared;
    byIdentity.reserve(candidates.size());
    for (const Candidate& candidate : candidates) {
        if (byIdentity.contains(candidate.entry->inode)) shared.insert(candidate.entry->inode);
        byIdentity.insert(candidate.entry->inode, &candidate);
    }

    // Moves, in the order of the known items.
    QSet<QString> claimed;
    QList<Missing> gone;
    for (const Missing& lost : missing) {
        const Known* item = lost.item;
        const Candidate* target =
            (item->inode && !shared.contains(*item->inode)) ? byIdentity.value(*item->inode) : nullptr;
        if (!target || target->entry->folder != item->folder || claimed.contains(*target->key)) {
            gone.append(lost);
            continue;
        }
        result.actions.append(Action::moved(item->id, *target->entry));
        claimed.insert(*target->key);
    }

    // Arrivals, a folder always before what is inside it.
    if (ignoresCase) {
        QHash<const Entry*, QString> composed;
        composed.reserve(candidates.size());
        for (const Candidate& candidate : candidates)
            composed.insert(candidate.entry, candidate.entry->path.normalized(QString::NormalizationForm_C));
        std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
            return composed.value(a.entry) < composed.value(b.entry);
        });
    } else {
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate& a, const Candidate& b) { return a.entry->path < b.entry->path; });
    }
    QSet<QString> restoredIDs;
    for (const Candidate& candidate : candidates) {
        if (claimed.contains(*candidate.key)) continue;
        const Entry& entry = *candidate.entry;
        const auto restoring = restorable.constFind(entry.inode);
        // One node comes back once; a second name of the same file (a hard
        // link) is new.
        if (restoring != restorable.cend() && !restoredIDs.contains(*restoring)) {
            restoredIDs.insert(*restoring);
            result.actions.append(Action::restored(*restoring, entry));
        } else {
            result.actions.append(Action::added(entry));
        }
    }

    // Removals; an item inside a removed folder goes with it.
    QSet<QString> goneFolders;
    for (const Missing& lost : gone)
        if (lost.item->folder) goneFolders.insert(*lost.key);
    for (const Missing& lost : gone) {
        QString ancestor = parentPath(*lost.key);
        for (;;) {
            if (isTop(ancestor)) {
                result.actions.append(Action::removed(lost.item->id));
                break;
            }
            if (goneFolders.contains(ancestor)) break;
            ancestor = parentPath(ancestor);
        }
    }
    return result;
}

} // namespace corbelia
