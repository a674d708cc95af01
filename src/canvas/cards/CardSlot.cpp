#include "canvas/cards/CardSlot.h"

#include "canvas/cards/CardFaces.h"
#include "library/CardGeometry.h"

#include <algorithm>

namespace corbelia {

FaceKind faceKind(const CardSlot& slot)
{
    if (slot.fan) return FaceKind::fan;
    switch (slot.node.kind) {
    case NodeKind::folder: return FaceKind::folder;
    case NodeKind::page: return FaceKind::page;
    case NodeKind::link: return FaceKind::link;
    case NodeKind::file: break;
    }
    return slot.node.isImage() ? FaceKind::image : FaceKind::file;
}

double ringRadius(const CardSlot& slot)
{
    if (slot.fan && !slot.members.isEmpty()) return cardCornerRadius(slot.members.first());
    return cardCornerRadius(slot.node);
}

double ringWidth(const CardSlot& slot)
{
    // Dividing by the zoom cancels the layer's scaling: at zoom 0.5 the ring is 4 card points
    // wide. The floor of 0.01 prevents division by zero and caps the width at 200.
    return slot.ringWidth > 0 ? slot.ringWidth : 2 / std::max(slot.zoom, 0.01);
}

std::optional<HitKind> hitKind(const CardSlot& slot)
{
    if (slot.isFolderCard()) return std::nullopt;
    if (slot.fan) return HitKind::page;
    switch (slot.node.kind) {
    case NodeKind::page: return HitKind::page;
    case NodeKind::link: return HitKind::link;
    case NodeKind::folder: return HitKind::page;
    case NodeKind::file: break;
    }
    // An unreadable picture takes the file outline, although `faceKind` still answers image for
    // it.
    return slot.node.isImage() && !CardGeometry::isUnreadablePicture(slot.node) ? HitKind::image : HitKind::file;
}

QPainterPath cardHitShape(HitKind kind, const QRectF& r)
{
    QPainterPath path;
    // The shapes overlap; under the default odd-even rule their overlap would be a hole that takes
    // no clicks.
    path.setFillRule(Qt::WindingFill);
    const auto inset = [&](double a, double b, double dx, double dy) {
        // For a 100 by 100 card, (16, 16, 0, 18) spans 34 to 102 vertically, reaching 2 below the
        // card.
        return r.adjusted(a, b, -a, -b).translated(dx, dy);
    };
    switch (kind) {
    case HitKind::file:
        path.addRoundedRect(r, 20, 20);
        path.addRoundedRect(inset(16, 16, 0, 18), 4, 4);
        break;
    case HitKind::page:
        path.addRoundedRect(r, 16, 16);
        path.addRect(inset(16, 16, 0, 18));
        break;
    case HitKind::image:
        path.addRoundedRect(r, 16, 16);
        path.addRoundedRect(r.translated(0, 1), 16, 16);
        path.addRoundedRect(inset(8, 8, 0, 6), 8, 8);
        break;
    case HitKind::link: path.addRoundedRect(r, 12, 12); break;
    }
    return path;
}

QString cardLabel(const Node& node, bool fan)
{
    if (!node.title.isEmpty()) return node.title;
    return fan ? QStringLiteral("Fan") : QStringLiteral("Corbelia");
}

QString cardValue(const Node& node, const std::optional<Fans::Fan>& fan, int count)
{
    // A fan is counted by its member ids; `count` serves folders only.
    if (fan) {
        const qsizetype n = fan->memberIDs.size();
        return n == 1 ? QStringLiteral("Fan, 1 card") : QStringLiteral("Fan, %1 cards").arg(n);
    }
    switch (node.kind) {
    case NodeKind::folder:
        return count == 1 ? QStringLiteral("Folder, 1 item") : QStringLiteral("Folder, %1 items").arg(count);
    case NodeKind::page: return QStringLiteral("Page");
    case NodeKind::link: return QStringLiteral("Website");
    case NodeKind::file: break;
    }
    return node.isImage() && !CardGeometry::isUnreadablePicture(node) ? QStringLiteral("Picture") : QStringLiteral("File");
}

} // namespace corbelia
