#pragma once

#include "library/Node.h"
#include "media/AnimatedFrames.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

namespace corbelia {

class SketchPod;

class FileSketch;
class Library;
class PreviewUnavailable;
class ZoomControl;
class ScaleGlide;
class ZoomingImage;

// The viewer of picture files: the picture fitted to the space (never past
// actual size), zoomed by the footer, the keys "+", "-" and "0", a double
// click, pinch and Ctrl-scroll; decoded first at most 4096 pixels long and
// then sharper by doubling as the zoom needs it; animated pictures play; a
// details column stands beside or above it. A file that cannot be shown
// gets the panel "Couldn’t show this image". The picture is an item of the
// given library, which outlives the view.
class ImageFileView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString url;
        Node node;
        double version = 0;
        bool details = false;
        QColor ground = Qt::white;
        double viewerTop = 0;
        QPointer<FileSketch> sketch;
    };

    ImageFileView(Library& library, const Inputs& inputs, QWidget* parent = nullptr);
    ~ImageFileView() override;
    // Another file or version decodes afresh; the picture shown stays until
    // the new one is ready, and the zoom is kept.
    void update(const QString& url, double version);

    // The magnification that fits a picture into an area, never above 1.
    static double fitScale(const QSizeF& natural, const QSizeF& area, double top);
    // The longest side a decode of this picture may have.
    static double decodeCap(const QSizeF& natural);
    // The side of a sharper decode the scale needs, or none.
    static std::optional<int> sharperSide(const QSizeF& natural, double decoded, double scale);
    static double zoomedIn(double scale);
    static double zoomedOut(double scale);
    // The footer of the picture screens: zoom out, the level as "Actual
    // size", zoom in and the Fit item; placed centred in the bottom inset of
    // `area` and told the level of `scale`.
    struct ZoomActions {
        std::function<void()> zoomOut, actualSize, zoomIn, fit;
    };
    static ZoomControl* makeZoomControl(const ZoomActions& actions, bool fitActive, bool compact, QWidget* parent);
    static void placeZoomControl(ZoomControl* control, const QRectF& area, double scale);
    // Puts a picture file on the clipboard: its bytes for common types, else a
    // decoded picture, and always its file URL.
    static void copyPicture(const QString& url);

    double scale() const;
    std::optional<double> zoom() const { return m_zoom; }
    double fitted() const { return m_fitted; }
    bool failed() const { return m_failed; }
    QSizeF natural() const { return m_natural; }
    double decoded() const { return m_decoded; }
    bool playing() const;
    bool detailsWide() const;
    ZoomingImage* surface() const { return m_surface; }
    ZoomControl* zoomControl() const { return m_controls; }
    QString factsLine() const;

    void zoomIn();
    void zoomOut();
    void actualSize();
    void fit();
    void doubleClicked();

Q_SIGNALS:
    // A decode was applied (or found nothing); tests wait on it.
    void decodeFinished();

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Decoded {
        QImage image;
        QSizeF size;
    };
    static Decoded decode(const QString& url, std::optional<int> limit);
    void load(std::optional<int> limit);
    void applied(const Decoded& result, std::optional<int> limit, int generation);
    void setZoom(std::optional<double> zoom, bool animated);
    void layoutParts();
    void syncSurface();
    void syncControls();
    void makeControls(bool fitActive, bool compact);
    void askSharper();
    bool handleKey(QKeyEvent* event);
    QColor tray() const;
    QRectF pictureArea() const;
    double topInset() const;

    Library& m_library;
    Inputs m_inputs;
    QSizeF m_natural;
    std::optional<double> m_zoom;
    QImage m_image;
    double m_decoded = 0;
    bool m_failed = false;
    double m_fitted = 1;
    std::optional<AnimatedFrames> m_frames;
    int m_generation = 0;
    std::optional<int> m_sharperAsked;

    ZoomingImage* m_surface = nullptr;
    ZoomControl* m_controls = nullptr;
    // The drawing toolbar, at the foot while drawing.
    SketchPod* m_pod = nullptr;
    bool m_fitActive = true;
    bool m_fitCompact = false;
    PreviewUnavailable* m_failure = nullptr;
    QScrollArea* m_details = nullptr;
    QWidget* m_factsLabel = nullptr;
    QWidget* m_fade = nullptr;
    std::unique_ptr<ScaleGlide> m_glide;
    double m_shownScale = 1; // the surface's scale, gliding towards scale()
};

} // namespace corbelia
