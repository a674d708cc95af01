#pragma once

#include <QImage>
#include <QWidget>

class QObject;

namespace corbelia {

// Where a player draws its video: each frame the player hands its sink is
// drawn here in the video's shape, centred on black, and a still stands in
// for the frames until the first comes. Qt's own video widget
// is not used because its inner window keeps a window-sized backing store
// for good once the widget is gone, so every video opened and closed would
// leave one behind. Frames arriving while the surface is hidden are not
// converted. Main thread.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget* parent = nullptr);

    // Hand this to MediaPlayer::setVideoOutput(); null when the player's
    // module cannot be loaded.
    QObject* videoSink() const { return m_sink; }
    // The last frame drawn, null before the first.
    const QImage& frame() const { return m_frame; }
    // A picture drawn in the player's place until a frame comes: the
    // video's first frame, or what another surface showed last.
    void setStill(const QImage& still);
    // What the surface shows now: the last frame, else the still.
    const QImage& picture() const { return m_frame.isNull() ? m_still : m_frame; }
    // Shows what `other` shows now, until the player draws here: a paused
    // player hands a new output no frame.
    void takeOver(const VideoSurface& other);
    // The video drawn within a rounded rectangle of this corner radius, its
    // corners left to what lies under the surface; 0 (the start) is square.
    void setCornerRadius(double radius);
    double cornerRadius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QObject* m_sink;
    QImage m_frame;
    QImage m_still;
    double m_radius = 0;
};

} // namespace corbelia
