#pragma once

#include "canvas/model/CanvasModelPaste.h"

#include <memory>
#include <utility>

namespace corbelia {

// The canvas model's gestures: pressing and dragging cards (into folders,
// onto the breadcrumb, into fans, out of the window), the watch that runs
// each frame of a drag, the marquee, panning, the wheel and magnifying, and
// context clicks.
class CanvasModelGestures : public CanvasModelPaste {
public:
    ~CanvasModelGestures() override;

    const std::optional<QPointF>& marqueeStart() const { return m_marqueeStart; }
    bool panning() const { return m_panning; }
    bool draggingOut() const { return m_draggingOut; }

    // ---- Context clicks and driver verbs ----
    // The mouse monitors: a right press, or a Control-left press, over the
    // canvas opens its menu and owns that button until its release.
    bool mouseDownMonitor(const PointerEvent& event);
    bool mouseUpMonitor(const PointerEvent& event);
    bool rightClick(const PointerEvent& event);
    // Gives the keyboard to the canvas: the main pane, no text view.
    void focusCanvas();
    // "fan make|create|spread|close|log ..." of the test driver.
    void runFanVerb(const QStringList& words);

    // ---- Pressing and dragging cards ----
    void pressCard(const QString& key, QPointF at, QSizeF translation);
    void endDrag(const QString& key);
    void cancelCardDrag(const QString& key);
    void moveDrag(QPointF to);
    bool callOffDrag();
    // False when a write failed (reported already).
    bool applyMoves(const QHash<QString, QPointF>& positions, const QString& name, bool animated);
    std::optional<UpTarget> crumbTarget(const QStringList& ids, QPointF at);
    std::optional<QString> folderTarget(const QSet<QString>& excluding, QPointF at);
    void moveCards(const QStringList& keys, const std::optional<QString>& into);
    bool writePositions(const QHash<QString, QPointF>& positions);
    bool endPanOnCard();

    // ---- The drag watch ----
    // Each frame while a card drag or a marquee runs: Escape held calls it
    // off, the pointer near an edge scrolls, a fan card held still unstacks.
    void startEscapeWatch();
    void escapeTick(double dt);
    // The scroll direction and strength, -1 ... 1 per axis, for a pointer in
    // the 44-point band along the edges of a view of `viewport`.
    static QPointF edgeSpeed(QPointF at, QSizeF viewport);
    void scrollAtEdges(double dt);
    void unstackHeldFan();
    // A drag whose pointer left the window becomes a system drag of the
    // cards' files and addresses; true when it did.
    bool dragOut(QPointF at);
    void endDragOut();

    // ---- Marquee, panning and the wheel ----
    void canvasDragChanged(QPointF from, QPointF to);
    void endCanvasDrag(const std::optional<QPointF>& at);
    void cancelCanvasGestures();
    void callOffMarquee();
    bool scrollWheel(const PointerEvent& event); // true: used
    bool magnify(const PointerEvent& event);
    bool middleMouse(const PointerEvent& event);
    // Keys held when the window lost the keyboard never report their
    // release: Space and Escape count as let go, and the hand is put away.
    void forgetHeldKeys();

protected:
    using CanvasModelPaste::CanvasModelPaste;

private:
    void startPan(bool onCard);
    void followPan(QSizeF translation);
    void endPan();
    void pushHand();
    void popHand();

    std::optional<QString> m_dragCalledOff;
    bool m_marqueeCalledOff = false;
    std::optional<std::pair<Camera, QPointF>> m_middlePan;
    bool m_rightClickOwned = false;
    bool m_controlClickOwned = false;
    std::unique_ptr<DisplayTicker> m_escapeWatch;
    bool m_draggingOut = false;
    std::optional<std::pair<QPointF, Date>> m_still;
    std::optional<QPointF> m_marqueeStart;
    QSet<QString> m_marqueeBase;
    std::optional<Camera> m_panStart;
    bool m_panning = false;
    bool m_panOnCard = false;
};

} // namespace corbelia
