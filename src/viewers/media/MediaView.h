#pragma once

#include "media/MediaPreviews.h"
#include "viewers/media/VideoPiP.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QSlider;

namespace corbelia {

class MediaPlayer;

class PreviewLoading;
class PreviewUnavailable;
class VideoSurface;

// The viewer of audio and video files: the file is probed once off the main
// thread, then played with our own controls (play and pause, the position,
// the running time) in a video box or a sound card; a video shows its first
// frame until it draws and can move into picture in picture. Nothing plays
// until asked. A file nothing here can play gets the panel "Can’t play this
// format here".
class MediaView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString url;
        bool video = true;
        bool focus = false;
        QPointer<VideoSlot> slot;
    };

    // Has Qt's media take its ffmpeg backend, which decodes what the probe
    // accepts, unless the environment names one: the choice is read from
    // the environment, so it is made before any thread of the process runs.
    static void chooseBackend();

    explicit MediaView(const Inputs& inputs, QWidget* parent = nullptr);
    ~MediaView() override;

    // The video box for a view of `size` whose bottom lies `bottom` points
    // below the window's top: within 1.1 times the natural size when known.
    static QSizeF videoBox(const QSizeF& size, double bottom, const std::optional<QSizeF>& natural);

    bool ready() const { return m_ready; }
    std::optional<QSizeF> natural() const { return m_natural; }
    // The player's own object, null until the player is built.
    QObject* player() const;
    // No sound output is there: the file plays without sound and says so.
    bool silent() const { return m_silent; }
    VideoPiP* pip() const { return m_pip; }
    VideoSurface* surface() const { return m_videoWidget; }
    QRect boxRect() const;

    void playOrPause();

Q_SIGNALS:
    void loadFinished();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void applied(const MediaLoader::Loaded& loaded);
    void buildPlayer();
    void layoutParts();
    void placeSoundNote(int top);
    // Playback could not start or stopped on an error: the line under the
    // player says `sentence` and the button stays on Play.
    void sayCannotPlay(const QString& sentence);
    void syncControls();

    Inputs m_inputs;
    bool m_ready = false;
    bool m_unplayable = false;
    std::optional<QSizeF> m_natural;
    QImage m_poster;

    std::unique_ptr<MediaPlayer> m_player;
    VideoSurface* m_videoWidget = nullptr;
    QWidget* m_note = nullptr;
    QLabel* m_soundNote = nullptr;
    bool m_silent = false;
    QWidget* m_bar = nullptr;
    QWidget* m_play = nullptr;
    QSlider* m_position = nullptr;
    QLabel* m_time = nullptr;
    PreviewLoading* m_loading = nullptr;
    PreviewUnavailable* m_failure = nullptr;
    QPointer<VideoPiP> m_pip;
};

} // namespace corbelia
