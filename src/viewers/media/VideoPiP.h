#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>

class QWidget;

namespace corbelia {

class MediaPlayer;

class VideoSurface;

// Picture in picture for one loaded video: a frameless window that stays on
// top of every other, showing the same player while the viewer shows a note
// in its place, and back again. There is no system picture in picture here,
// so the window is our own. Main thread.
class VideoPiP : public QObject {
    Q_OBJECT
public:
    VideoPiP(MediaPlayer* player, VideoSurface* inlineVideo, QObject* parent = nullptr);
    ~VideoPiP() override;

    bool active() const { return m_active; }
    bool returning() const { return m_returning; }
    bool possible() const { return !m_left; }
    QWidget* window() const;

    // Starts or ends picture in picture.
    void toggle();
    // The viewer is left: the player pauses and an open window fades away.
    void letGo();

    // Makes `pip` the focused viewer's video, the one the driver's plain
    // "pip" line toggles.
    static void setMainCurrent(VideoPiP* pip);

    // The driver's "pip" line: plain, it toggles the focused viewer's video;
    // "pip beside" toggles every other live one (all of them when no viewer
    // has focus). Every live object hears each line.
    void driverVerb(const QStringList& words);

    // A rectangle as the log lines write one: "{{x, y}, {width, height}}".
    static QString rectText(const QRectF& rect);
    // "viewer: picture in picture stopped (…) layer … in … video …".
    QString stopLine() const;

Q_SIGNALS:
    void changed();

private:
    void start();
    void stop();
    void tearDown();

    // The player, while its object lives.
    MediaPlayer* m_media;
    QPointer<QObject> m_player;
    QPointer<VideoSurface> m_inline;
    QPointer<QWidget> m_window;
    bool m_active = false;
    bool m_returning = false;
    bool m_left = false;
    QMetaObject::Connection m_verb;
};

// The viewer screen's holder of the video shown in it, held weakly.
class VideoSlot : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    VideoPiP* current() const { return m_current; }
    void setCurrent(VideoPiP* pip);

Q_SIGNALS:
    void currentChanged();

private:
    QPointer<VideoPiP> m_current;
};

} // namespace corbelia
