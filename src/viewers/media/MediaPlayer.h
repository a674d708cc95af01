#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QObject;

namespace corbelia {

// A player of one sound or video, played by Qt Multimedia through the
// module that links it (libcorbelia_multimedia.so), loaded the first time a
// player or a video surface is made, so that starting the program binds
// none of it. Main thread.
class MediaPlayer {
public:
    enum class State { stopped, playing, paused };

    virtual ~MediaPlayer() = default;

    // The player object itself, for what watches it from outside.
    virtual QObject* object() const = 0;
    // Plays its sound on the system's default output.
    virtual void addAudioOutput() = 0;
    virtual bool hasAudioOutput() const = 0;
    virtual void setSource(const QUrl& url) = 0;
    // Where its video goes: a sink of `makeSink`, or none.
    virtual void setVideoOutput(QObject* sink) = 0;
    // The video size of the sink its video goes to, empty without one.
    virtual QSize videoSize() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual State state() const = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual void setPosition(qint64 ms) = 0;

    // The position, the duration or the state changed.
    std::function<void()> changed;
    // It could not play: why, in the player's words.
    std::function<void(const QString&)> failed;

    // A player whose object is a child of `parent`; null when the module
    // cannot be loaded (which the log tells once).
    static std::unique_ptr<MediaPlayer> make(QObject* parent);
    // A video sink, a child of `parent`, that hands each valid frame to
    // `frame` on the main thread as a picture while `wanted` says so.
    static QObject* makeSink(QObject* parent, std::function<bool()> wanted, std::function<void(const QImage&)> frame);
    // Whether the system has a sound output; false without the module.
    static bool hasAudioOutputs();
};

// The module's one entry point: its calls.
struct MediaCalls {
    MediaPlayer* (*make)(QObject* parent);
    QObject* (*makeSink)(QObject* parent, std::function<bool()> wanted, std::function<void(const QImage&)> frame);
    bool (*hasAudioOutputs)();
};
#define CORBELIA_MEDIA_ENTRY "corbelia_media_calls"

} // namespace corbelia
