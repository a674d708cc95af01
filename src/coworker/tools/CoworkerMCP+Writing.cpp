/*
 * Makes pages and folders and changes page text on the coworker's behalf. Requests are checked and
 * measured before the library is touched, and refusals leave as a thrown Failure whose text is the
 * answer. Changes saved here are then logged as a record holding what is needed to go back, and
 * announced with postLibraryChanged. Writes and edits to a page listed in m_openPages go through
 * the same checks but are not saved or logged here, since the open editor makes them. Other writes
 * and edits share rewritePage, which hands the page's stored text to a callback.
 */
#include "coworker/tools/CoworkerMCP.h"

#include "coworker/engine/CoworkerPrompt.h"
#include "coworker/engine/PageWrites.h"
#include "library/FolderFailure.h"
#include "library/Library.h"
#include "pages/document/PageMarkdown.h"
#include "pages/document/PageTrouble.h"

#include <QJsonDocument>

namespace corbelia {

namespace {

// Stands in for a page with no stored text. Its 27 characters are also the size that counts as
// nothing kept when a page is new or its text is replaced.
const QString emptyDocument = QStringLiteral("{\"type\":\"doc\",\"content\":[]}");

QJsonObject documentFromMarkdown(const QString& markdown)
{
    return PageMarkdown::document(CoworkerPrompt::isolateMarkers(markdown));
}

// A move record's item: where it was, and where the library holds it now.
QJsonObject moveItem(const Node& before, const std::optional<Node>& after)
{
    // No parent is written as an explicit null, so the key is present in every record.
    const auto parent = [](const SlimOptional<QString>& id) { return id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null); };
    return QJsonObject{{QStringLiteral("id"), before.id},
                       {QStringLiteral("parent"), parent(before.parentID)},
                       {QStringLiteral("x"), before.x},
                       {QStringLiteral("y"), before.y},
                       {QStringLiteral("position"), before.position},
                       {QStringLiteral("afterParent"), after ? parent(after->parentID) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("afterX"), after ? after->x : before.x},
                       {QStringLiteral("afterY"), after ? after->y : before.y}};
}

// The page store's bound in the words of a refusal.
QString storedBound()
{
    return QStringLiteral("a page keeps at most ") + QString::number(PageTroubles::storedLimit) +
           QStringLiteral(" characters as stored");
}

// Whether a text of markdown could never fit a page, without turning it into
// a document first: at least one stored character stays of every two that
// show, so past twice the bound it cannot fit.
bool plainlyTooLarge(const QString& markdown)
{
    // The count below can't exceed the text's length, so a text within twice the bound is settled
    // without a loop.
    if (markdown.size() <= 2 * PageTroubles::storedLimit) return false;
    qsizetype shown = 0;
    // Whitespace is left out, so a long run of blanks alone never gets a text refused at this
    // point.
    for (const QChar c : markdown) shown += c.isSpace() ? 0 : 1;
    return shown > 2 * PageTroubles::storedLimit;
}

// About how many characters of text fit in `room` stored characters, when
// `text` characters took `cost` of them.
qint64 textThatFits(qint64 room, qint64 text, qint64 cost)
{
    if (room <= 0) return 0;
    if (cost <= 0 || text <= 0) return room;
    return qint64(double(room) * double(text) / double(cost));
}

} // namespace

// Throws if the page would be too large, otherwise returns quietly. A missing title means the page
// doesn't exist yet, which changes the wording. kept is the stored size the page has without the
// new text, and text is the length of what was given. A missing after means the caller already
// knows the text can't fit, so no document was built.
void CoworkerMCP::refuseIfTooLarge(const std::optional<QString>& title, qsizetype kept, const std::optional<QString>& after,
                                   qsizetype text)
{
    // A page past the store's bounds opens read-only in the window, where
    // neither the person nor the coworker could change it again.
    const bool tooLong = !after || after->size() > PageTroubles::storedLimit;
    // The length is tested first, so a tooLarge answer here concerns a page within the stored
    // limit. That is why it is explained by the paragraph limit below.
    if (!tooLong && PageTroubles::check(*after) != PageTrouble::tooLarge) return;
    const QString whom = title ? QStringLiteral("“") + *title + QStringLiteral("”") : QStringLiteral("a page");
    const QString outcome = title ? QStringLiteral(", so nothing was written.") : QStringLiteral(", so nothing was created.");
    if (!tooLong)
        throw Failure(QStringLiteral("That's more than ") + whom + QStringLiteral(" can hold: one paragraph keeps at most ") +
                      QString::number(PageTroubles::paragraphLimit) + QStringLiteral(" characters") + outcome +
                      QStringLiteral(" Break the text into paragraphs."));
    // Without a document the cost is taken as equal to the text, so the estimate is simply the
    // room left. An edit that shrinks the page gives a negative cost, which textThatFits treats
    // the same way.
    const qint64 fits = textThatFits(PageTroubles::storedLimit - kept, text, after ? after->size() - kept : text);
    throw Failure(QStringLiteral("That's more than ") + whom + QStringLiteral(" can hold: about ") + QString::number(fits) +
                  (title && kept > emptyDocument.size() ? QStringLiteral(" more") : QString()) +
                  QStringLiteral(" characters of text fit (") + storedBound() + u')' + outcome);
}

// Call this after the move, with node copies taken before it: the old places come from the copies
// and the new ones from the library.
QJsonObject CoworkerMCP::moveRecord(const QList<Node>& moved) const
{
    QJsonArray items;
    for (const Node& node : moved) items.append(moveItem(node, m_library.node(node.id)));
    return QJsonObject{{QStringLiteral("op"), QStringLiteral("move")}, {QStringLiteral("items"), items}};
}

QString CoworkerMCP::createPage(const QJsonObject& arguments)
{
    const QString title = stringArgument(arguments, QStringLiteral("title")).value_or(QStringLiteral("Corbelia"));
    const QString markdown = stringArgument(arguments, QStringLiteral("markdown")).value_or(QString());
    const std::optional<QString> folder = targetFolder(arguments);
    // Measured before anything is made: a page too large to keep is no page.
    if (plainlyTooLarge(markdown)) refuseIfTooLarge(std::nullopt, emptyDocument.size(), std::nullopt, markdown.size());
    const std::optional<QString> json = PageMarkdown::documentJSON(CoworkerPrompt::isolateMarkers(markdown));
    if (json) refuseIfTooLarge(std::nullopt, emptyDocument.size(), json, markdown.size());
    const QPointF at = placement(folder, 0);
    // From here on the page exists, so a failed save further down can't be answered as if nothing
    // had been made.
    const std::optional<Node> page = m_library.newNode(NodeKind::page, title, folder, at);
    if (!page) throw Failure(failureText(QStringLiteral("Couldn't create the page.")));
    const bool stored = json && m_library.savePage(page->id, *json);
    // The record names the opposite step, trashing the new page, and made marks it as a creation.
    // When no text was stored, after holds a document with one empty paragraph. It is logged
    // before the throw below, so a page left without its text is still on record.
    logChange(QJsonObject{{QStringLiteral("op"), QStringLiteral("trash")},
                          {QStringLiteral("ids"), QJsonArray{page->id}},
                          {QStringLiteral("made"), true},
                          {QStringLiteral("after"), stored ? *json : QStringLiteral("{\"type\":\"doc\",\"content\":[{\"type\":\"paragraph\"}]}")}});
    postLibraryChanged();
    // The id is given even in this failure, so the caller can write to the page that now exists
    // instead of creating another.
    if (json && !stored)
        throw Failure(QStringLiteral("Created page “") + title + QStringLiteral("” (id: ") + page->id +
                      QStringLiteral("), but its text couldn't be saved."));
    QString where = QStringLiteral("the top level");
    if (folder)
        if (const std::optional<Node> holder = m_library.node(*folder)) where = holder->title;
    return QStringLiteral("Created page “") + title + QStringLiteral("” (id: ") + page->id + QStringLiteral(") in ") + where +
           u'.';
}

QString CoworkerMCP::createFolder(const QJsonObject& arguments)
{
    const QString title = stringArgument(arguments, QStringLiteral("title")).value_or(QStringLiteral("New folder"));
    const std::optional<QString> folder = targetFolder(arguments);
    std::optional<NodeColor> color;
    if (const std::optional<QString> text = stringArgument(arguments, QStringLiteral("color"))) color = nodeColorFromText(*text);
    // Looked up before the folder is made, so a lookup that throws leaves no stray folder. These
    // copies also keep the old places that moveRecord needs later.
    const QList<Node> items = liveNodes(idsArgument(arguments, QStringLiteral("ids")));
    const QPointF at = placement(folder, 0);
    const std::optional<Node> made = m_library.newNode(NodeKind::folder, title, folder, at, color);
    if (!made) throw Failure(failureText(QStringLiteral("Couldn't create the folder.")));
    logChange(QJsonObject{{QStringLiteral("op"), QStringLiteral("trash")},
                          {QStringLiteral("ids"), QJsonArray{made->id}},
                          {QStringLiteral("made"), true}});
    postLibraryChanged();
    const QString opening = QStringLiteral("Created folder “") + title + QStringLiteral("” (id: ") + made->id + u')';
    if (items.isEmpty()) return opening + u'.';
    QStringList ids;
    for (const Node& item : items) ids << item.id;
    // The library may move only some of the items. Only the ids it reports back are logged and
    // counted.
    const QStringList reported = m_library.move(ids, made->id);
    QList<Node> moved;
    for (const Node& item : items)
        if (reported.contains(item.id)) moved << item;
    // The move gets a record of its own, after the folder's. If nothing moved, there is none.
    if (!moved.isEmpty()) {
        logChange(moveRecord(moved));
        postLibraryChanged();
    }
    // With three items given and two moved, the reply says "2 of 3 items" and adds the reason.
    const QString count = moved.size() == items.size()
                              ? countPhrase(moved.size())
                              : QString::number(moved.size()) + QStringLiteral(" of ") + QString::number(items.size()) +
                                    QStringLiteral(" items (") + failureText(QStringLiteral("the rest couldn't be moved")) + u')';
    return opening + QStringLiteral(" and moved ") + count + QStringLiteral(" into it.");
}

// verb only completes the refusal, as in "only pages have a body to edit."
Node CoworkerMCP::livePage(const QJsonObject& arguments, const QString& verb) const
{
    const Node node = liveNode(stringArgument(arguments, QStringLiteral("id")));
    if (node.kind != NodeKind::page)
        throw Failure(QStringLiteral("“") + node.title + QStringLiteral("” is a ") + toText(node.kind) +
                      QStringLiteral("; only pages have a body to ") + verb + u'.');
    return node;
}

// Throws for stored text that can't be read, so callers also use it purely as a check. A page with
// nothing stored yet gives the empty document.
QJsonObject CoworkerMCP::documentOf(const Node& page, const std::optional<QString>& stored)
{
    // A page whose stored text does not read shows read-only and empty: a
    // write would put the new words in place of everything it holds.
    if (const std::optional<QString> trouble = CoworkerPrompt::storedTrouble(page.title, stored))
        throw Failure(*trouble + QStringLiteral(", so the page was left unchanged."));
    const QJsonDocument parsed = QJsonDocument::fromJson(stored.value_or(emptyDocument).toUtf8());
    return parsed.isObject() ? parsed.object() : QJsonObject();
}

// change receives the stored text and returns the new one; entry is the reply, returned only once
// the save has succeeded. The record takes both texts from what changePage reports, not from an
// earlier read, so it matches what was actually replaced.
QString CoworkerMCP::rewritePage(const Node& page, const QString& entry, const PageSaving::Rewrite& change)
{
    const std::optional<PageSaving::Change> made = m_library.pageSaving().changePage(page.id, change);
    if (!made) {
        const QString failure = QStringLiteral("Couldn't save “") + page.title + QStringLiteral("”. Try again.");
        // A read-only refusal gets its own wording, since trying again would not help there.
        throw Failure(m_library.pageSaving().refusedAsReadOnly() ? unchangeableIn(m_library.root(), failure) : failure);
    }
    logChange(QJsonObject{{QStringLiteral("op"), QStringLiteral("page")},
                          {QStringLiteral("id"), page.id},
                          {QStringLiteral("doc"), made->before.value_or(emptyDocument)},
                          {QStringLiteral("after"), made->after}});
    postLibraryChanged();
    return entry;
}

QString CoworkerMCP::writePage(const QJsonObject& arguments)
{
    const Node page = livePage(arguments, QStringLiteral("write"));
    const std::optional<QString> text = stringArgument(arguments, QStringLiteral("text"));
    const std::optional<QString> mode = stringArgument(arguments, QStringLiteral("mode"));
    // A missing or unknown mode matches neither word, so the text is added at the end.
    const bool replace = mode == QStringLiteral("replace");
    const bool prepend = mode == QStringLiteral("prepend");
    // Nothing to add is no write: answered as one, it would pass for done.
    if (!text)
        throw Failure(QStringLiteral("Give the words to write as text (markdown); nothing was written to “") + page.title +
                      QStringLiteral("”."));
    // Blank text is refused only when adding. With replace it is a valid way to clear the page.
    if (!replace && text->trimmed().isEmpty())
        throw Failure(QStringLiteral("The text to write is empty, so nothing was added to “") + page.title +
                      QStringLiteral("”."));
    // Read first, even for the open editor to write: a page it shows
    // read-only takes no write from either.
    const std::optional<QString> stored = m_library.pageDoc(page.id);
    // Called for its throw alone; the result is dropped. It runs for replace too, where the old
    // text would otherwise be lost unread.
    documentOf(page, stored);
    // Refused before the markdown is converted, which spares the work for a text that can't fit.
    if (plainlyTooLarge(*text))
        refuseIfTooLarge(page.title, replace ? emptyDocument.size() : stored.value_or(emptyDocument).size(), std::nullopt,
                         text->size());
    // Converted once and used by whichever path follows.
    const QJsonObject made = documentFromMarkdown(*text);
    if (m_openPages.contains(page.id)) {
        // The open editor makes the write, but what could not be kept is
        // refused here, as for a page nobody has open.
        const std::optional<QString> after = pageJSON(made, documentOf(page, stored), replace, prepend, false);
        if (after)
            refuseIfTooLarge(page.title, replace ? emptyDocument.size() : stored.value_or(emptyDocument).size(), after,
                             text->size());
        return QStringLiteral("Written into “") + page.title + QStringLiteral("” (open on screen).");
    }
    const QString verb = replace ? QStringLiteral("Rewrote") : prepend ? QStringLiteral("Added to the top of") : QStringLiteral("Added to");
    // The callback works from the text it is handed, not from the copy read above, so the joining
    // and the size check fit what is being replaced. The check throws before the new text is
    // returned for saving.
    return rewritePage(page, verb + QStringLiteral(" “") + page.title + QStringLiteral("”."),
                       [&](const std::optional<QString>& now) {
                           const std::optional<QString> after = pageJSON(made, documentOf(page, now), replace, prepend, false);
                           if (!after) return after;
                           refuseIfTooLarge(page.title, replace ? emptyDocument.size() : now.value_or(emptyDocument).size(),
                                            after, text->size());
                           return after;
                       });
}

QString CoworkerMCP::editPage(const QJsonObject& arguments)
{
    const Node page = livePage(arguments, QStringLiteral("edit"));
    const std::vector<PageEdit> edits = pageEdits(arguments.value(QStringLiteral("edits")));
    if (edits.empty())
        throw Failure(QStringLiteral("Give the edits, each with old (words copied from the page) and new (what goes there)."));
    // Counts only the new words, not those they replace. It feeds the estimate in the refusal, not
    // the decision to refuse.
    qsizetype added = 0;
    for (const PageEdit& edit : edits) added += edit.replacement.size();
    // Shared by both paths below. PageEditFailure is turned into Failure, the type the other
    // refusals here use, with its message kept.
    const auto apply = [&](const std::optional<QString>& stored) {
        try {
            return applyPageEdits(edits, documentOf(page, stored));
        } catch (const PageEditFailure& failure) {
            throw Failure(failure.message());
        }
    };
    const QString count = QString::number(edits.size()) + QStringLiteral(" change") + (edits.size() == 1 ? QString() : QStringLiteral("s"));
    // Applied to the stored copy for the open editor too, so that an edit
    // whose old words are not there fails the same either way.
    if (m_openPages.contains(page.id)) {
        const std::optional<QString> stored = m_library.pageDoc(page.id);
        // The edited text is measured and then dropped; nothing is saved on this path.
        refuseIfTooLarge(page.title, stored.value_or(emptyDocument).size(), apply(stored), added);
        return QStringLiteral("Edited “") + page.title + QStringLiteral("” (") + count + QStringLiteral(", open on screen).");
    }
    return rewritePage(page, QStringLiteral("Edited “") + page.title + QStringLiteral("” (") + count + QStringLiteral(")."),
                       [&](const std::optional<QString>& stored) -> std::optional<QString> {
                           const QString after = apply(stored);
                           refuseIfTooLarge(page.title, stored.value_or(emptyDocument).size(), after, added);
                           return after;
                       });
}

} // namespace corbelia
