#pragma once

#include "canvas/model/CanvasModelCamera.h"
#include "library/FolderPeek.h"

namespace corbelia {

// The canvas model's pointer and selection: the pointer tracked over the
// canvas, hover and hit testing, selecting (by the pointer and the arrow
// keys), the selection kept in step with the library, and the drop targets
// and fans a drag makes.
class CanvasModelPointer : public CanvasModelCamera {
public:
    const std::optional<QString>& hover() const { return m_hover; }
    const std::optional<QString>& madeFan() const { return m_madeFan; }

    // ---- Pointer, hover and hit testing ----
    void trackPointer(const PointerEvent& event);
    bool isForeignWindow(const PointerEvent& event) const;
    using CanvasModelCamera::canvasPoint;
    std::optional<QPointF> canvasPoint(const PointerEvent& event) const;
    void updateHover();
    void setHover(const std::optional<QString>& key);
    std::optional<QString> card(QPointF at, const QSet<QString>& excluding);

    // ---- Selection, drop targets and fans ----
    void select(const QSet<QString>& keys, bool deliberate);
    std::optional<QRectF> screenRect(const QString& key);
    std::optional<FolderPeek> incomingPeek();
    void updateFanTarget(const QStringList& dragging, QPointF at);
    void makeFan(const QStringList& dragged, const QString& onto);

    // ---- Keeping in step with the library and the keyboard's selection ----
    void leaveVanishedFolder();
    void pruneSelection();
    bool isOnCanvas(const QString& key);
    void selectAll();
    void moveSelection(int keyCode, bool extend);
    // The keyboard came to the cards (Tab reached the canvas): the arrow
    // keys' card keeps it while it is selected, else the first selected card
    // takes it, else the one an arrow key would start from, selected alone.
    void takeKeyFocus();
    // The card the keyboard is on, as assistive technologies are told: the
    // arrow keys' card while it is selected, or, with nothing selected, the
    // card of this folder the arrow keys start from (the folder just left,
    // after going up). None while the keys are on no card here.
    std::optional<QString> keyboardCard();
    // The selection emptied with the keyboard on its card (opening it, going
    // back to the folder, the Trash taking the card beside it): that card
    // stays the one the keys act on, as the reader is told it has the keys.
    void leaveKeysOnCard();
    // The keyboard goes to the card of `key` without a word to assistive
    // technologies: what moved it (a card's menu opening) tells them.
    void putKeysOn(const QString& key);
    // With nothing selected and the keyboard left on a card, the keys act on
    // that card as on a selected one (Return opens it, an arrow moves on
    // from it): it is selected (implied) first. A selection emptied by the
    // person (Escape, a click on the paper) leaves none: the next arrow
    // selects the last card the arrows reached.
    void takeUpKeyboardCard();
    // The keyboard's card is about to go from this folder (to the Trash)
    // with `leaving`: the keyboard passes to the card left nearest to it,
    // unselected, which the keys act on, or to the canvas itself
    // when none is left; assistive technologies are told (keysPassedOn).
    // Nothing when the keyboard is on another card.
    void passKeysOn(const QStringList& leaving, QPointF from);
    // The card an arrow key (key codes 123 ... 126) moves to from `from`:
    // least distance along the arrow plus twice the sideways distance, cards
    // less than 1 ahead left out, the earlier card on a tie.
    static std::optional<qsizetype> arrowStep(const QList<Node>& placed, const Node& from, int keyCode);

protected:
    using CanvasModelCamera::CanvasModelCamera;

private:
    void hoverDidChange(const std::optional<QString>& previous);
    // The card the arrow keys move from: the focus card while it is
    // selected, else the first selected card in list order.
    std::optional<Node> keyCard(const QList<Node>& placed);
    // The last card the arrows reached, or the first card, selected alone.
    void startKeys(const QList<Node>& placed);
    void focusKeyCard(const QString& id, const std::optional<QSet<QString>>& selection);

    std::optional<QString> m_hover;
    std::optional<QString> m_madeFan;
};

} // namespace corbelia
