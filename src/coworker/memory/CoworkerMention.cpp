/*
 * Turns the text before the caret into rows of offered items and a picked row into an attachment.
 * Edits enter through update, which finds the mention and calls search. That fills the rows at
 * once from nearby and recent items, then starts a delayed keyword search, whose hits are cached
 * and shown by running search again. A pick cuts the mention out of the draft and clears the
 * state. While m_start is empty no mention is open, and late hits are dropped.
 */
#include "coworker/memory/CoworkerMention.h"

#include "canvas/cards/Fans.h"
#include "canvas/model/CanvasModel.h"
#include "coworker/Coworker.h"
#include "library/Library.h"
#include "search/Search.h"
#include "viewers/Viewer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTextEdit>
#include <QTimer>

namespace corbelia {

namespace {

// Spaces and tabs off both ends; line breaks stay.
QString trimmedQuery(const QString& query)
{
    qsizetype from = 0;
    qsizetype to = query.size();
    while (from < to && (query.at(from) == u' ' || query.at(from) == u'\t')) ++from;
    while (to > from && (query.at(to - 1) == u' ' || query.at(to - 1) == u'\t')) --to;
    return query.mid(from, to - from);
}

QList<Node> newestFirst(QList<Node> nodes)
{
    // Stable, so items with the same time keep the order they came in.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const Node& a, const Node& b) { return a.updatedAt.seconds > b.updatedAt.seconds; });
    return nodes;
}

} // namespace

CoworkerMention& CoworkerMention::shared()
{
    static CoworkerMention* mention = new CoworkerMention;
    return *mention;
}

void CoworkerMention::setStart(const std::optional<int>& start)
{
    if (m_start == start) return;
    m_start = start;
    Q_EMIT startChanged();
}

void CoworkerMention::setHighlight(int row)
{
    if (m_highlight == row) return;
    m_highlight = row;
    Q_EMIT highlightChanged();
}

void CoworkerMention::setSearching(bool on)
{
    if (m_searching == on) return;
    m_searching = on;
    Q_EMIT searchingChanged();
}

void CoworkerMention::clear(bool keepDismissed)
{
    setStart(std::nullopt);
    m_end.reset();
    if (!m_query.isEmpty()) {
        m_query.clear();
        Q_EMIT queryChanged();
    }
    if (!m_items.isEmpty()) {
        m_items.clear();
        Q_EMIT itemsChanged();
    }
    if (m_work) m_work->deleteLater();
    m_work.clear();
    // Hits are kept for one mention only; the next one searches afresh.
    m_found.clear();
    if (!keepDismissed) m_dismissed.reset();
}

void CoworkerMention::dismiss()
{
    // Copied before clear empties m_start. The next update that finds a mention at this position
    // closes it again, while one that finds no mention forgets the dismissal.
    m_dismissed = m_start;
    clear(true);
}

std::optional<CoworkerMention::Typed> CoworkerMention::typed(const QString& text, std::optional<int> caret)
{
    const int cut = std::clamp(caret.value_or(int(text.size())), 0, int(text.size()));
    // Any Unicode space before the "@" starts a mention, a no-break one too.
    static const QRegularExpression pattern(QStringLiteral("(?:^|\\s)@([^@\\n]{0,48})$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.isValid()) return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(text.left(cut));
    if (!match.hasMatch()) return std::nullopt;
    // The capture begins just after the "@", hence the minus one. "hi @bob" with no caret gives
    // start 3, query "bob" and end 7; "a@b" gives nothing, as a letter stands before the "@".
    return Typed{int(match.capturedStart(1)) - 1, match.captured(1), cut};
}

void CoworkerMention::update(const QString& text, std::optional<int> caret)
{
    const std::optional<Typed> found = typed(text, caret);
    if (!found) {
        clear(false);
        return;
    }
    if (m_dismissed && *m_dismissed == found->start) {
        clear(true);
        return;
    }
    // Compared before the members below are overwritten. With the same "@" and query, the
    // highlight stays on its item even if the rows are reordered.
    const bool same = m_start == found->start && found->query == m_query;
    if (!same) setHighlight(0);
    setStart(found->start);
    m_end = found->end;
    if (m_query != found->query) {
        m_query = found->query;
        Q_EMIT queryChanged();
    }
    search(same);
}

void CoworkerMention::search(bool sameQuery)
{
    Coworker& coworker = Coworker::shared();
    const QSet<QString> context(coworker.context().cbegin(), coworker.context().cend());
    const QList<Node> around = nearby();
    QSet<QString> aroundIDs;
    for (const Node& node : around) aroundIDs.insert(node.id);
    QList<Node> candidates;
    for (const Node& node : around)
        if (!context.contains(node.id)) candidates.append(node);
    for (const Node& node : Search::shared().recent(std::nullopt, std::nullopt, 60))
        if (!aroundIDs.contains(node.id) && !context.contains(node.id)) candidates.append(node);

    const QString trimmed = trimmedQuery(m_query);
    // A bare "@" lists the candidates as they are, without a keyword search.
    if (trimmed.isEmpty()) {
        setItems(candidates.mid(0, maxRows), sameQuery);
        setSearching(false);
        return;
    }
    const QString key = trimmed.toLower();
    // Cached hits are unfiltered, so attached items are dropped and nearby ones put first at each
    // use. An empty cached result counts as found too, which ends the search with no rows.
    if (const auto found = m_found.constFind(key); found != m_found.constEnd()) {
        QList<Node> first;
        QList<Node> others;
        for (const Node& node : *found) {
            if (context.contains(node.id)) continue;
            (aroundIDs.contains(node.id) ? first : others).append(node);
        }
        setItems((first + others).mid(0, maxRows), sameQuery);
        setSearching(false);
        return;
    }
    // Title matches among the candidates fill the rows until the keyword hits arrive.
    QList<Node> quick;
    for (const Node& node : std::as_const(candidates))
        if (node.title.toLower().contains(key)) quick.append(node);
    setItems(quick.mid(0, maxRows), sameQuery);
    setSearching(true);

    // A new query replaces the timer still waiting, so letters typed less than 60 ms apart lead to
    // one search, for the last of them.
    if (m_work) m_work->deleteLater();
    auto* work = new QTimer(this);
    work->setSingleShot(true);
    const QPointer<CoworkerMention> self(this);
    connect(work, &QTimer::timeout, this, [self, work, trimmed, key] {
        work->deleteLater();
        Search::shared().find(trimmed, false, std::nullopt, std::nullopt, 40, nullptr,
                              [self, key](const Search::Hits& hits) {
                                  if (!self || !self->m_start) return;
                                  QList<Node> nodes;
                                  for (const Search::Hit& hit : hits)
                                      if (const std::optional<Node> node = Library::shared().node(hit.id))
                                          nodes.append(*node);
                                  // Must be stored before search runs again, or that call would
                                  // miss the key and start another timer. Hits for "bo" that
                                  // arrive once "bob" is typed are kept but not shown.
                                  self->m_found.insert(key, nodes);
                                  if (trimmedQuery(self->m_query).toLower() == key) self->search(true);
                              });
    });
    m_work = work;
    work->start(60);
}

QList<Node> CoworkerMention::nearby() const
{
    const CanvasModel* canvas = Coworker::shared().model();
    if (!canvas) return {};
    Library& library = Library::shared();
    std::optional<Node> focused = canvas->openPage();
    if (!focused) focused = Viewer::shared().node();
    if (!focused) focused = canvas->openLink();
    // Read again from the library; if the item is no longer there, the canvas's folder is used
    // below.
    if (focused) focused = library.node(focused->id);
    std::optional<QString> folder = canvas->folderID();
    // The focused item's own folder replaces the canvas's, even when it has no parent.
    if (focused) folder = focused->parentID ? std::optional<QString>(*focused->parentID) : std::nullopt;
    QSet<QString> fan;
    if (focused) {
        Fans::shared().load();
        if (const std::optional<Fans::Fan> holding = Fans::shared().fanContaining(focused->id))
            fan = QSet<QString>(holding->memberIDs.cbegin(), holding->memberIDs.cend());
    }
    QList<Node> inFan;
    QList<Node> others;
    for (const Node& node : library.children(folder)) {
        // The focused item is put at the head of the result separately and would otherwise appear
        // twice.
        if ((focused && node.id == focused->id) || library.isTrashed(node.id)) continue;
        (fan.contains(node.id) ? inFan : others).append(node);
    }
    QList<Node> result;
    if (focused) result.append(*focused);
    return result + newestFirst(inFan) + newestFirst(others);
}

void CoworkerMention::setItems(const QList<Node>& items, bool keepHighlight)
{
    std::optional<QString> kept;
    // Remembered by id before the rows are replaced, since the item may move: from row 2 to row 5
    // the highlight follows it, and if it is gone row 0 is taken.
    if (keepHighlight && m_highlight >= 0 && m_highlight < m_items.size()) kept = m_items.at(m_highlight).id;
    // Only ids and titles count as a change; other fields are still stored, but without a signal.
    const bool changed = m_items.size() != items.size() ||
                         !std::equal(m_items.cbegin(), m_items.cend(), items.cbegin(),
                                     [](const Node& a, const Node& b) { return a.id == b.id && a.title == b.title; });
    m_items = items;
    int row = 0;
    if (kept)
        for (int i = 0; i < items.size(); ++i)
            if (items.at(i).id == *kept) row = i;
    // Signalled before the highlight moves, so that listeners have the new rows when they hear of
    // the new row number.
    if (changed) Q_EMIT itemsChanged();
    setHighlight(row);
}

void CoworkerMention::move(int delta)
{
    if (m_items.isEmpty()) return;
    const int count = int(m_items.size());
    // The remainder of a negative number is negative in C++, so the count is added before a second
    // remainder. With 5 rows, one step up from row 0 gives -1, then 4.
    setHighlight(((m_highlight + delta) % count + count) % count);
}

void CoworkerMention::pick(const std::optional<Node>& item)
{
    if (!m_start) return;
    Node chosen;
    if (item) {
        chosen = *item;
    } else {
        // With no rows there is nothing to pick, and the mention stays open.
        if (m_highlight < 0 || m_highlight >= m_items.size()) return;
        chosen = m_items.at(m_highlight);
    }
    Coworker& coworker = Coworker::shared();
    // Needs the start and end of the mention, so it comes before clear drops them.
    const Picked picked = without(coworker.draft(), *m_start, m_end);
    coworker.setDraft(picked.text);
    coworker.mention(chosen.id);
    clear(false);
    if (picked.textAfter) {
        // The draft is read back for placeCaret to compare with the field, and the caret waits for
        // the next turn of the event loop, giving the field a chance to show the new text.
        const QString text = coworker.draft();
        const int caret = picked.caret;
        QTimer::singleShot(0, this, [text, caret] { placeCaret(text, caret); });
    }
}

// Cuts the mention and the doubled space it would leave. "ask @bob now" with start 4 and end 8
// splits into "ask " and " now", and becomes "ask now" with the caret at 4.
CoworkerMention::Picked CoworkerMention::without(const QString& draft, int start, std::optional<int> end)
{
    const int length = int(draft.size());
    const int from = std::clamp(start, 0, length);
    QString before = draft.left(from);
    // Without an end everything from the start on is removed; an end before the start removes
    // nothing.
    QString after = draft.mid(std::clamp(std::max(end.value_or(length), from), 0, length));
    while (!before.isEmpty() && before.front().isSpace()) before.remove(0, 1);
    if (before.isEmpty() || before.back().isSpace())
        while (after.startsWith(u' ')) after.remove(0, 1);
    // The caret is measured after leading space is trimmed, so it fits the returned text rather
    // than the draft passed in.
    return Picked{before + after, int(before.size()), !after.isEmpty()};
}

// The position is valid only for this text, so a field that shows something else, or focus on
// another kind of widget, leaves every caret alone.
void CoworkerMention::placeCaret(const QString& text, int at)
{
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        if (line->text() == text) line->setCursorPosition(at);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        if (plain->toPlainText() != text) return;
        // This is a copy of the field's cursor; moving it has no effect until it is set back.
        QTextCursor cursor = plain->textCursor();
        cursor.setPosition(at);
        plain->setTextCursor(cursor);
    } else if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        if (rich->toPlainText() != text) return;
        QTextCursor cursor = rich->textCursor();
        cursor.setPosition(at);
        rich->setTextCursor(cursor);
    }
}

} // namespace corbelia
