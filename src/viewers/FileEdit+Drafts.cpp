/*
 * Keeps editors' unsaved work on disk, one JSON file per node id. Writes and deletions run in the
 * background on one queue, while a map in memory holds the state each draft will have once the
 * queue has caught up. Reading a draft therefore drains the queue first. When a save ends after
 * its editor has moved on, the draft left behind is compared with what was written, then removed
 * or carried over to the file's new time.
 */
#include "viewers/FileEdit.h"

#include "library/Library.h"
#include "platform/AtomicFile.h"
#include "platform/PreviewKind.h"
#include "platform/SerialQueue.h"
#include "viewers/MarkdownMerge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

namespace corbelia {

namespace {

// Draft names come from node ids; only an id shaped like a UUID names a
// file, so no id can lead a draft path out of the drafts folder.
bool uuidShaped(const QString& id)
{
    // The \A and \z anchors hold the match to the whole string; a $ at the end would also let a
    // trailing line break through.
    static const QRegularExpression shape(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    return shape.match(id).hasMatch();
}

QString draftsFolder(const Library& library)
{
    return library.root() + QStringLiteral("/.corbelia/drafts");
}

std::optional<FileDraft> readDraftFile(const QString& url)
{
    QFile file(url);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return FileDraft::decode(file.readAll());
}

} // namespace

SerialQueue& FileEdit::draftQueue()
{
    // Left to the process, so that a late caller stays safe; its worker
    // writes what is queued and ends when the application object goes,
    // rather than run on while the process tears down.
    static SerialQueue* queue = [] {
        auto* made = new SerialQueue(QStringLiteral("corbelia.drafts"));
        qAddPostRoutine([] { draftQueue().finish(); });
        return made;
    }();
    return *queue;
}

// Keyed by draft path. Callers change it before they queue the disk work, and the queued closures
// leave it alone, so it can run ahead of the disk but stays in step with the latest request.
QHash<QString, bool>& FileEdit::draftKnown()
{
    static QHash<QString, bool> known;
    return known;
}

QString FileEdit::draftURL(const Library& library, const QString& id)
{
    if (!uuidShaped(id)) return QString();
    return draftsFolder(library) + QLatin1Char('/') + id + QStringLiteral(".json");
}

bool FileEdit::hasDraft(const Library& library, const QString& id)
{
    const QString url = draftURL(library, id);
    if (url.isEmpty()) return false;
    const auto known = draftKnown().constFind(url);
    if (known != draftKnown().constEnd()) return *known;
    // The disk is asked once per path; from then on the map answers, so a draft file added by
    // other means goes unnoticed.
    const bool exists = QFileInfo::exists(url);
    draftKnown().insert(url, exists);
    return exists;
}

void FileEdit::saveDraft(const Library& library, const FileDraft& draft, const QString& id)
{
    const QString url = draftURL(library, id);
    if (url.isEmpty()) return;
    draftKnown().insert(url, true);
    // The closure takes copies of the draft and both paths, so it needs neither the library nor
    // the session when it runs.
    draftQueue().async([draft, folder = draftsFolder(library), url] { writeDraftFile(draft, folder, url); });
}

void FileEdit::removeDraft(const Library& library, const QString& id)
{
    if (!hasDraft(library, id)) return;
    const QString url = draftURL(library, id);
    draftKnown().insert(url, false);
    draftQueue().async([url] { deleteDraftFile(url); });
}

void FileEdit::flushDrafts()
{
    draftQueue().sync([] {});
}

std::optional<FileDraft> FileEdit::readDraft(const Library& library, const QString& id)
{
    if (!hasDraft(library, id)) return std::nullopt;
    // The map may already say true while the write is still queued; without this wait the file
    // could be missing or hold the previous draft.
    flushDrafts();
    return readDraftFile(draftURL(library, id));
}

void FileEdit::writeDraftFile(const FileDraft& draft, const QString& folder, const QString& url)
{
    const QByteArray bytes = draft.encoded();
    if (bytes.isEmpty()) return;
    QDir().mkpath(folder);
    AtomicFile::write(url, bytes);
}

void FileEdit::deleteDraftFile(const QString& url)
{
    QFile::remove(url);
}

bool FileEdit::pageMatchesText(const QString& text, const QString& doc)
{
    return MarkdownMerge(text).markdown(doc) == text;
}

void FileEdit::settleDraft(const Library& library, const Node& node, std::optional<double> base, const QString& text,
                           const std::optional<QString>& page, double modified)
{
    if (!base || !hasDraft(library, node.id)) return;
    const std::optional<FileDraft> draft = readDraft(library, node.id);
    // Only a draft made against the same file time as the finished save is comparable. One with
    // another base or version is left as it is.
    if (!draft || draft->v != 1 || std::abs(draft->base - *base) >= sameTime) return;
    bool written = false;
    if (draft->text) written = *draft->text == text;
    else if (draft->doc && previewKind(node.title, node.mime) == PreviewKind::markdown)
        written = pageMatchesText(text, *draft->doc);
    else written = draft->doc && page && *draft->doc == *page;
    // The draft is looked up again before acting on it: if it has gone, or its `at` shows a newer
    // one took its place, the comparison above no longer applies.
    if (!hasDraft(library, node.id)) return;
    const std::optional<FileDraft> again = readDraft(library, node.id);
    if (!again || again->v != 1 || again->at != draft->at) return;
    if (written) {
        removeDraft(library, node.id);
        return;
    }
    // The draft holds edits the save did not include. With a base of 100 and a save that left the
    // file at 105, it now says 105, so the session's own save does not pass for a change made
    // elsewhere.
    FileDraft rebased = *again;
    rebased.base = modified;
    saveDraft(library, rebased, node.id);
}

} // namespace corbelia
