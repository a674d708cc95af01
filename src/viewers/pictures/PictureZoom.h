#pragma once

#include "sketch/FileSketch.h"
#include "viewers/pictures/PictureEdit.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace corbelia {

class GlassIconButton;
class GlassPill;
class GlassTextButton;
class SketchPod;
class ZoomControl;
class ScaleGlide;
class ZoomingImage;
struct PictureSaves;

// One picture shown large over the window: fitted (never past actual size),
// zoomed by the footer, "+", "-", "0", a double click, pinch and Ctrl-scroll.
// With an edit it can be drawn on; leaving drawing mode writes the marks into
// the picture and hands the new bytes to the edit's save; while drawing,
// the drawing toolbar stands at the foot, under the zoom pill. Saves run one
// after another, each on the bytes of the one before, and each takes out of
// the sketch only the marks it wrote, so drawing goes on while one runs.
class PictureZoom : public QWidget {
    Q_OBJECT
public:
    PictureZoom(const QImage& image, const QSizeF& natural, std::optional<PictureEdit> edit,
                std::function<void()> close, QWidget* parent = nullptr);
    ~PictureZoom() override;

    static constexpr double sideInset = 26.4;
    static constexpr double footInset = 70.4;
    // The room above the picture: more when there are buttons at the top.
    static double topInset(bool buttons) { return buttons ? 61.6 : 26.4; }

    double scale() const { return m_zoom.value_or(m_fitted); }
    std::optional<double> zoom() const { return m_zoom; }
    double fitted() const { return m_fitted; }
    FileSketch& sketch() { return m_sketch; }
    const std::optional<QImage>& saved() const { return m_saved; }
    ZoomingImage* surface() const { return m_surface; }
    ZoomControl* zoomControl() const { return m_controls; }
    GlassPill* buttons() const { return m_pill; }
    GlassIconButton* closeButton() const { return m_closeButton; }
    // The drawing toolbar's place at the foot; none when nothing may be drawn.
    SketchPod* pod() const { return m_pod; }

    void zoomIn();
    void zoomOut();
    void actualSize();
    void fit();
    void doubleClicked();
    void toggleSketch();
    void closeOverlay();
    // The overlay's key handling; true consumes the key.
    bool handleKey(const QKeyEvent* event);

Q_SIGNALS:
    // A save ended: its picture is shown, or nothing changed.
    void saveFinished(bool written);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setZoom(std::optional<double> zoom, bool animated);
    void layoutParts();
    void syncControls();
    void makeControls(bool fitActive, bool compact);
    void sketchChanged();
    void saveDrawing();

    QImage m_image;
    QSizeF m_natural;
    std::optional<PictureEdit> m_edit;
    std::function<void()> m_close;
    std::optional<double> m_zoom;
    double m_fitted = 1;
    double m_shownScale = 1;
    FileSketch m_sketch;
    std::optional<QImage> m_saved;
    std::shared_ptr<PictureSaves> m_saves;

    ZoomingImage* m_surface = nullptr;
    std::unique_ptr<ScaleGlide> m_glide;
    ZoomControl* m_controls = nullptr;
    bool m_fitActive = true;
    bool m_fitCompact = false;
    GlassPill* m_pill = nullptr;
    GlassTextButton* m_sketchButton = nullptr;
    GlassIconButton* m_closeButton = nullptr;
    SketchPod* m_pod = nullptr;
};

} // namespace corbelia
