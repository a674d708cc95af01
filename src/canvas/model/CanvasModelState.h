#pragma once

#include "canvas/model/Camera.h"
#include "canvas/model/CanvasPasteResponder.h"
#include "canvas/model/CanvasPointer.h"
#include "canvas/cards/DrawnCard.h"
#include "canvas/model/SpreadState.h"
#include "chrome/ChromeCanvas.h"
#include "interface/Motion.h"
#include "library/Node.h"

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
#include <optional>

class QWidget;

namespace corbelia {

class CanvasModel;
class Library;

// The bottom of the canvas model: the state every topic of the model reads
// (the folder shown, camera and viewport, selection, pointer, drag and drop
// targets, the screens over the canvas, the chrome's frames), its plain
// setters and the model's signals. The topics stack on it, each a base of
// the next with its own state, up to `CanvasModel`; a topic calls those
// below it directly and those above it through `model()`. Main thread only.
class CanvasModelState : public ChromeCanvas {
    Q_OBJECT
public:
    using Drag = CardDrag;
    using UpTarget = DragUpTarget;
    using PointerEvent = CanvasPointerEvent;

    ~CanvasModelState() override;

    Library& library() const override { return m_library; }

    // ---- Limits and constants ----
    static constexpr double minZoom = 0.2;
    static constexpr double maxZoom = 2.5;
    // Process-wide pan flags, set by the canvas key monitor.
    static inline bool spaceHeld = false;
    // Escape is down now (kept by the key handler from presses and releases).
    static inline bool escapeHeld = false;
    static inline bool handShown = false;

    // ---- State (read) ----
    const std::optional<QString>& folderID() const { return m_folderID; }
    const Camera& camera() const { return m_camera; }
    QSizeF viewport() const { return m_viewport; }
    QRectF frameInWindow() const { return m_frameInWindow; }
    QWidget* window() const;
    const QSet<QString>& selection() const { return m_selection; }
    bool deliberate() const { return m_deliberate; }
    const std::optional<QString>& pointed() const { return m_pointed; }
    const std::optional<QPointF>& pointer() const { return m_pointer; }
    const std::optional<QRectF>& marquee() const { return m_marquee; }
    const std::optional<Drag>& drag() const { return m_drag; }
    const std::optional<UpTarget>& upTarget() const { return m_upTarget; }
    const std::optional<QString>& renaming() const { return m_renaming; }
    const std::optional<QString>& dropTarget() const { return m_dropTarget; }
    bool fileDropActive() const { return m_fileDropActive; }
    const QStringList& dropKinds() const { return m_dropKinds; }
    const std::optional<QString>& fanTarget() const { return m_fanTarget; }
    const std::optional<Node>& openPage() const { return m_openPage; }
    const std::optional<Node>& openLink() const { return m_openLink; }
    bool showTrash() const { return m_showTrash; }
    const SpreadState& spread() const { return m_spread; }
    // The chrome's frames in window coordinates: "dock", "zoom", "actions"
    // (laid out) and every other piece (quiet).
    QHash<QString, QRectF> chromeFrames() const override;

    // ---- Plain setters (write only on change) ----
    void setWindow(QWidget* window);
    void setFrameInWindow(const QRectF& frame);
    void setSelection(const QSet<QString>& keys);
    void setDeliberate(bool on);
    void setRenaming(const std::optional<QString>& key);
    void setDropTarget(const std::optional<QString>& key);
    void setFileDropActive(bool on);
    void setDropKinds(const QStringList& kinds);
    void setUpTarget(const std::optional<UpTarget>& target);
    void setFanTarget(const std::optional<QString>& key); // plain clear, no animation
    void setDrag(const std::optional<Drag>& drag);        // always runs the drag reaction
    void setOpenPage(const std::optional<Node>& page) override;
    void setOpenLink(const std::optional<Node>& link);
    void setShowTrash(bool on);
    void setChromeFrames(const QHash<QString, QRectF>& frames);
    void setChromeFrame(const QString& key, const QRectF& frame) override;
    void removeChromeFrame(const QString& key) override;

    // ---- Card keys ----
    static QString fanKey(const QString& fanID);
    static std::optional<QString> fanID(const QString& key);
    // Whether `key` names a fan card; asked of every placed node in a
    // refresh pass, so it looks at four characters and copies nothing.
    static bool isFanKey(const QString& key)
    {
        return key.size() >= 4 && key[0] == u'f' && key[1] == u'a' && key[2] == u'n' && key[3] == u':';
    }
    bool isFanMember(const QString& key) const;
    QString cardKey(const QString& key) const;

Q_SIGNALS:
    void folderChanged();
    void cameraChanged();
    void viewportChanged();
    // The animation is the spring the zoom control counts with, or none.
    void zoomPercentChanged(const corbelia::Animation& animation);
    // A zoom step was asked for (a button, a key, a command), as against the
    // frames of a pinch or a glide: the zoom control shows its end value.
    void zoomStepped();
    void zoomedOutChanged();
    void drawnZoomChanged(); // cardZoom, layerZoom or titleZoom
    void cullChanged();
    void cardsChanged();
    void pendingChanged();
    void overviewChanged();
    void frameInWindowChanged();
    void selectionChanged();
    // The arrow keys moved the keyboard's card to the card of `key`.
    void keyFocusMoved(const QString& key);
    // The keyboard's card went (to the Trash, or Escape let it go) and left
    // nothing selected: the keyboard rests on the canvas itself.
    void keysPassedOn();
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

protected:
    // Only `CanvasModel` is made: every topic is a base of it.
    explicit CanvasModelState(Library& library, QObject* parent = nullptr);

    // The whole model, for a call to a topic stacked above.
    CanvasModel& model();
    const CanvasModel& model() const;
    // Runs `work` on the main queue after `seconds`, unless the model is gone.
    void later(double seconds, std::function<void()> work);

    Library& m_library;
    std::optional<QString> m_folderID;
    Camera m_camera;
    QSizeF m_viewport{0, 0};
    QRectF m_frameInWindow;
    QPointer<QWidget> m_window;
    QSet<QString> m_selection;
    std::optional<QString> m_pointed;
    std::optional<QPointF> m_pointer;
    std::optional<QRectF> m_marquee;
    std::optional<Drag> m_drag;
    std::optional<UpTarget> m_upTarget;
    std::optional<QString> m_renaming;
    std::optional<QString> m_dropTarget;
    std::optional<QString> m_fanTarget;
    std::optional<Node> m_openPage;
    std::optional<Node> m_openLink;
    bool m_showTrash = false;
    SpreadState m_spread;

private:
    void selectionDidChange(const QSet<QString>& previous);
    void dragDidChange(const std::optional<QStringList>& previousIDs);
    void installOnWindow();
    void installPasteResponder();

    QPointer<CanvasPasteResponder> m_pasteResponder;
    bool m_standingIn = false;
    bool m_deliberate = false;
    bool m_fileDropActive = false;
    QStringList m_dropKinds;
    QHash<QString, QRectF> m_laidOutChrome;
    QHash<QString, QRectF> m_quietChrome;
};

} // namespace corbelia
