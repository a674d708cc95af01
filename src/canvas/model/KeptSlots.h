#pragma once

#include "canvas/cards/CardSlot.h"
#include "canvas/cards/DrawnCard.h"

#include <QList>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

class CanvasModel;

// The card layer's slots kept from frame to frame. Each frame brings them
// up to the model's cards and states: they are made again only when the
// cards or their drawing order changed, and otherwise only the values
// that changed are written. A frame in which nothing changed leaves the
// list as it was, still shared with every copy taken of it, so that whoever
// holds such a copy can tell at once that no slot changed.
class KeptSlots {
public:
    // True when the slots were made again (other cards, or another order).
    bool update(CanvasModel& model, const std::optional<QString>& openMenu);
    // In drawing order (stable by z, then the model's order).
    const QList<CardSlot>& slots() const { return m_slots; }
    // Sets one value of the slot at `index`, only where it differs.
    template <typename T> void set(qsizetype index, T CardSlot::*field, const T& value)
    {
        if (!(std::as_const(m_slots)[index].*field == value)) m_slots[index].*field = value;
    }

private:
    // The model's list the slots were made from, held so that the model
    // changing it makes a new list rather than writing into this one.
    QList<DrawnCard> m_cards;
    QList<CardSlot> m_slots;
    std::vector<qsizetype> m_order; // each slot's card, as its index in m_cards
};

} // namespace corbelia
