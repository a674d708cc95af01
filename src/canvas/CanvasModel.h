#pragma once

#include "canvas/Camera.h"
#include "canvas/CanvasPasteResponder.h"
#include "canvas/CanvasPointer.h"
#include "canvas/CanvasProbe.h"
#include "canvas/CleanUpLayout.h"
#include "canvas/DrawnCard.h"
#include "canvas/Fans.h"
#include "canvas/SpreadState.h"
#include "interface/Motion.h"
#include "library/FolderPeek.h"
#include "library/Node.h"
#include "library/NodeKind.h"
#include "platform/Date.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class QUrl;
class QWidget;

namespace corbelia {

class DisplayTicker;
class Library;
class ZoomGlide;

// The model of the window's one canvas: the folder shown, the camera, the
// cards placed and drawn, selection and drop targets, the screens over the
// canvas, pointer, pressing, dragging, marquee and panning. Cards are named
// by card keys: a node id, or "fan:" and a fan id. Each observed field
// notifies only when its value changes; `camera`, `viewport`, `selection`,
// `hover` and `drag` run their reactions after every assignment. Main
// thread only. The topics live in CanvasModel+*.cpp.
class CanvasModel : public QObject {
    Q_OBJECT
public:
    using Drag = CardDrag;
    using UpTarget = DragUpTarget;
    using PointerEvent = CanvasPointerEvent;

    explicit CanvasModel(Library& library, QObject* parent = nullptr);
    ~CanvasModel() override;

    Library& library() const { return m_library; }

    // ---- Limits and constants ----
    static constexpr double minZoom = 0.2;
    static constexpr double maxZoom = 2.5;
    static const QList<double>& zoomStops();
    // Process-wide pan flags, set by the canvas key monitor.
    static inline bool spaceHeld = false;
    // Escape is down now (kept by the key handler from presses and releases).
    static inline bool escapeHeld = false;
    static inline bool handShown = false;

    // ---- State (read) ----
    const std::optional<QString>& folderID() const { return m_folderID; }
    const Camera& camera() const { return m_camera; }
    QSizeF viewport() const { return m_viewport; }
    int zoomPercent() const { return m_zoomPercent; }
    double cardZoom() const { return m_cardZoom; }
    double layerZoom() const { return m_layerZoom; }
    double titleZoom() const { return m_titleZoom; }
    double drawnZoom() const { return m_drawnZoom; }
    const QRectF& cull() const { return m_cull; }
    const QList<DrawnCard>& cards() const { return m_cards; }
    const QList<QRectF>& pending() const { return m_pending; }
    bool overview() const { return m_overview; }
    bool zoomedOut() const { return m_zoomedOut; }
    int cullCount() const { return m_cullCount; }
    bool carriedLeftBehind() const { return m_carriedLeftBehind; }
    QRectF frameInWindow() const { return m_frameInWindow; }
    QWidget* window() const;
    const QSet<QString>& selection() const { return m_selection; }
    bool deliberate() const { return m_deliberate; }
    const std::optional<QString>& hover() const { return m_hover; }
    const std::optional<QString>& pointed() const { return m_pointed; }
    const std::optional<QPointF>& pointer() const { return m_pointer; }
    int pointerTurn() const { return m_pointerTurn; }
    const std::optional<QRectF>& marquee() const { return m_marquee; }
    const std::optional<Drag>& drag() const { return m_drag; }
    const std::optional<UpTarget>& upTarget() const { return m_upTarget; }
    const std::optional<QString>& renaming() const { return m_renaming; }
    const std::optional<QString>& dropTarget() const { return m_dropTarget; }
    bool fileDropActive() const { return m_fileDropActive; }
    const QStringList& dropKinds() const { return m_dropKinds; }
    const std::optional<QString>& fanTarget() const { return m_fanTarget; }
    const std::optional<QString>& madeFan() const { return m_madeFan; }
    const std::optional<QPointF>& openOrigin() const { return m_openOrigin; }
    const std::optional<Node>& openPage() const { return m_openPage; }
    const std::optional<Node>& openLink() const { return m_openLink; }
    bool showTrash() const { return m_showTrash; }
    const std::optional<Node>& leavingScreen() const { return m_leavingScreen; }
    bool trashLeaving() const { return m_trashLeaving; }
    // The chrome's frames in window coordinates: "dock", "zoom", "actions"
    // (laid out) and every other piece (quiet).
    QHash<QString, QRectF> chromeFrames() const;
    const QHash<QString, QRectF>& laidOutChrome() const { return m_laidOutChrome; }
    int visit() const { return m_visit; }
    bool needsCamera() const { return m_needsCamera; }
    const QHash<QString, Camera>& cameras() const { return m_cameras; }
    const std::optional<QString>& focus() const { return m_focus; }
    bool chromeJump() const { return m_chromeJump; }
    const SpreadState& spread() const { return m_spread; }
    const std::optional<QString>& cleanupToast() const { return m_cleanupToast; }
    bool rightClickOwned() const { return m_rightClickOwned; }
    const std::optional<QString>& dragCalledOff() const { return m_dragCalledOff; }
    bool marqueeCalledOff() const { return m_marqueeCalledOff; }
    const std::optional<QPointF>& marqueeStart() const { return m_marqueeStart; }
    const QSet<QString>& marqueeBase() const { return m_marqueeBase; }
    const std::optional<Camera>& panStart() const { return m_panStart; }
    bool panning() const { return m_panning; }
    bool panOnCard() const { return m_panOnCard; }
    bool mountAllOnScreen() const { return m_mountAllOnScreen; }
    Date lastSync() const { return m_lastSync; }
    bool frameTickAwaited() const { return m_frameLink != nullptr; }
    bool escapeWatchRunning() const { return m_escapeWatch != nullptr; }
    bool draggingOut() const { return m_draggingOut; }
    bool refreshWaiting() const { return m_syncWaiting; }
    bool gliding() const { return m_glide != nullptr; }
    const std::optional<Camera>& glideTarget() const { return m_glideTarget; }
    bool holdingLabel() const { return m_holdingLabel; }
    CanvasProbe& probe() { return m_probe; }
    // The screens over the canvas, bottom first: a leaving one, then the
    // open website, then the open page.
    QList<Node> screens() const;

    // ---- Plain setters (write only on change) ----
    void setWindow(QWidget* window);
    // The responder that ends the window's command chain (see
    // CanvasPasteResponder), made when the window is known.
    CanvasPasteResponder* pasteResponder() const { return m_pasteResponder; }
    void setViewport(QSizeF size);
    void setFrameInWindow(const QRectF& frame);
    void setCamera(const Camera& camera); // always runs cameraMoved()
    void setSelection(const QSet<QString>& keys);
    void setDeliberate(bool on);
    void setRenaming(const std::optional<QString>& key);
    void setDropTarget(const std::optional<QString>& key);
    void setFileDropActive(bool on);
    void setDropKinds(const QStringList& kinds);
    void setUpTarget(const std::optional<UpTarget>& target);
    void setFanTarget(const std::optional<QString>& key); // plain clear, no animation
    void setDrag(const std::optional<Drag>& drag);        // always runs the drag reaction
    void setOpenPage(const std::optional<Node>& page);
    void setOpenLink(const std::optional<Node>& link);
    void setShowTrash(bool on);
    void setLeavingScreen(const std::optional<Node>& node);
    void setTrashLeaving(bool on);
    void setChromeFrames(const QHash<QString, QRectF>& frames);
    void setChromeFrame(const QString& key, const QRectF& frame);
    void removeChromeFrame(const QString& key);
    void setSpreadFan(const std::optional<QString>& fan);
    void setSpreadShown(bool on);
    // Written by the spread view: the card under the pointer and the frames
    // of its cards (canvas-view coordinates, by member id).
    void setSpreadFocus(int index, bool byKeys);
    void setSpreadFrame(const QString& memberID, const QRectF& frame);
    void clearChromeJump() { m_chromeJump = false; }

    // ---- Card keys ----
    static QString fanKey(const QString& fanID);
    static std::optional<QString> fanID(const QString& key);
    static bool isPlainKey(const QString& key) { return !fanID(key); }
    bool isFanMember(const QString& key) const;
    QString cardKey(const QString& key) const;
    QStringList expandFanKeys(const QStringList& keys);

    // ---- Camera, zoom and the shown folder ----
    void show(const std::optional<QString>& folder);
    void goUp();
    void enter(const std::optional<QString>& folder, bool fromCover);
    QList<Node> folderNodes() const;
    void placeCamera();
    static Camera fitCamera(const QList<Node>& nodes, QSizeF viewport);
    void zoomToFit();
    void zoom(double to, const std::optional<QPointF>& around, bool animated);
    double targetZoom() const;
    void cameraMoved();
    QPointF canvasPoint(QPointF viewPoint) const;
    QPointF viewPoint(QPointF canvasPoint) const;
    void keepCardsInView(double oldWidth);
    void shiftCamera(double by, double scale);

    // ---- Placement and culling ----
    void refreshCards();
    const QList<Node>& placedNodes();
    QSizeF cardSize(const Node& node, QSizeF (*sizing)(const Node&));
    std::optional<Fans::Fan> fan(const QString& key);
    std::optional<Node> node(const std::optional<QString>& key);

    // ---- Frame ticks, refresh scheduling and the drawn zoom ----
    void startFrameTicker();
    void frameTick();
    void refreshSoon();
    void watchModel();
    bool showsOverview() const;
    static double zoomStop(double atLeast);
    void commitDrawnZoom();
    void commitDrawnZoomSoon();
    void rehoverIfStill(int turn);
    static QString zoomStopText(double stop);

    // ---- Glide, panning and reveal ----
    void moveCamera(const Camera& to, bool animated, const std::optional<QPointF>& around);
    void landCamera(const Camera& target, bool rolling);
    void glideStep(double t, const Camera& target, const Camera& start, const std::optional<QPointF>& anchor);
    void stopGlide();
    void pan(double dx, double dy);
    void reveal(const QString& key);
    void revealAndRename(const QString& key);
    bool zoomIntoCard(QPointF near);
    QPointF shownPosition(const Node& node) const;
    QList<Node> onScreenNodes();

    // ---- Screens over the canvas and opening items ----
    void leaveScreens(const QString& opening);
    void finishLeaving(const QString& id);
    void open(const Node& node, const std::optional<QPointF>& from);
    void open(const Node& node, std::optional<int> page, const std::optional<QString>& find, bool routed,
              bool ringsPage);
    void openFile(const Node& node, std::optional<int> page, const std::optional<QString>& find, bool routed,
                  bool ringsPage);
    void showBehindScreen(const std::optional<QString>& folder, const std::optional<QString>& select);
    void returnKeysAfterFile();

    // ---- Fan spreads (CanvasModel+Spread.cpp) ----
    void openSpread(const QString& key);
    void closeSpread(bool animated);
    QList<Node> spreadMembers();
    bool isSpreadDoubleClick() const;
    void openFromSpread(const Node& member, const QRectF& cardRect);
    void takeOutOfSpread(const QString& memberID, QPointF viewPoint);
    void takeOutOfFan(const QString& memberID);
    void unstack(const QString& key);

    // ---- Trash, new items and clean-up (CanvasModel+Items.cpp) ----
    void moveToTrash(const QStringList& keys, bool announce = true);
    void trashFromSpread(const QString& key);
    void putBack(const QStringList& ids);
    void newItem(NodeKind kind, const std::optional<QPointF>& at);
    // The file chooser: folders (to import) or files (to upload), added at `at`.
    void chooseFiles(bool folders, const std::optional<QPointF>& at);
    void cleanUp(CleanUpOrder order, bool recentre);
    // The Undo of the clean-up toast: only while "Clean Up" is on top.
    void undoCleanUp();
    // Any undo-stack change but a closing "Clean Up" step ends the toast.
    void undoStackChanged(bool groupClosed);

    // ---- Duplicating (CanvasModel+Duplicate.cpp) ----
    // Copies beside their sources, in one undo step named "Duplicate";
    // Finder files arrive a moment later.
    void duplicate(const QStringList& keys);
    // "Plan" gives "Plan (2)", "Plan (2)" gives "Plan (3)", "" "Corbelia (2)".
    static QString duplicateTitle(const QString& title);
    // "Plan.pdf" gives "Plan copy.pdf", "a.tar.gz" "a.tar copy.gz".
    static QString duplicateFileName(const QString& name);
    std::optional<QString> duplicatePage(const Node& page, const QString& title, const std::optional<QString>& into,
                                         QPointF at, bool keepIcon);
    std::optional<QString> duplicateLink(const Node& link, const std::optional<QString>& into, QPointF at);

    // ---- Adding files and pasting (CanvasModel+Paste.cpp) ----
    // Hands files and folders to the library for the shown folder (or
    // `into`, another folder); returns the new ids, selected. `arrived`
    // hears the ids once the library has copied them in.
    QStringList addFiles(const QStringList& urls, const std::optional<QPointF>& at,
                         const std::optional<QString>& into = std::nullopt,
                         const std::optional<QString>& undoName = std::nullopt,
                         std::function<void(const QStringList&)> arrived = {});
    void filesArrived(const QStringList& ids, const std::optional<QString>& undoName, const Camera& camera);
    void showNewCards(const QStringList& ids);
    // Where the first of a block of `count` cards goes near `near`: rows of
    // four, `step` apart, the block moved to the nearest free place.
    QPointF blockOrigin(int count, QPointF near, QSizeF card, QSizeF step) const;
    // The estimated height of a card, for finding a folder's lowest card.
    static double estimatedHeight(const Node& node);
    // The canvas point under the mouse, or none outside the canvas view.
    std::optional<QPointF> mouseCanvasPoint() const;
    // Files, else a picture, else web addresses; false when nothing was
    // taken. Repeats of one clipboard change within 0.4 s do nothing.
    bool paste(const QMimeData& data, int changeCount);
    // Paste and Copy from a command: only while the canvas owns the keys of
    // its key window.
    bool pasteCommand();
    bool copyCommand();
    bool canPasteNow() const;
    bool canCopyNow() const;
    void pastePicture(const QByteArray& data, bool isPNG, QPointF at);
    QList<Node> addLinks(const QList<QUrl>& urls, QPointF at);
    // Dropped text as a page: a first line of at most 80 characters is the title.
    void addText(const QString& text, QPointF at);
    std::optional<QString> folderCard(QPointF viewPoint);
    // File URLs, web addresses and (with item links) page links of nodes.
    QList<QUrl> pasteboardWriters(const QStringList& ids, bool itemLinks) const;
    bool copySelection();

    // ---- Context clicks and driver verbs (CanvasModel+Context.cpp) ----
    // The mouse monitors: a right press, or a Control-left press, over the
    // canvas opens its menu and owns that button until its release.
    bool mouseDownMonitor(const PointerEvent& event);
    bool mouseUpMonitor(const PointerEvent& event);
    bool rightClick(const PointerEvent& event);
    // Gives the keyboard to the canvas: the main pane, no text view.
    void focusCanvas();
    // "fan make|create|spread|close|log ..." of the test driver.
    void runFanVerb(const QStringList& words);

    // ---- Keeping in step with the library and the keyboard's selection ----
    void leaveVanishedFolder();
    void pruneSelection();
    bool isOnCanvas(const QString& key);
    void selectAll();
    void moveSelection(int keyCode, bool extend);
    // The card an arrow key (key codes 123 ... 126) moves to from `from`:
    // least distance along the arrow plus twice the sideways distance, cards
    // less than 1 ahead left out, the earlier card on a tie.
    static std::optional<qsizetype> arrowStep(const QList<Node>& placed, const Node& from, int keyCode);

    // ---- Pointer, hover and hit testing ----
    void trackPointer(const PointerEvent& event);
    bool isForeignWindow(const PointerEvent& event) const;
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

    // ---- The drag watch (CanvasModel+DragWatch.cpp) ----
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

    // ---- A free spot for a new card ----
    QPointF freeSpot(QPointF near, QSizeF size) const;
    static QSizeF footprint(const Node& node);

Q_SIGNALS:
    void folderChanged();
    void cameraChanged();
    void viewportChanged();
    // The animation is the spring the zoom control counts with, or none.
    void zoomPercentChanged(const corbelia::Animation& animation);
    void zoomedOutChanged();
    void drawnZoomChanged(); // cardZoom, layerZoom or titleZoom
    void cullChanged();
    void cardsChanged();
    void pendingChanged();
    void overviewChanged();
    void frameInWindowChanged();
    void selectionChanged();
    void deliberateChanged();
    void pointedChanged();
    void marqueeChanged();
    void dragChanged();
    // upTarget, dropTarget, fanTarget (with the animation it moves with), madeFan.
    void targetsChanged(const corbelia::Animation& animation);
    void renamingChanged();
    void fileDropChanged();
    void screensChanged();
    void showTrashChanged();
    void spreadChanged();
    void chromeFramesChanged();
    void visitChanged();
    void camerasChanged();
    void panningChanged();
    // Zoom aimed at changed (the camera's, or a glide's target).
    void zoomChanged();
    // One refresh pass ran.
    void refreshed();

private:
    struct PlacedKey {
        qint64 revision = 0;
        int fans = 0;
        std::optional<QString> folder;
        qsizetype nodes = 0;
        bool operator==(const PlacedKey&) const = default;
    };
    struct Placed {
        PlacedKey key;
        QList<Node> nodes;
    };
    PlacedKey placedKey() const;
    // The placed nodes near the screen, pointing into the placement (valid
    // until the placement or the culled list is rebuilt).
    QList<const Node*> onScreen();
    DrawnCard drawnCard(const Node& node);
    void selectionDidChange(const QSet<QString>& previous);
    void dragDidChange(const std::optional<QStringList>& previousIDs);
    void hoverDidChange(const std::optional<QString>& previous);
    void viewportDidChange(QSizeF previous);
    void installOnWindow();
    void installPasteResponder();
    bool commandReachesCanvas() const;
    bool covered() const;
    void startPan(bool onCard);
    void followPan(QSizeF translation);
    void endPan();
    void pushHand();
    void popHand();
    bool canvasCovered() const;
    // Runs `work` on the main queue after `seconds`, unless the model is gone.
    void later(double seconds, std::function<void()> work);

    Library& m_library;
    std::optional<QString> m_folderID;
    Camera m_camera;
    QSizeF m_viewport{0, 0};
    int m_zoomPercent = 100;
    double m_cardZoom = 1;
    QRectF m_cull;
    QList<DrawnCard> m_cards;
    bool m_overview = false;
    QRectF m_frameInWindow;
    QPointer<QWidget> m_window;
    QPointer<CanvasPasteResponder> m_pasteResponder;
    QSet<QString> m_selection;
    bool m_standingIn = false;
    bool m_deliberate = false;
    std::optional<QString> m_hover;
    std::optional<QString> m_pointed;
    std::optional<QPointF> m_pointer;
    int m_pointerTurn = 0;
    Date m_cameraMovedAt = Date::distantPast();
    std::optional<QRectF> m_marquee;
    std::optional<Drag> m_drag;
    std::optional<UpTarget> m_upTarget;
    std::optional<QString> m_renaming;
    std::optional<QString> m_dropTarget;
    bool m_fileDropActive = false;
    QStringList m_dropKinds;
    std::optional<QPointF> m_openOrigin;
    std::optional<Node> m_openPage;
    bool m_showTrash = false;
    std::optional<Node> m_openLink;
    std::optional<Node> m_leavingScreen;
    bool m_trashLeaving = false;
    QHash<QString, QRectF> m_laidOutChrome;
    QHash<QString, QRectF> m_quietChrome;
    int m_visit = 0;
    bool m_chromeJump = false;
    bool m_needsCamera = true;
    QHash<QString, Camera> m_cameras;
    std::optional<std::pair<Date, QPointF>> m_openedFolderAt;
    std::optional<QString> m_focus;
    std::optional<QString> m_dragCalledOff;
    bool m_marqueeCalledOff = false;
    std::optional<std::pair<Camera, QPointF>> m_middlePan;
    double m_drawnZoom = 1;
    int m_restTurn = 0;
    bool m_committing = false;
    bool m_rolling = false;
    int m_cullCount = 0;
    std::optional<Placed> m_culled;
    bool m_watching = false;
    bool m_syncWaiting = false;
    Date m_lastSync = Date::distantPast();
    std::optional<Placed> m_placedCache;
    QHash<QString, Fans::Fan> m_fanByKey;
    std::optional<QString> m_fanTarget;
    std::optional<QString> m_madeFan;
    SpreadState m_spread;
    std::optional<QString> m_cleanupToast;
    bool m_rightClickOwned = false;
    bool m_controlClickOwned = false;
    std::unique_ptr<DisplayTicker> m_frameLink;
    std::unique_ptr<DisplayTicker> m_escapeWatch;
    bool m_draggingOut = false;
    bool m_carriedLeftBehind = false;
    bool m_mountAllOnScreen = false;
    QList<QRectF> m_pending;
    double m_titleZoom = 0.8;
    double m_layerZoom = 1;
    bool m_zoomedOut = false;
    std::unique_ptr<ZoomGlide> m_glide;
    bool m_holdingLabel = false;
    std::optional<Camera> m_glideTarget;
    QPointer<QObject> m_keysUnderFile;
    std::optional<std::pair<QPointF, Date>> m_still;
    std::optional<QPointF> m_marqueeStart;
    QSet<QString> m_marqueeBase;
    std::optional<Camera> m_panStart;
    bool m_panning = false;
    bool m_panOnCard = false;
    CanvasProbe m_probe{[this] { return CanvasProbe::Facts{m_camera.zoom, int(m_cards.size()), m_overview}; }};
    QList<QMetaObject::Connection> m_watches;
};

} // namespace corbelia
