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
    // takes it. With nothing selected the keyboard rests on the canvas
    // itself, and the next arrow key selects a card.
    void takeKeyFocus();
    // The card the keyboard is on, as assistive technologies are told: the
    // arrow keys' card while it is selected. None with nothing selected: the
    // keys act only on what is drawn as selected, so the keyboard is on the
    // canvas itself.
    std::optional<QString> keyboardCard();
    // The keyboard goes to the card of `key` without a word to assistive
    // technologies: what moved it (a card's menu opening) tells them.
    void putKeysOn(const QString& key);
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
