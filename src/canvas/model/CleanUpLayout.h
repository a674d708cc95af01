#pragma once

#include "library/Node.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

namespace corbelia {

// The order clean-up takes the cards in: by row bands of 200 then left to
// right, by name, by kind (folders, pages, files, websites), or newest
// edit first.
enum class CleanUpOrder { position, name, kind, dateEdited };

// The tidy grid of a folder's cards: shaped like the view, centred where
// the cards were, cells as wide as the widest card and as tall as the
// tallest card of their row, 28 apart. Pure arithmetic, no model.
struct CleanUpLayout {
    struct Card {
        Node node;   // id (a card key), kind, title, x, y, updatedAt are read
        QSizeF size; // canvas units
    };

    // Only the cards whose centre changes, by card key.
    QHash<QString, QPointF> moves;
    // The block: where it was centred, its top edge and its height.
    double centreX = 0;
    double centreY = 0;
    double top = 0;
    double height = 0;
    int count = 0; // cards laid out, moved or not

    static CleanUpLayout make(QList<Card> cards, CleanUpOrder order, QSizeF viewport);
    // Sorts cards stably by the order (the placement's order breaks ties).
    static void sort(QList<Card>& cards, CleanUpOrder order);
};

} // namespace corbelia
