/*
 * Keeps each open page's list of saved states, oldest first, in step with the undo history and the
 * stored versions. noteSave() and noteIconChange() turn changes into versions through
 * addVersion(), or move the position when the change came from an undo; rebuild() makes undo steps
 * from stored states, and those steps run revert(). A page has an entry in m_position only while
 * it shows a state other than its last, and the states after it remain for redo until a new
 * version or settle() cuts them off. Marks such as m_undone and m_reverted tell the next call
 * where a change came from.
 */
#include "pages/document/OpenPages.h"

#include "pages/document/PageDocument.h"
#include "platform/MainThread.h"
#include "platform/UndoManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace corbelia {

namespace {

using State = OpenPages::PageState;

// One shared empty list, so that versions() and earlier() can return a reference for unknown
// pages.
const std::vector<State>& noStates()
{
    static const std::vector<State> none;
    return none;
}

// Searches from the end, so of equal states the newest is found: in A, B, A a search for A gives
// 2.
std::optional<int> lastIndex(const std::vector<State>& list, const std::function<bool(const State&)>& match)
{
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i)
        if (match(list[static_cast<size_t>(i)])) return i;
    return std::nullopt;
}

// Counts the documents as UTF-8; icons are left out.
qint64 bytes(const std::vector<State>& list)
{
    qint64 total = 0;
    for (const State& s : list) total += s.doc.toUtf8().size();
    return total;
}

} // namespace

// Two documents that differ only in key order, spacing or null page attributes get the same bytes.
// An "attrs" that is empty, holds only nulls or is not an object is removed, so {"cover": null}
// counts the same as no attributes. Nulls deeper in the content are kept.
std::optional<QByteArray> OpenPages::canonical(const QString& doc)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(doc.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !parsed.isObject()) return std::nullopt;
    QJsonObject root = parsed.object();
    const auto attrs = root.find(QStringLiteral("attrs"));
    if (attrs != root.end()) {
        if (attrs->isObject()) {
            QJsonObject kept = attrs->toObject();
            for (auto it = kept.begin(); it != kept.end();) it = it->isNull() ? kept.erase(it) : it + 1;
            if (kept.isEmpty())
                root.erase(attrs);
            else
                *attrs = kept;
        } else {
            root.erase(attrs);
        }
    }
    // QJsonObject keeps its keys sorted, so its compact text is canonical.
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Text that does not parse equals nothing, not even itself.
bool OpenPages::equalInContent(const QString& a, const QString& b)
{
    const std::optional<QByteArray> x = canonical(a);
    if (!x) return false;
    const std::optional<QByteArray> y = canonical(b);
    return y && *x == *y;
}

// A difference in text decides the name even if the icon changed too.
QString OpenPages::actionName(const PageState& from, const PageState& to)
{
    if (from.doc != to.doc) return QStringLiteral("Typing");
    if (from.icon && !to.icon) return QStringLiteral("Remove Icon");
    if (from.icon == to.icon) return QStringLiteral("Typing");
    return QStringLiteral("Change Icon");
}

const std::vector<OpenPages::PageState>& OpenPages::versions(const QString& pageID) const
{
    const auto found = m_versions.find(pageID);
    return found == m_versions.end() ? noStates() : found->second;
}

const std::vector<OpenPages::PageState>& OpenPages::earlier(const QString& pageID) const
{
    const auto found = m_earlier.find(pageID);
    return found == m_earlier.end() ? noStates() : found->second;
}

std::optional<int> OpenPages::position(const QString& pageID) const
{
    const auto found = m_position.find(pageID);
    if (found == m_position.end()) return std::nullopt;
    return found->second;
}

void OpenPages::issue(const QString& pageID, Store::Write write)
{
    store().write(pageID, write);
}

// An open editor's text is preferred to the stored one; the loop returns at the first editor.
std::optional<QString> OpenPages::currentDoc(const QString& pageID)
{
    for (Editor* e : editors(pageID)) return e->savedJSON();
    return store().pageDoc(pageID);
}

// Registers one undo step for each pair of neighbouring states, oldest first, so the newest is
// undone first. Three states give two steps, and undoing the second leads from the third state to
// the second.
void OpenPages::rebuild(const QString& pageID, UndoManager& history)
{
    std::vector<State> states;
    if (auto kept = m_earlier.find(pageID); kept != m_earlier.end()) {
        states = std::move(kept->second);
        // The kept list is used up here; from now on the page's states live in m_versions.
        m_earlier.erase(kept);
    } else {
        states = store().storedStates(pageID);
    }
    if (states.size() < 2) return;
    // Steps only reach back from the page as it is stored now.
    const std::optional<QString> stored = store().pageDoc(pageID);
    if (!stored || states.back().doc != *stored || states.back().icon != store().icon(pageID)) return;
    m_versions[pageID] = states;
    // Grouping by event is switched off so that each step gets a group of its own and is undone
    // singly.
    history.setGroupsByEvent(false);
    for (size_t k = 1; k < states.size(); ++k) {
        const State from = states[k - 1];
        const State to = states[k];
        history.beginUndoGrouping();
        history.registerUndo(this, [this, pageID, from, to] { revert(pageID, from, to); });
        history.setActionName(actionName(from, to));
        history.endUndoGrouping();
    }
    history.setGroupsByEvent(true);
}

// Decides whether a save is a new version, a rewrite of the shown one, or the result of an undo.
// The marks are taken out as they are read, so each applies to one save.
void OpenPages::noteSave(const QString& pageID, const QString& doc, const QString& previous)
{
    CORBELIA_ASSERT_MAIN();
    const std::optional<QString> icon = store().icon(pageID);
    std::vector<State> list = versions(pageID);
    std::optional<State> base;
    // The first save of a page without versions also records the text before it, so there is a
    // state to go back to.
    if (list.empty() && !previous.isEmpty()) {
        base = State{previous, icon};
        list.push_back(*base);
    }
    std::optional<State> reverting;
    if (auto r = m_reverting.find(pageID); r != m_reverting.end()) {
        reverting = r->second;
        m_reverting.erase(r);
    }
    const bool wasUndone = m_undone.remove(pageID);
    const State state{doc, icon};

    if (!wasUndone) {
        if (m_rewritten.remove(pageID) && !list.empty()) {
            // The shown state, reached by an undo, takes text that differs
            // only in form, rather than a version of its own.
            const auto at = m_position.find(pageID);
            // Without a position entry the shown state is the last one.
            const int index = at != m_position.end() ? at->second : static_cast<int>(list.size()) - 1;
            if (index >= 0 && index < static_cast<int>(list.size())) {
                State& shown = list[static_cast<size_t>(index)];
                if (shown.doc != doc && equalInContent(shown.doc, doc)) {
                    issue(pageID, {Store::Write::Kind::rewrite, shown, std::nullopt, doc});
                    shown.doc = doc;
                    m_versions[pageID] = list;
                    // The mark is set again, so further saves that differ only in form are
                    // absorbed as well.
                    m_rewritten.insert(pageID);
                    return;
                }
            }
        }
        addVersion(pageID, state, std::move(list), base);
        return;
    }

    // Goes from strict to loose: same text and icon, same text, the state revert() is heading for,
    // and last the same content in another form. The order keeps a loose match from hiding an
    // exact one.
    std::optional<int> found = lastIndex(list, [&](const State& s) { return s == state; });
    if (!found) found = lastIndex(list, [&](const State& s) { return s.doc == doc; });
    if (!found && reverting) found = lastIndex(list, [&](const State& s) { return s == *reverting; });
    if (!found) found = lastIndex(list, [&](const State& s) { return equalInContent(s.doc, doc); });
    if (!found) {
        // An undo that led to a text not in the list leaves nothing to line up with, so the
        // history begins again with this state alone.
        m_versions[pageID] = {state};
        m_position.erase(pageID);
        issue(pageID, {Store::Write::Kind::reset, state, std::nullopt, {}});
        return;
    }
    State& shown = list[static_cast<size_t>(*found)];
    // The version takes the text as it was saved, so that later exact comparisons find it.
    if (shown.doc != doc) {
        issue(pageID, {Store::Write::Kind::rewrite, shown, std::nullopt, doc});
        shown.doc = doc;
    }
    if (*found == static_cast<int>(list.size()) - 1)
        m_position.erase(pageID);
    else
        m_position[pageID] = *found;
    m_rewritten.insert(pageID);
    m_versions[pageID] = std::move(list);
}

// If an earlier state is shown, the states after it are cut first, in the store and in memory,
// since a new change ends the redo path. With 5 states and position 2, 3 remain before the new one
// is added. A state equal to the last adds nothing.
void OpenPages::addVersion(const QString& pageID, const PageState& state, std::vector<PageState> list,
                           const std::optional<PageState>& base)
{
    bool cut = false;
    if (auto at = m_position.find(pageID); at != m_position.end()) {
        const int index = at->second;
        m_position.erase(at);
        if (index >= 0 && index < static_cast<int>(list.size())) {
            issue(pageID, {Store::Write::Kind::dropAfter, list[static_cast<size_t>(index)], std::nullopt, {}});
            list.resize(static_cast<size_t>(index) + 1);
            cut = true;
        }
    }
    if (!list.empty() && list.back() == state) {
        if (cut) m_versions[pageID] = std::move(list);
        return;
    }
    // `base` is set when the list began with this change, so both states are written together.
    if (base)
        issue(pageID, {Store::Write::Kind::restart, state, base, {}});
    else
        issue(pageID, {Store::Write::Kind::append, state, std::nullopt, {}});
    // Taken before the push; when full, the list has at least versionsPerPage + 1 states
    // afterwards and the oldest are removed down to the limit.
    const bool full = list.size() >= static_cast<size_t>(versionsPerPage);
    list.push_back(state);
    if (full) list.erase(list.begin(), list.end() - versionsPerPage);
    m_versions[pageID] = std::move(list);
    trimMemory();
}

// Gives up the lists in m_earlier first, then one oldest state at a time from the page with the
// most states. It stops above the limit when no page has two states left, so a page's last state
// is not dropped.
void OpenPages::trimMemory()
{
    const auto total = [this] {
        qint64 sum = 0;
        for (const auto& [id, list] : m_versions) sum += bytes(list);
        for (const auto& [id, list] : m_earlier) sum += bytes(list);
        return sum;
    };
    while (total() > memoryLimit) {
        if (!m_earlier.empty()) {
            m_earlier.erase(m_earlier.begin());
            continue;
        }
        auto longest = m_versions.end();
        for (auto it = m_versions.begin(); it != m_versions.end(); ++it)
            if (longest == m_versions.end() || it->second.size() > longest->second.size()) longest = it;
        if (longest == m_versions.end() || longest->second.size() < 2) return;
        longest->second.erase(longest->second.begin());
        // Removing the first state moves the others down by one, so position 3 becomes 2.
        if (auto at = m_position.find(longest->first); at != m_position.end()) {
            if (at->second <= 0)
                m_position.erase(at);
            else
                --at->second;
        }
    }
}

// An icon change makes a version with unchanged text. It is recorded only for a page that has an
// undo manager and an open editor.
void OpenPages::noteIconChange(const QString& pageID, const std::optional<QString>& from,
                               const std::optional<QString>& to)
{
    // revert() sets this flag around its own setIcon() call and moves the position itself.
    if (m_revertingIcon) return;
    UndoManager* undo = undoManager(pageID);
    if (!undo || editors(pageID).empty()) return;
    const QString doc = currentDoc(pageID).value_or(QString());
    if (doc.isEmpty()) return;
    std::vector<State> list = versions(pageID);
    std::optional<State> base;
    if (list.empty()) {
        // The base state pairs the present text with the old icon.
        base = State{doc, from};
        list.push_back(*base);
    }
    const State state{doc, to};
    if (!undo->isUndoing() && !undo->isRedoing()) {
        addVersion(pageID, state, std::move(list), base);
        return;
    }
    // The change is the undo or redo of the icon step itself: the matching
    // version is shown again, and the stored history already holds it.
    if (const std::optional<int> at = lastIndex(list, [&](const State& s) { return s == state; })) {
        if (*at == static_cast<int>(list.size()) - 1)
            m_position.erase(pageID);
        else
            m_position[pageID] = *at;
    }
    m_versions[pageID] = std::move(list);
}

// A mark left by revert() means the position is already right, and it is used up here. Otherwise
// the next save is marked as coming from an undo, and noteSave() looks for its state.
void OpenPages::noteUndo(const QString& pageID)
{
    if (!m_reverted.remove(pageID)) m_undone.insert(pageID);
}

// Brings the page to the state `to`, text first and then icon.
void OpenPages::revert(const QString& pageID, const PageState& to, const PageState& from)
{
    UndoManager* undo = undoManager(pageID);
    if (!undo) return;
    // The opposite step is registered before registration is disabled, so it is the only one this
    // call leaves: the changes below add none of their own.
    undo->registerUndo(this, [this, pageID, to, from] { revert(pageID, from, to); });
    undo->disableUndoRegistration();

    const QString current = currentDoc(pageID).value_or(QString());
    if (current == to.doc || equalInContent(current, to.doc)) {
        // The text is there already (the editor's own undo brought it): only
        // the position moves.
        const std::vector<State>& list = versions(pageID);
        const std::optional<int> at =
            !list.empty() ? lastIndex(list, [&](const State& s) { return s == to; })
                          : lastIndex(list, [&](const State& s) { return s.icon == to.icon && s.doc == current; });
        if (at) {
            if (*at == static_cast<int>(list.size()) - 1)
                m_position.erase(pageID);
            else
                m_position[pageID] = *at;
            m_reverted.insert(pageID);
        }
    } else {
        const PageSettings settings(PageDocument::attrs(to.doc));
        for (Editor* e : editors(pageID))
            if (PageSettings(e->documentAttrs()) != settings) e->applySettings(settings);
        // Set before merge(), so that a save made during it is matched to a known version instead
        // of added as a new one. Both marks are removed afterwards in case no save came.
        m_undone.insert(pageID);
        m_reverting[pageID] = to;
        Editor* editor = mergingEditor(pageID);
        const bool taken = merge(to.doc, pageID);
        if (taken && editor) editor->clearTextUndo();
        m_undone.remove(pageID);
        m_reverting.erase(pageID);
        // When no editor took the text, the stored page is changed instead.
        if (taken)
            m_reverted.insert(pageID);
        else
            store().revertPage(pageID, from.doc, to.doc);
    }
    if (store().icon(pageID) != to.icon) {
        m_revertingIcon = true;
        store().setIcon(pageID, to.icon);
        m_revertingIcon = false;
    }
    undo->enableUndoRegistration();
    // Named last: the icon operation names the step it would have registered.
    undo->setActionName(actionName(to, from));
}

// Makes the shown state the last one by dropping the states after it, in the store and in memory.
// Without a position entry only the rewrite mark is cleared.
void OpenPages::settle(const QString& pageID)
{
    m_rewritten.remove(pageID);
    const auto at = m_position.find(pageID);
    if (at == m_position.end()) return;
    const int index = at->second;
    m_position.erase(at);
    const auto list = m_versions.find(pageID);
    if (list == m_versions.end() || index < 0 || index >= static_cast<int>(list->second.size())) return;
    issue(pageID, {Store::Write::Kind::dropAfter, list->second[static_cast<size_t>(index)], std::nullopt, {}});
    list->second.resize(static_cast<size_t>(index) + 1);
}

void OpenPages::settleAll()
{
    // The ids are copied first because settle() erases from m_position, which must not happen
    // while iterating over it.
    std::vector<QString> ids;
    for (const auto& [id, at] : m_position) ids.push_back(id);
    for (const QString& id : ids) settle(id);
}

} // namespace corbelia
