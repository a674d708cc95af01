#pragma once

#include "canvas/model/CanvasModelPlacement.h"

#include <memory>
#include <utility>

namespace corbelia {

class ZoomGlide;

// The canvas model's camera: the folder shown and the camera kept for each
// folder visited, zoom, fitting, the glide between cameras, panning and
// revealing a card, and finding a free spot for a new card.
class CanvasModelCamera : public CanvasModelPlacement {
public:
    ~CanvasModelCamera() override;

    int zoomPercent() const { return m_zoomPercent; }
    int visit() const { return m_visit; }
    const QHash<QString, Camera>& cameras() const { return m_cameras; }
    const std::optional<QString>& focus() const { return m_focus; }
    bool chromeJump() const { return m_chromeJump; }
    void clearChromeJump() { m_chromeJump = false; }
    bool gliding() const { return m_glide != nullptr; }

    void setViewport(QSizeF size);
    void setCamera(const Camera& camera); // always runs cameraMoved()

    // ---- Camera, zoom and the shown folder ----
    void show(const std::optional<QString>& folder) override;
    void goUp();
    void enter(const std::optional<QString>& folder, bool fromCover);
    QList<Node> folderNodes() const;
    void placeCamera();
    // While the first camera of the shown folder is the one placed for it
    // (nobody moved, selected, dragged or renamed since), it is placed again
    // as the folder's items change: a first window opens before the files
    // on disk have all arrived, and a fit of the first few would leave the
    // rest below the dock.
    void replaceFirstCamera();
    bool firstCameraHolds() const { return m_firstCamera; }
    static Camera fitCamera(const QList<Node>& nodes, QSizeF viewport);
    void zoomToFit();
    void zoom(double to, const std::optional<QPointF>& around, bool animated);
    double targetZoom() const;
    void cameraMoved();
    QPointF canvasPoint(QPointF viewPoint) const;
    QPointF viewPoint(QPointF canvasPoint) const;
    void keepCardsInView(double oldWidth);
    void shiftCamera(double by, double scale);

    // ---- Glide, panning and reveal ----
    void moveCamera(const Camera& to, bool animated, const std::optional<QPointF>& around);
    void landCamera(const Camera& target, bool rolling);
    void glideStep(double t, const Camera& target, const Camera& start, const std::optional<QPointF>& anchor);
    void stopGlide();
    void pan(double dx, double dy);
    void reveal(const QString& key);
    void revealAndRename(const QString& key);
    bool zoomIntoCard(QPointF near);

    // ---- A free spot for a new card ----
    QPointF freeSpot(QPointF near, QSizeF size) const;

protected:
    using CanvasModelPlacement::CanvasModelPlacement;

    Date m_cameraMovedAt = Date::distantPast();
    std::optional<std::pair<Date, QPointF>> m_openedFolderAt;
    std::optional<QString> m_focus;

private:
    void viewportDidChange(QSizeF previous);
    Camera firstCamera() const;
    bool covered() const;

    int m_zoomPercent = 100;
    int m_visit = 0;
    bool m_chromeJump = false;
    bool m_firstCamera = false; // the placed camera stands, nobody moved it
    bool m_placing = false;
    bool m_restoring = false; // the folder's remembered camera, put back on entry
    QHash<QString, Camera> m_cameras;
    bool m_committing = false;
    bool m_rolling = false;
    std::unique_ptr<ZoomGlide> m_glide;
    bool m_holdingLabel = false;
    std::optional<Camera> m_glideTarget;
};

} // namespace corbelia
