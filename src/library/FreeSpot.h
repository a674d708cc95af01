#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>

namespace corbelia {

struct Node;

// Where a card the application places by itself goes among `cards`: the
// point asked for when the card covers none of them there, else the
// nearest free cell of the rings of a grid around it (twelve rings at most;
// the point itself when all are taken). Each card counts at its footprint
// grown by 12 on every side; `size` may hold the caller's own margin.
struct FreeSpot {
    static QPointF find(const QList<Node>& cards, QPointF near, QSizeF size);
};

} // namespace corbelia
