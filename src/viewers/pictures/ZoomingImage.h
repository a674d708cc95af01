#pragma once

#include "sketch/SketchPageView.h"
#include "media/AnimatedFrames.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

namespace corbelia {

class FileSketch;

// The zooming picture surface: one picture between 5 % and 800 %, where at
// 100 % one picture pixel covers 1.1 points. A picture smaller than the room
// inside the insets stays centred; a larger one scrolls. The owner decides
// the magnification; the surface changes it by itself only for Ctrl-scroll
// and pinch, and reports the new value through `onZoom`. Animated frames
// play in a loop with their own delays. With a sketch, its ink view lies
// over the picture and follows it.
class ZoomingImage : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double pointsPerPixel = 1.1;
    static constexpr double least = 0.05;
    static constexpr double most = 8.0;

    explicit ZoomingImage(QWidget* parent = nullptr);

    void show(const QImage& image, const QSizeF& natural);
    void play(const std::optional<AnimatedFrames>& frames);
    // Moves to a magnification, keeping the middle of the view where it is.
    void setScale(double scale);
    double scale() const { return m_scale; }
    void setInsets(const QMarginsF& insets);
    void setTray(const QColor& tray);
    // Lays the sketch's ink view over the picture (page 0, in picture pixels).
    void setSketch(FileSketch* sketch);
    SketchPageView* ink() const { return m_ink; }

    std::function<void(double)> onZoom;
    std::function<void()> onDoubleClick;

    // Where the picture is drawn in the viewport, at the present scale.
    QRectF pictureRect() const;
    int frameShown() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF canvasSize() const;
    void updateBars();
    void zoomAbout(double scale, QPointF anchor);
    void nextFrame();
    void placeInk();

    QImage m_image;
    QSizeF m_natural;
    double m_scale = 1;
    QMarginsF m_insets;
    QColor m_tray{244, 244, 247};
    std::optional<AnimatedFrames> m_frames;
    int m_frame = 0;
    QTimer m_frameTimer;
    QPointer<SketchPageView> m_ink;
    bool m_syncingBars = false;
    // When the last left press here came: a double click whose first click
    // fell elsewhere (on the card that opened this picture) is no zoom.
    std::optional<quint64> m_pressedAt;
};

} // namespace corbelia
