/*
 * Arranges cards into a centred grid and reports which ones have to move. `make` sorts a copy of
 * the cards, picks a column count from the viewport's shape, then sizes each row by its tallest
 * card. Cells are filled left to right, row by row, in sorted order. Node positions are treated as
 * card centres throughout.
 */
#include "canvas/model/CleanUpLayout.h"

#include "platform/NameOrder.h"

#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

constexpr double gap = 28;

int kindRank(NodeKind kind)
{
    switch (kind) {
    case NodeKind::folder:
        return 0;
    case NodeKind::page:
        return 1;
    case NodeKind::file:
        return 2;
    case NodeKind::link:
        return 3;
    }
    return 2;
}

// std::round rounds halves away from zero, as the bands and centres want.
double band(double y)
{
    // A y of 99 falls in band 0, 100 and 299 in band 1, 300 in band 2.
    return std::round(y / 200);
}

} // namespace

void CleanUpLayout::sort(QList<Card>& cards, CleanUpOrder order)
{
    const auto before = [order](const Card& a, const Card& b) {
        switch (order) {
        case CleanUpOrder::position: {
            const double ba = band(a.node.y);
            const double bb = band(b.node.y);
            return ba != bb ? ba < bb : a.node.x < b.node.x;
        }
        case CleanUpOrder::name:
            return namesInOrder(a.node.title, b.node.title);
        case CleanUpOrder::kind: {
            const int ra = kindRank(a.node.kind);
            const int rb = kindRank(b.node.kind);
            return ra != rb ? ra < rb : namesInOrder(a.node.title, b.node.title);
        }
        case CleanUpOrder::dateEdited:
            // Swapped operands put the newest first, while equal times still compare false both
            // ways, as the sort requires.
            return b.node.updatedAt < a.node.updatedAt;
        }
        return false;
    };
    std::stable_sort(cards.begin(), cards.end(), before);
}

CleanUpLayout CleanUpLayout::make(QList<Card> cards, CleanUpOrder order, QSizeF viewport)
{
    CleanUpLayout layout;
    if (cards.isEmpty()) return layout;
    sort(cards, order);
    const qsizetype n = cards.size();
    layout.count = int(n);
    // A viewport without height would divide by zero, so it counts as 3:2.
    const double aspect = viewport.height() > 0 ? viewport.width() / viewport.height() : 1.5;

    double widest = 0;
    double heights = 0;
    for (const Card& card : cards) {
        widest = std::max(widest, card.size.width());
        heights += card.size.height();
    }
    const double pitch = widest + gap;
    const double meanRow = heights / double(n) + gap;
    // Setting columns * pitch over (n / columns) * meanRow equal to the aspect and solving for
    // columns gives this root. Four cards of 200 by 172 at aspect 1.5: sqrt(200 * 1.5 * 4 / 228)
    // is about 2.3, so 2 columns. The clamp keeps the divisions by `columns` valid.
    const qsizetype columns =
        std::clamp<qsizetype>(qsizetype(std::llround(std::sqrt(meanRow * aspect * double(n) / pitch))), 1, n);

    // Rounds up: 5 cards in 2 columns need 3 rows.
    QList<double> rowPitch((n + columns - 1) / columns, 0);
    for (qsizetype i = 0; i < n; ++i)
        rowPitch[i / columns] = std::max(rowPitch[i / columns], cards[i].size.height() + gap);
    QList<double> rowTop(rowPitch.size(), 0);
    for (qsizetype r = 1; r < rowPitch.size(); ++r) rowTop[r] = rowTop[r - 1] + rowPitch[r - 1];
    // Every row pitch includes a gap below it; starting at -gap takes off the last one.
    double total = -gap;
    for (double p : rowPitch) total += p;
    const double width = double(columns) * pitch - gap;

    double minX = cards[0].node.x, maxX = minX, minY = cards[0].node.y, maxY = minY;
    for (const Card& card : cards) {
        minX = std::min(minX, card.node.x);
        maxX = std::max(maxX, card.node.x);
        minY = std::min(minY, card.node.y);
        maxY = std::max(maxY, card.node.y);
    }
    layout.centreX = (minX + maxX) / 2;
    layout.centreY = (minY + maxY) / 2;
    layout.top = layout.centreY - total / 2;
    layout.height = total;
    const double left = layout.centreX - width / 2;

    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype row = i / columns;
        const qsizetype column = i - row * columns;
        const QPointF target(std::round(left + double(column) * pitch + (pitch - gap) / 2),
                             std::round(layout.top + rowTop[row] + (rowPitch[row] - gap) / 2));
        const Node& node = cards[i].node;
        // Compared exactly, so a card at x 100.4 with target 100 counts as moved.
        if (target.x() != node.x || target.y() != node.y) layout.moves.insert(node.id, target);
    }
    return layout;
}

} // namespace corbelia
