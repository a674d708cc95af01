// The screen following the coworker's tool calls: the items a turn read and
// changed, items opened and selected, fans stacked, and the pages that were
// open in an editor written through that editor, each change in the turn's
// undo log.
#include "coworker/Coworker.h"

#include "canvas/cards/Fans.h"
#include "canvas/model/CanvasModel.h"
#include "coworker/engine/CoworkerPrompt.h"
#include "coworker/engine/PageWrites.h"
#include "coworker/tools/ChangeLog.h"
#include "coworker/tools/FanRule.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "pages/document/OpenPages.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageMarkdown.h"
#include "pages/document/PageTrouble.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageReveal.h"
#include "pages/editor/PageTextView.h"
#include "panes/Panes.h"
#include "platform/JSONWriter.h"
#include "platform/Log.h"
#include "viewers/Viewer.h"
#include "websites/LinkCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>

namespace corbelia {

namespace {

const QString emptyDocument = QStringLiteral("{\"type\":\"doc\",\"content\":[]}");

QStringList stringList(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& item : value.toArray())
        if (item.isString()) out.append(item.toString());
    return out;
}

std::optional<QString> stringValue(const QJsonObject& input, const QString& key)
{
    const QJsonValue value = input.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QJsonObject parsedObject(const QString& json)
{
    const QJsonDocument parsed = QJsonDocument::fromJson(json.toUtf8());
    return parsed.isObject() ? parsed.object() : QJsonObject();
}

// What a write made from `base` does to the stored page: gives `ours` while
// the page is still `base`, else carries our change over onto what another
// writer stored since; nothing where both changed the same blocks.
PageSaving::Rewrite carriedOver(const QString& pageID, const QString& base, const QString& ours)
{
    return [pageID, base, ours](const std::optional<QString>& stored) -> std::optional<QString> {
        const QString now = stored.value_or(emptyDocument);
        if (now == base) return ours;
        const std::optional<QJsonObject> merged = PageDocument::mergeDocuments(parsedObject(base), parsedObject(ours), parsedObject(now));
        if (merged) return JSONWriter::string(*merged);
        log(QStringLiteral("coworker: page %@ was changed meanwhile where the coworker wrote; it was left as it is"),
            pageID);
        return std::nullopt;
    };
}

// Whether the page's stored text does not read or is too large to edit:
// its editors show it read-only and empty, and a write would put the
// coworker's words in place of everything it holds. The tool server
// refuses such a write; the window passes it by as well.
bool keepsStoredText(const QString& pageID)
{
    for (OpenPages::Editor* editor : OpenPages::shared().editors(pageID))
        if (const auto* shown = dynamic_cast<const PageEditorView::Coordinator*>(editor);
            shown && shown->trouble() != PageTrouble::none)
            return true;
    const std::optional<QString> stored = Library::shared().pageDoc(pageID);
    return stored && PageTroubles::check(*stored) != PageTrouble::none;
}

// The editor that takes the coworker's write: the focused one, else the first.
OpenPages::Editor* pageEditor(const QString& pageID)
{
    const std::vector<OpenPages::Editor*> editors = OpenPages::shared().editors(pageID);
    for (OpenPages::Editor* editor : editors)
        if (editor->focused()) return editor;
    return editors.empty() ? nullptr : editors.front();
}

// Whether the view now lies in a pane the strip no longer shows side by
// side: the focus must not go back to what the person cannot see.
bool isMovedAside(const QWidget& view)
{
    const QWidget* window = view.window();
    if (!window) return false;
    const Panes& panes = Panes::shared();
    const QStringList visible = panes.visible(panes.layoutWidth());
    const QRect shown = view.visibleRegion().boundingRect();
    const QPointF centre = view.mapTo(window, (shown.isEmpty() ? view.rect() : shown).center());
    bool aside = false, inView = false;
    for (auto it = panes.frames().cbegin(); it != panes.frames().cend(); ++it) {
        if (!it.value().contains(centre)) continue;
        (visible.contains(it.key()) ? inView : aside) = true;
    }
    return aside && !inView;
}

} // namespace

void Coworker::receiveTool(const QString& turnID, const QString& threadID, const QString& name, const QJsonObject& input)
{
    // Calls of a request that has ended or was stopped are ignored.
    if (m_liveTurn != turnID) return;
    QString tool = name;
    tool.remove(QStringLiteral("mcp__corbelia__"));
    noteToolItems(tool, input, threadID, turnID);
    followTool(tool, input);
}

void Coworker::noteToolItems(const QString& tool, const QJsonObject& input, const QString& threadID,
                             const QString& turnID)
{
    static const QSet<QString> reading = {QStringLiteral("read"), QStringLiteral("read_pages"), QStringLiteral("look")};
    static const QSet<QString> changing = {
        QStringLiteral("write_page"), QStringLiteral("rename"),    QStringLiteral("set_link_notes"),
        QStringLiteral("move"),       QStringLiteral("set_color"), QStringLiteral("arrange"),
        QStringLiteral("restore"),    QStringLiteral("make_fan"),  QStringLiteral("create_folder")};
    QStringList ids = stringList(input.value(QStringLiteral("ids")));
    if (const std::optional<QString> id = stringValue(input, QStringLiteral("id"))) ids.append(*id);
    if (ids.isEmpty()) return;
    const bool read = reading.contains(tool);
    if (!read && !changing.contains(tool)) return;
    // A write the page refuses changes nothing.
    if (tool == u"write_page") ids.removeIf(keepsStoredText);
    if (ids.isEmpty()) return;
    updateTurn(threadID, turnID, [&](CoworkerTurn& turn) {
        std::optional<QStringList>& list = read ? turn.used : turn.changed;
        list = TurnClosing::mergeIDs(list, ids);
    });
}

void Coworker::followTool(const QString& tool, const QJsonObject& input)
{
    CanvasModel* canvas = m_model.data();
    if (!canvas) return;
    Library& library = Library::shared();
    if (tool == u"open") {
        const std::optional<Node> node = library.node(stringValue(input, QStringLiteral("id")));
        if (!node) return;
        m_openedThisTurn = true;
        if (input.value(QStringLiteral("beside")).toBool(false))
            revealBeside(*node, std::nullopt, std::nullopt);
        else
            reveal(*node, std::nullopt, std::nullopt);
    } else if (tool == u"select") {
        QStringList keep;
        for (const QString& id : stringList(input.value(QStringLiteral("ids"))))
            if (library.node(id)) keep.append(id);
        if (keep.isEmpty()) return;
        const Node first = *library.node(keep.first());
        const bool covered = canvas->openPage() || canvas->openLink() || canvas->showTrash() || Viewer::shared().isOpen();
        if (first.parentID != canvas->folderID() || covered) {
            Viewer::shared().close();
            canvas->show(first.parentID);
        }
        canvas->setSelection(QSet<QString>(keep.cbegin(), keep.cend()));
        QPointer<CanvasModel> guarded(canvas);
        QTimer::singleShot(0, canvas, [guarded, id = first.id] {
            if (guarded) guarded->reveal(id);
        });
    } else if (tool == u"make_fan") {
        // The tool server refused any call that names a card gone or in the
        // Trash, or that the fan rule turns away, and the model was told so:
        // such a call makes nothing here either.
        QStringList keep;
        QList<Node> cards;
        for (const QString& id : stringList(input.value(QStringLiteral("ids")))) {
            const std::optional<Node> node = library.node(id);
            if (!node || library.isTrashed(id)) return;
            cards.append(*node);
            if (!keep.contains(id)) keep.append(id);
        }
        if (FanRule::refusal(cards) || !m_liveUndo) return;
        const std::optional<QString> fan = Fans::shared().make(keep, stringValue(input, QStringLiteral("title")));
        if (!fan) {
            Toasts::shared().show(QStringLiteral("Those cards couldn’t be stacked into a fan. Try again."), std::nullopt,
                                  QStringLiteral("exclamationmark.circle"));
            return;
        }
        appendUndoRecord(QJsonObject{{QStringLiteral("op"), QStringLiteral("fan")},
                                     {QStringLiteral("id"), *fan},
                                     {QStringLiteral("ids"), QJsonArray::fromStringList(keep)}},
                         *m_liveUndo);
    } else if (tool == u"write_page") {
        const std::optional<QString> id = stringValue(input, QStringLiteral("id"));
        if (!id || !m_openAtSend.contains(*id) || keepsStoredText(*id)) return;
        const std::optional<QString> text =
            stringValue(input, QStringLiteral("text")) ? stringValue(input, QStringLiteral("text"))
                                                       : stringValue(input, QStringLiteral("markdown"));
        if (!text || !m_liveUndo) return;
        const std::optional<QString> mode = stringValue(input, QStringLiteral("mode"));
        const std::optional<QString> before = endDraft(*id);
        // Summoned at an empty line of this page: the words go there.
        PageTextView* atCaret =
            mode == u"at_caret" && caret() && caret()->page == *id ? m_caret.textView(*id) : nullptr;
        if (atCaret) {
            if (before && OpenPages::shared().merge(*before, *id)) OpenPages::shared().flushSaves(*id);
            insertAtCaret(*atCaret, m_caret.location(*atCaret), *text, *m_liveUndo);
            m_caret.set(std::nullopt);
            return;
        }
        writeOpenPage(*id, *text, mode == QStringLiteral("replace"), mode == QStringLiteral("prepend"), before);
    }
}

void Coworker::reveal(const Node& node, std::optional<int> page, const std::optional<QString>& phrase)
{
    CanvasModel* canvas = m_model.data();
    if (!canvas) return;
    const std::optional<int> index = page ? std::optional<int>(std::max(*page - 1, 0)) : std::nullopt;
    if (node.kind == NodeKind::file && canvas->openPage()) {
        close();
        canvas->openFile(node, index, phrase, false, true);
        return;
    }
    Viewer::shared().close();
    if (node.kind == NodeKind::page && phrase) requestReveal(node.id, *phrase);
    if (node.kind == NodeKind::file)
        canvas->open(node, index, phrase, false, true);
    else
        canvas->open(node, std::nullopt, std::nullopt, false, true);
    // The item now covers the screen: the keyboard goes to nobody.
    m_caret.forget();
    close();
}

void Coworker::revealBeside(const Node& node, std::optional<int> page, const std::optional<QString>& phrase)
{
    if (node.kind == NodeKind::page && phrase) requestReveal(node.id, *phrase);
    const std::optional<int> index =
        node.kind == NodeKind::file && page ? std::optional<int>(std::max(*page - 1, 0)) : std::nullopt;
    Panes::shared().open(node.id, node.kind, index);
    // The new pane may push the one with the keyboard out of the strip.
    if (const QWidget* back = m_caret.keyboardOwner(); back && isMovedAside(*back)) m_caret.forget();
    close();
}

void Coworker::receiveCreated(const QString& threadID, const QString& turnID, const QString& id)
{
    updateTurn(threadID, turnID, [&](CoworkerTurn& turn) { turn.changed = TurnClosing::mergeIDs(turn.changed, {id}); });
}

void Coworker::receiveSavedLink(const QString& threadID, const QString& turnID, const QString& id, const QString& url)
{
    updateTurn(threadID, turnID, [&](CoworkerTurn& turn) { turn.changed = TurnClosing::mergeIDs(turn.changed, {id}); });
    captureSavedLink(id, url, 0);
}

void Coworker::captureSavedLink(const QString& id, const QString& url, int attempt)
{
    const std::optional<Node> node = Library::shared().node(id);
    if (!node) {
        // The library learns of the tool server's item at its next reload.
        if (attempt > 24) return;
        QPointer<Coworker> self(this);
        QTimer::singleShot(200, this, [self, id, url, attempt] {
            if (self) self->captureSavedLink(id, url, attempt + 1);
        });
        return;
    }
    if (node->kind != NodeKind::link || node->deletedAt || LinkCapture::shared().pending().contains(id)) return;
    LinkCapture::shared().capture(id, QUrl(url));
}

void Coworker::receiveEdited(const QString& threadID, const QString& turnID, const QJsonObject& input)
{
    if (m_liveTurn != turnID) return;
    const std::optional<QString> id = stringValue(input, QStringLiteral("id"));
    if (!id) return;
    if (m_openAtSend.contains(*id) && !editOpenPage(*id, input)) return;
    // A page that was not open is recorded too: the tool server changed it.
    updateTurn(threadID, turnID, [&](CoworkerTurn& turn) { turn.changed = TurnClosing::mergeIDs(turn.changed, {*id}); });
}

bool Coworker::editOpenPage(const QString& pageID, const QJsonObject& input)
{
    if (!m_openAtSend.contains(pageID) || !m_liveUndo || keepsStoredText(pageID)) return false;
    const QString before = currentDocument(pageID);
    const std::vector<PageEdit> edits = pageEdits(input.value(QStringLiteral("edits")));
    const auto edit = [&edits](const QString& document) -> std::optional<QJsonObject> {
        try {
            return applyWordEdits(edits, parsedObject(document));
        } catch (const PageEditFailure&) {
            return std::nullopt;
        }
    };
    const std::optional<QJsonObject> edited = edit(before);
    if (!edited) {
        showChangedMeanwhile(pageID);
        return false;
    }
    QString was = before;
    PageTextView* view = PageDrafts::openTextView(pageID);
    if (!view || !replaceInOpenEditor(*view, *edited, parsedObject(before))) {
        const std::optional<QString> json = JSONWriter::string(*edited);
        if (!json) return false;
        bool found = true;
        const std::optional<PageSaving::Change> put =
            putPage(pageID, *json, [&](const std::optional<QString>& stored) -> std::optional<QString> {
                const std::optional<QJsonObject> made = edit(stored.value_or(emptyDocument));
                found = made.has_value();
                return made ? JSONWriter::string(*made) : std::nullopt;
            });
        if (!found) showChangedMeanwhile(pageID);
        if (!put) return false;
        if (put->before) was = *put->before;
    }
    appendUndoRecord(QJsonObject{{QStringLiteral("op"), QStringLiteral("page")},
                                 {QStringLiteral("id"), pageID},
                                 {QStringLiteral("doc"), was},
                                 {QStringLiteral("after"), currentDocument(pageID)}},
                     *m_liveUndo);
    return true;
}

void Coworker::showChangedMeanwhile(const QString& pageID)
{
    // The person or another writer changed the page since the coworker
    // read it: the page stays as it is.
    const std::optional<Node> node = Library::shared().node(pageID);
    Toasts::shared().show(QStringLiteral("“") + (node ? node->title : QStringLiteral("The page")) +
                              QStringLiteral("” was changed meanwhile, so the coworker’s edit wasn’t made. Ask "
                                             "again to edit the page as it is now."),
                          std::nullopt, QStringLiteral("exclamationmark.circle"));
}

void Coworker::writeOpenPage(const QString& pageID, const QString& markdown, bool replace, bool prepend,
                             const std::optional<QString>& drafted)
{
    const QString before = drafted.value_or(currentDocument(pageID));
    const QJsonObject made = PageMarkdown::document(CoworkerPrompt::isolateMarkers(markdown));
    const QJsonObject previous = parsedObject(before);
    const std::optional<QString> after = pageJSON(made, previous, replace, prepend, !prepend);
    if (!after) return;
    // Words put before the page's own go in as a change of its first blocks
    // alone; a drafted write already shows its words and loads whole.
    const QJsonDocument parsed = QJsonDocument::fromJson(after->toUtf8());
    PageTextView* view = prepend && !drafted && parsed.isObject() ? PageDrafts::openTextView(pageID) : nullptr;
    QString was = before;
    if (!view || !replaceInOpenEditor(*view, parsed.object(), previous)) {
        // A drafted write was made from the page as the draft found it,
        // and the stored page holds the draft's lines since: what differs
        // from those is carried over. Any other is made again of the page
        // as stored.
        const QString drawn = drafted ? currentDocument(pageID) : QString();
        const PageSaving::Rewrite change =
            drafted ? carriedOver(pageID, drawn, *after)
                    : PageSaving::Rewrite([made, replace, prepend](const std::optional<QString>& stored) {
                          return pageJSON(made, parsedObject(stored.value_or(emptyDocument)), replace, prepend, !prepend);
                      });
        const std::optional<PageSaving::Change> put = putPage(pageID, *after, change);
        if (!put) return;
        // Undone, the turn gives back the other writer's lines too.
        if (put->before && !drafted) was = *put->before;
        if (put->before && drafted)
            if (const std::optional<QJsonObject> kept =
                    PageDocument::mergeDocuments(parsedObject(drawn), parsedObject(before), parsedObject(*put->before)))
                was = JSONWriter::string(*kept).value_or(before);
    }
    appendUndoRecord(QJsonObject{{QStringLiteral("op"), QStringLiteral("page")},
                                 {QStringLiteral("id"), pageID},
                                 {QStringLiteral("doc"), was},
                                 {QStringLiteral("after"), currentDocument(pageID)}},
                     *m_liveUndo);
}

void Coworker::receiveDraft(const QString& turnID, const QString& pageID, const std::optional<QString>& mode,
                            const QString& markdown)
{
    if (!m_streaming || m_liveTurn != turnID) return;
    drawDraft(pageID, mode, markdown);
}

void Coworker::drawDraft(const QString& pageID, const std::optional<QString>& mode, const QString& markdown)
{
    if (!m_openAtSend.contains(pageID) || !m_liveUndo) return;
    if (m_drafts.draw(pageID, mode, markdown) != PageDrafts::Drawn::began || !m_isOpen) return;
    // While the panel is up, the veil lifts so the person watches the words
    // arrive.
    const Draft* draft = m_drafts.draft(pageID);
    if (draft && draft->view && draft->view->isVisible()) setWritingPage(pageID);
}

std::optional<QString> Coworker::endDraft(const QString& pageID)
{
    return m_drafts.end(pageID);
}

void Coworker::discardDrafts()
{
    for (const QString& pageID : m_drafts.pages()) {
        const std::optional<QString> before = endDraft(pageID);
        if (!before) continue;
        // The stored page holds the draft's lines now; only they go.
        putPage(pageID, *before, carriedOver(pageID, currentDocument(pageID), *before), false);
    }
}

QString Coworker::currentDocument(const QString& pageID) const
{
    // What waits to be saved is the page as the person sees it.
    OpenPages::shared().flushSaves(pageID);
    if (OpenPages::Editor* editor = pageEditor(pageID))
        if (!editor->savedJSON().isEmpty()) return editor->savedJSON();
    return Library::shared().pageDoc(pageID).value_or(emptyDocument);
}

std::optional<PageSaving::Change> Coworker::putPage(const QString& pageID, const QString& json,
                                                    const PageSaving::Rewrite& change, bool shown)
{
    // While the panel is up, the veil lifts so the person watches the page
    // being written.
    if (shown && m_isOpen && m_liveTurn) setWritingPage(pageID);
    // The open editor merges it, keeping what the person typed, and saves.
    if (OpenPages::shared().merge(json, pageID)) {
        OpenPages::shared().flushSaves(pageID);
        return PageSaving::Change{std::nullopt, json};
    }
    // Read and written in one transaction: another process's write to the
    // page since the coworker read it is either seen here or waits.
    return Library::shared().pageSaving().changePage(pageID, change);
}

bool Coworker::replaceInOpenEditor(PageTextView& view, const QJsonObject& next, const QJsonObject& current)
{
    if (view.filePage || !view.editor || !view.pageID) return false;
    const QString pageID = *view.pageID;
    const auto content = [](const QJsonObject& document) { return document.value(QStringLiteral("content")).toArray(); };
    if (!view.editor->replaceShown(content(current), content(next))) return false;
    if (m_isOpen && m_liveTurn) setWritingPage(pageID);
    OpenPages::shared().flushSaves(pageID);
    return true;
}

void Coworker::appendUndoRecord(const QJsonObject& record, const QString& log)
{
    m_undoLogChecks.remove(log);
    // One small write on the main thread: a later read of the log always
    // finds it, with no queue to wait for.
    ChangeLog::appendToUndoLog(record, log);
}

} // namespace corbelia
