#pragma once

#include "canvas/cards/Fans.h"
#include "library/FolderPeek.h"
#include "library/Node.h"

#include <QList>
#include <QPainterPath>
#include <QSizeF>
#include <optional>

namespace corbelia {

// Everything one drawn card shows, as plain values the card layer works
// out once per frame from the canvas model. Faces and decorations read
// only this, so a card whose slot is unchanged draws the same.
struct CardSlot {
    Node node; // for a fan card: the model's stand-in node, id "fan:" + fan id
    QSizeF size; // canvas units
    double zoom = 1; // the layer zoom faces pick their detail by
    bool selected = false;
    bool ringed = false;
    // The ring's width in card points when the host sets its own (a spread
    // card's follows the spread's scale); 0: two screen points at `zoom`.
    double ringWidth = 0;
    bool dragging = false;
    bool dropOpen = false;
    bool overFolder = false;
    bool renaming = false;
    std::optional<FolderPeek> incoming;
    bool menuOpen = false;
    int count = 0;
    QList<FolderPeek> peeks;
    bool loading = false;
    bool waiting = false;
    std::optional<Fans::Fan> fan;
    QList<Node> members;
    QList<QSizeF> memberSizes;
    bool fanTarget = false;
    bool fanLead = false;
    bool justMade = false;
    bool hover = false;
    bool spread = false;
    // The options chip under the pointer, and pressed (the screen's states).
    bool chipHover = false;
    bool chipPressed = false;
    int z = 1; // drawing order among the cards: 20 dragged, 6 fan target, 5 selected, 1
    // How far the slot's transforms have moved towards `overFolder`,
    // `fanTarget` and `fanLead` (0 to 1; the screen animates them, and a
    // slot nobody animates stands at its states).
    std::optional<double> overFolderMotion;
    std::optional<double> fanTargetMotion;
    std::optional<double> fanLeadMotion;
    // A fan card's stack: how far it is dealt out now (the face's spread
    // factor, 0 straight to 1.8 open), while the screen animates it.
    std::optional<double> fanSpread;
    // A folder card's pocket: how far it is open now (0 to 1, following
    // `dropOpen`), while the screen animates it.
    std::optional<double> pocketOpen;

    const QString& key() const { return node.id; }
    bool isFolderCard() const { return node.kind == NodeKind::folder && !fan; }
    bool operator==(const CardSlot&) const = default;
};

// Which face draws a card: a fan whatever its node's kind, else by kind;
// any picture takes the picture face (which draws the file face when the
// picture cannot be shown).
enum class FaceKind { fan, folder, image, file, page, link };
FaceKind faceKind(const CardSlot& slot);

// The radius the ring follows: a fan's first member's, else the node's
// (the cards' own corner radius).
double ringRadius(const CardSlot& slot);
// The width of the ring around a ringed card, in card points.
double ringWidth(const CardSlot& slot);

// The outline that takes a card's clicks, by kind, in the card's frame
// `r`; none for a folder card (its face is hit as drawn).
enum class HitKind { file, page, image, link };
std::optional<HitKind> hitKind(const CardSlot& slot);
QPainterPath cardHitShape(HitKind kind, const QRectF& r);

// The words assistive technologies read for a card.
QString cardLabel(const Node& node, bool fan);
QString cardValue(const Node& node, const std::optional<Fans::Fan>& fan, int count);

} // namespace corbelia
