/*
 * Holds the one pending delete-for-good question and words the dialog that shows it. The caller's
 * ask() stores its callbacks and then the question; a change of question is announced through
 * askingChanged, and confirm() hands a matching question to the stored delete action.
 * closingReturn() works from the time the last question closed, so that a Return meant for the
 * dialog does not act again on the list. The wording sorts the items into those that go and those
 * that are merely linked and stay on disk.
 */
#include "trash/TrashForever.h"

#include "canvas/model/CanvasModel.h"
#include "interface/Animated.h"
#include "interface/Motion.h"
#include "library/Library.h"
#include "platform/PlatformWords.h"

#include <QHash>
#include <QLocale>

namespace corbelia {

namespace {

// An untitled item would leave empty quotes in the question, so it gets a fixed name instead.
QString shownTitle(const Node& node)
{
    return node.title.isEmpty() ? QStringLiteral("Corbelia") : node.title;
}

// An absolute path marks an item whose file or folder lies outside the library and stays when the
// item is deleted. An item with no path, or a relative one, counts as the library's own.
bool linked(const Node& node)
{
    return node.path && node.path->startsWith(u'/');
}

// The linked items below a folder; the walk stops at the first linked item
// of each branch, so a linked folder inside a linked folder counts once.
int nestedLinked(const QString& folder, const QHash<QString, QStringList>& children, const Library& library)
{
    int count = 0;
    QStringList stack = children.value(folder);
    QSet<QString> seen; // a damaged parent chain must not loop
    while (!stack.isEmpty()) {
        const QString id = stack.takeLast();
        if (seen.contains(id)) continue;
        seen.insert(id);
        const Node* node = library.nodePtr(id);
        if (!node) continue;
        if (linked(*node)) {
            ++count;
            // Not descending here keeps the count at what the reader would recognise: a folder
            // holding a linked folder with ten linked files in it, and one plain file, gives 1.
            continue;
        }
        stack.append(children.value(id));
    }
    return count;
}

} // namespace

TrashForever& TrashForever::shared()
{
    // Created on first use and never deleted, so the reference stays valid until the process ends.
    static TrashForever* one = new TrashForever;
    return *one;
}

void TrashForever::setAsking(const std::optional<TrashForeverAsk>& asking)
{
    // Asking an equal question again emits nothing, though ask() has by then already replaced the
    // model and both callbacks.
    if (asking == m_asking) return;
    // Only going from a question to none stamps the time; swapping one question for another is not
    // a close.
    if (m_asking && !asking) m_closedAt = Animated::now();
    m_asking = asking;
    // Emitted last, because slots read the new state back through asking().
    Q_EMIT askingChanged();
}

bool TrashForever::closingReturn(bool autoRepeat)
{
    if (!m_closedAt || m_asking) return false;
    // The dialog's own fade out.
    if (Animated::now() - *m_closedAt < 0.11 * slowMotion()) return true;
    // The key that closed it, still held down.
    if (autoRepeat) return true;
    m_closedAt.reset();
    return false;
}

// The callbacks must be in place before setAsking(), since its signal reaches the dialog layer at
// once and the layer calls everything() to word an "all" question.
void TrashForever::ask(const TrashForeverAsk& question, CanvasModel* model, std::function<QList<Node>()> everything,
                       std::function<void(const TrashForeverAsk&)> remove)
{
    m_model = model;
    m_everything = std::move(everything);
    m_delete = std::move(remove);
    setAsking(question);
}

void TrashForever::dismiss()
{
    if (m_asking) setAsking(std::nullopt);
}

// A question that was dismissed or replaced since the caller saw it no longer equals m_asking, and
// nothing is deleted. Two "all" questions are equal whatever their nodes.
void TrashForever::confirm(const TrashForeverAsk& question)
{
    if (!m_asking || !(*m_asking == question) || !m_delete) return;
    // The action closes the question first, so a second confirm finds none.
    // Copies: the action clears the question the caller may have handed in.
    const auto remove = m_delete;
    const TrashForeverAsk asked = question;
    remove(asked);
}

QString TrashForever::title(const TrashForeverAsk& question)
{
    if (question.all) return QStringLiteral("Empty the Trash?");
    // The item's own title is left as it is; only the fixed words are ours.
    if (question.nodes.size() == 1)
        return QStringLiteral("Delete “") + shownTitle(question.nodes.first()) + QStringLiteral("” forever?");
    return QStringLiteral("Delete ") + QLocale().toString(question.nodes.size()) + QStringLiteral(" items forever?");
}

// Counts two things: `inside`, the given items the library holds itself, and `linkedCount`, the
// linked ones among them or below their folders. One plain folder with two linked files in it
// gives 1 and 2, hence "The folder is deleted from this Mac with what’s in it, but 2 linked files
// and folders stay where they are on your Mac."
QString TrashForever::message(const QList<Node>& nodes, bool all, const Library& library)
{
    const QLocale locale;
    int linkedCount = 0;
    int inside = 0;
    // The parent-to-children map takes a pass over the whole library, so it is built at the first
    // plain folder and reused for the later ones.
    std::optional<QHash<QString, QStringList>> children;
    for (const Node& node : nodes) {
        if (linked(node)) {
            ++linkedCount;
            continue;
        }
        ++inside;
        if (node.kind != NodeKind::folder) continue;
        if (!children) {
            children.emplace();
            for (const Node& each : library.nodes())
                if (each.parentID) (*children)[*each.parentID].push_back(each.id);
        }
        linkedCount += nestedLinked(node.id, *children, library);
    }
    const std::optional<Node> single = nodes.size() == 1 ? std::optional<Node>(nodes.first()) : std::nullopt;
    const bool singleFolder = single && single->kind == NodeKind::folder;
    const QString undone = QStringLiteral(" This can’t be undone.");
    const QString phrase = linkedCount == 1
                               ? QStringLiteral("a linked file or folder stays where it is on your Mac")
                               : locale.toString(linkedCount) +
                                     QStringLiteral(" linked files and folders stay where they are on your Mac");
    QString sentence;
    // Some of it goes and some stays. A single folder here is a plain one, because a linked one
    // would leave `inside` at 0.
    if (linkedCount > 0 && inside > 0) {
        if (singleFolder)
            sentence =
                QStringLiteral("The folder is deleted from this Mac with what’s in it, but ") + phrase + u'.' + undone;
        else
            sentence = locale.toString(inside) + u' ' +
                       (inside == 1 ? QStringLiteral("item is") : QStringLiteral("items are")) +
                       QStringLiteral(" deleted from this Mac with what’s in ") +
                       (inside == 1 ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral("; ") + phrase +
                       u'.' + undone;
    } else if (linkedCount > 0) {
        // Every given item is itself linked, so no file on disk is touched and the sentence speaks
        // of forgetting.
        if (singleFolder)
            sentence = QStringLiteral("Corbelia forgets it: the folder and its files stay where they are on your Mac. "
                                      "What was added to it in Corbelia is deleted. This can’t be undone.");
        else if (single)
            sentence =
                QStringLiteral("Corbelia forgets it: the file stays where it is on your Mac. This can’t be undone.");
        else
            sentence = QStringLiteral("Corbelia forgets them: their files and folders stay where they are on your Mac. "
                                      "What was added to them in Corbelia is deleted. This can’t be undone.");
    } else if (!all) {
        // From here on nothing is linked, and only now does it matter whether the whole trash was
        // asked about.
        if (!single)
            sentence = QStringLiteral("These ") + locale.toString(nodes.size()) +
                       QStringLiteral(" items are deleted from this Mac, with everything in them.") + undone;
        else if (singleFolder)
            sentence = QStringLiteral("The folder and everything in it are deleted from this Mac.") + undone;
        else
            sentence = QStringLiteral("It’s deleted from this Mac.") + undone;
    } else if (nodes.size() == 1) {
        sentence = QStringLiteral("The item in the Trash is deleted from this Mac, with everything in them.") + undone;
    } else {
        sentence = QStringLiteral("All ") + locale.toString(nodes.size()) +
                   QStringLiteral(" items in the Trash are deleted from this Mac, with everything in them.") + undone;
    }
    return platformWords(sentence);
}

} // namespace corbelia
