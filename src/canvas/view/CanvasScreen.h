#pragma once

#include "canvas/view/CardLayer.h"
#include "canvas/model/KeptSlots.h"
#include "canvas/view/ScreenPicture.h"
#include "interface/Animated.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

namespace corbelia {

class CanvasChrome;
class CanvasModel;
struct CardEnv;
class FanSpreadView;
class RenameField;

// The canvas as the user sees it: the paper with its dots, the empty
// folder's message, the card layer (or the overview at far zoom), the
// marquee, the file-drop veil and the drag hints, with the chrome and the
// rename field as children on top. It reports its size, its frame in the
// window and the window to the model, and turns presses, drags, the wheel,
// hover and drops into the model's operations. All state is the model's;
// the screen keeps only what a gesture in progress needs.
class CanvasScreen : public QWidget {
    Q_OBJECT
public:
    explicit CanvasScreen(CanvasModel& model, QWidget* parent = nullptr);
    ~CanvasScreen() override;

    CanvasModel& model() const { return m_model; }
    CanvasChrome& chrome() const { return *m_chrome; }
    FanSpreadView& spread() const { return *m_spread; }
    RenameField* renameField() const;
    // The slots of the last frame, in drawing order.
    const QList<CardSlot>& drawnSlots() const { return m_slots.slots(); }
    // The card under a point of the screen, by its outline.
    std::optional<QString> cardAt(QPointF point) const;
    // The click count of the press in progress (2 for a double click).
    static int clickCount();
    // What is open over the canvas changed (the viewer, which the canvas
    // sees only through FileOpening, tells of its changes): opening an item
    // lets go of the selection, closing it does not bring it back.
    void openedOverChanged();
    // Texts shown now, for tests: the empty message and the hints.
    bool showsEmptyMessage() const;
    QString hintText() const;
    // The kept picture of the paper and cards (how often it was drawn).
    const ScreenPicture& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Tells assistive technologies of the card the arrow keys moved to.
    void tellFocus();
    // Tells them where the keyboard is on the folder just shown.
    void tellArrival();
    void press(QMouseEvent* event, int clicks);
    void releaseChip(QPointF at);
    void trackChip(QPointF at);
    void endPress(std::optional<QPointF> at);
    void endFileDrag();
    void reportFrame();
    void paintEmptyMessage(QPainter& painter);
    void paintMarquee(QPainter& painter);
    void paintDropOverlay(QPainter& painter);
    void paintHint(QPainter& painter, const QString& text, bool symbol);
    QString folderTitle() const;
    void renamingChanged();
    void placeRenameField();
    void paintPlacingGhost(QPainter& painter);
    // A cloud file whose card became, or appeared as, the only selected
    // card comes down, once each time.
    void bringDownSelected();
    // The paper and the cards through the kept picture; false where they
    // are drawn directly (the overview, an empty folder, a painter that
    // cannot take the picture).
    bool paintCards(QPainter& painter, QSizeF view, const CardEnv& env);
    // Moves the slots' transforms towards their states; true while any moves.
    bool animateSlots();

    CanvasModel& m_model;
    KeptSlots m_slots;
    QList<QPointF> m_centres; // the slots' centres at the last frame, in canvas units
    CanvasChrome* m_chrome = nullptr;
    FanSpreadView* m_spread = nullptr;
    QPointer<RenameField> m_rename;
    mutable OverviewPaths m_overview;
    ScreenPicture m_picture;
    // The press in progress: the card it grabbed (none on the paper).
    struct Press {
        std::optional<QString> card;
        QPointF start;
    };
    std::optional<Press> m_press;
    // The card whose options chip is under the pointer, and pressed.
    std::optional<QString> m_chipHover;
    std::optional<QString> m_chipPress;
    QPointer<QWidget> m_reportedWindow;
    std::optional<QString> m_openOver;
    std::optional<QString> m_broughtDown; // the only selected card, while shown
    std::optional<QString> m_focusToTell; // the keys' card, until its element was told of
    bool m_keysTakeFocus = false; // the keys pull the keyboard in and tell of their card themselves
    bool m_arrivalToTell = false; // a folder was entered with the keyboard here, its cards not yet drawn
    // The empty folder's message: whether it shows, its three lines' arrival
    // and its giving way to the first-run sheet.
    bool m_emptyShown = false;
    Animated m_emptyLines[3];
    Animated m_emptyVeil{1};
    bool m_watchingSheets = false;
    void watchSheets();
    void followEmptyMessage();
    // The drag hint shown (its words and whether it shows the fan symbol)
    // and its fade.
    std::pair<QString, bool> m_hint;
    Animated m_hintOpacity;
    // The slots' moving transforms, by card.
    struct SlotMotion {
        Animated overFolder{0};
        Animated fanTarget{0};
        Animated fanLead{0};
    };
    QHash<QString, SlotMotion> m_motions;
    // The fan cards' stacks as they deal out and open, and the folder
    // cards' pockets as they open for a drop, by card.
    QHash<QString, Animated> m_fanStacks;
    QHash<QString, Animated> m_pockets;
    bool animateFaceStates();
    QSet<QString> m_lastDrawn;  // the cards of the last frame
    bool m_drawnSpread = false; // whether they took in an open spread's members
    // The count of the faces' full retains (by any screen) at this screen's
    // last: while no other came in between, its same cards retain nothing.
    quint64 m_retainedAt = ~quint64(0);
};

} // namespace corbelia
