/*
 * Turns the model's cards into the slots the card layer draws, in two halves: what comes from a
 * card, and what comes from the model's passing states. Each update reads those states once, works
 * out the marks of every card, then either writes the marks into the kept slots or builds and
 * orders new ones. The z level among the marks decides the drawing order, so a selection or a drag
 * can force new slots even when the cards are the same.
 */
#include "canvas/model/KeptSlots.h"

#include "canvas/model/CanvasModel.h"
#include "canvas/model/CanvasWebsites.h"

#include <algorithm>

namespace corbelia {

namespace {

// The model's states all cards of a frame are read against, read once.
struct Frame {
    // The references point into the model and at the caller's menu key, so a frame must not
    // outlive the update it is made in. Members are initialised in declaration order, and the ring
    // rule reads the selection, which therefore has to stay declared first.
    const QSet<QString>& selection;
    bool ringRule;
    bool somethingUnder;
    const std::optional<CanvasModel::Drag>& drag;
    std::optional<QString> spreadKey;
    const std::optional<QString>& dropTarget;
    const std::optional<QString>& fanTarget;
    const std::optional<QString>& renaming;
    const std::optional<QString>& madeFan;
    const std::optional<QString>& pointed;
    const std::optional<QString>& openMenu;
    double zoom;
    CanvasWebsites* websites;
    CanvasModel& model;

    Frame(CanvasModel& model, const std::optional<QString>& menu)
        : selection(model.selection())
        , ringRule(model.deliberate() || selection.size() >= 2)
        , somethingUnder(model.dropTarget() || model.upTarget())
        , drag(model.drag())
        , spreadKey(model.spread().fan ? std::optional(CanvasModel::fanKey(*model.spread().fan)) : std::nullopt)
        , dropTarget(model.dropTarget())
        , fanTarget(model.fanTarget())
        , renaming(model.renaming())
        , madeFan(model.madeFan())
        , pointed(model.pointed())
        , openMenu(menu)
        , zoom(model.layerZoom())
        , websites(CanvasWebsites::current())
        , model(model)
    {
    }
};

// What of a slot comes from the model's states rather than from its card.
struct Marks {
    double zoom = 1;
    bool selected = false, ringed = false, dragging = false, dropOpen = false, overFolder = false, renaming = false;
    bool menuOpen = false, loading = false, waiting = false, fanTarget = false, fanLead = false, justMade = false;
    bool hover = false, spread = false;
    std::optional<FolderPeek> incoming;
    int z = 1;
};

// Hands each value of the marks to `put` with the slot's member it goes in.
template <typename Put> void putMarks(const Marks& m, Put&& put)
{
    // The type of a mark must be exactly that of its slot member, because the set call in update
    // deduces one type from both. A mark missing here would reach neither new nor kept slots.
    put(&CardSlot::zoom, m.zoom);
    put(&CardSlot::selected, m.selected);
    put(&CardSlot::ringed, m.ringed);
    put(&CardSlot::dragging, m.dragging);
    put(&CardSlot::dropOpen, m.dropOpen);
    put(&CardSlot::overFolder, m.overFolder);
    put(&CardSlot::renaming, m.renaming);
    put(&CardSlot::incoming, m.incoming);
    put(&CardSlot::menuOpen, m.menuOpen);
    put(&CardSlot::loading, m.loading);
    put(&CardSlot::waiting, m.waiting);
    put(&CardSlot::fanTarget, m.fanTarget);
    put(&CardSlot::fanLead, m.fanLead);
    put(&CardSlot::justMade, m.justMade);
    put(&CardSlot::hover, m.hover);
    put(&CardSlot::spread, m.spread);
    put(&CardSlot::z, m.z);
}

// Works from the frame and one card alone, without looking at the previous slots, so a state that
// has ended falls back to its default by itself.
Marks marks(const Frame& f, const DrawnCard& card)
{
    Marks m;
    const QString& key = card.node.id;
    m.zoom = f.zoom;
    m.selected = f.selection.contains(key);
    m.ringed = m.selected && f.ringRule;
    m.dragging = f.drag && f.drag->moved && f.drag->ids.contains(key);
    // An optional that holds nothing equals no key, so without a drop target this is false for
    // every card. The comparisons with the other optional keys work the same way.
    m.dropOpen = f.dropTarget == key;
    m.overFolder = m.dragging && f.somethingUnder;
    m.renaming = f.renaming == key;
    // The peek follows the dragged card, which the model tells afresh.
    if (m.dropOpen) m.incoming = f.model.incomingPeek();
    // The prefix is five characters long: "card:abc" leaves "abc", which is compared without
    // making a new string.
    m.menuOpen = f.openMenu && f.openMenu->startsWith(QLatin1String("card:")) && QStringView(*f.openMenu).mid(5) == key;
    m.fanTarget = f.fanTarget == key;
    m.fanLead = f.drag && f.drag->lead == key;
    m.justMade = f.madeFan == key;
    m.hover = f.pointed == key;
    m.spread = f.spreadKey == key;
    if (card.node.kind == NodeKind::link && f.websites) {
        m.loading = f.websites->pending(key);
        // A picture that is pending but not being captured yet counts as waiting, so waiting
        // implies loading.
        m.waiting = m.loading && !f.websites->capturing(key);
    }
    // The first match wins: a selected card that is being dragged stands at 20, not 5.
    m.z = m.dragging ? 20 : m.fanTarget ? 6 : m.selected ? 5 : 1;
    return m;
}

} // namespace

bool KeptSlots::update(CanvasModel& model, const std::optional<QString>& openMenu)
{
    const Frame frame(model, openMenu);
    const QList<DrawnCard>& cards = model.cards();
    std::vector<Marks> now;
    now.reserve(size_t(cards.size()));
    for (const DrawnCard& card : cards) now.push_back(marks(frame, card));
    // The drawing order holds while the kept order is still sorted by the
    // new levels, ties in the model's order.
    bool same = cards.isSharedWith(m_cards) && m_slots.size() == cards.size();
    // With levels 1, 20, 1 the kept order is 0, 2, 1 and passes. Once the drag ends all are 1, the
    // pair 2, 1 is a tie in the wrong order, and the slots are made again. Changed cards skip the
    // loop, so old indexes never reach into the new marks.
    for (size_t p = 1; same && p < m_order.size(); ++p) {
        const qsizetype a = m_order[p - 1], b = m_order[p];
        const int za = now[size_t(a)].z, zb = now[size_t(b)].z;
        same = za < zb || (za == zb && a < b);
    }
    if (same) {
        // Slot p belongs to card m_order[p], so its marks are looked up through the order and not
        // at p.
        for (qsizetype p = 0; p < m_slots.size(); ++p)
            putMarks(now[size_t(m_order[size_t(p)])], [&](auto field, const auto& value) { set(p, field, value); });
        return false;
    }
    m_cards = cards;
    QList<CardSlot> out;
    out.reserve(cards.size());
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const DrawnCard& card = cards[i];
        CardSlot s;
        s.node = card.node;
        s.size = card.size;
        s.count = card.count;
        s.peeks = card.peeks;
        s.fan = card.fan;
        s.members = card.members;
        s.memberSizes = card.memberSizes;
        putMarks(now[size_t(i)], [&](auto field, const auto& value) { s.*field = value; });
        out.append(std::move(s));
    }
    // Most cards stand at one level: sorted are their places, and the
    // slots are moved once.
    m_order.resize(size_t(out.size()));
    for (size_t i = 0; i < m_order.size(); ++i) m_order[i] = qsizetype(i);
    const auto byZ = [&](qsizetype a, qsizetype b) { return now[size_t(a)].z < now[size_t(b)].z; };
    if (std::is_sorted(m_order.begin(), m_order.end(), byZ)) {
        m_slots = std::move(out);
        return true;
    }
    // Stable sorting leaves ties in the model's order, which the check above relies on at the next
    // update.
    std::stable_sort(m_order.begin(), m_order.end(), byZ);
    QList<CardSlot> sorted;
    sorted.reserve(out.size());
    // Each index occurs once in the order, so no slot is moved from twice.
    for (const qsizetype i : m_order) sorted.append(std::move(out[i]));
    m_slots = std::move(sorted);
    return true;
}

} // namespace corbelia
