#pragma once

#include "canvas/cards/CardFace.h"

#include <QHash>
#include <memory>

namespace corbelia {

class Library;

// The cards' own faces in the canvas's face slots: one view per card key
// (faces keep what they load between frames), painted at the card's size.
// Views of cards that left the canvas are let go by retain(). A band of
// a picture drawn on several threads only finds views: a card with none
// yet is missed there, and the whole draw on the main thread makes it.
template <typename View> class KindFace : public CardFace {
public:
    void paint(QPainter& painter, const CardSlot& slot) const override;
    std::optional<Solid> solid(const CardSlot& slot) const override
    {
        (void)slot;
        if constexpr (requires { View::solidBox(); })
            return Solid{View::solidBox().first, View::solidBox().second};
        else
            return std::nullopt;
    }
    void retain(const QSet<QString>& keys) const override
    {
        for (auto it = m_views.begin(); it != m_views.end();)
            it = keys.contains(it.key()) ? std::next(it) : m_views.erase(it);
    }

private:
    View* view(const CardSlot& slot) const;
    mutable QHash<QString, std::shared_ptr<View>> m_views;
};

// Installs the cards' faces for every kind into CardFaces::shared().
void installKindFaces();

} // namespace corbelia
