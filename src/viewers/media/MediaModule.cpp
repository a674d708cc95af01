// The module that links Qt Multimedia, for the sound and video players
// (MediaPlayer.h). It calls nothing of the program but what the header
// defines.

#include "viewers/media/MediaPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

namespace corbelia {
namespace {

// Wraps a QMediaPlayer that is a child of the caller's parent, so either side may go first: the
// QPointer turns null when the parent deletes the player before this wrapper is destroyed.
class Player final : public MediaPlayer {
public:
    explicit Player(QObject* parent)
        : m_player(new QMediaPlayer(parent))
    {
        // The callbacks are looked up when the signal comes, not when it is connected, so the
        // owner can set `failed` and `changed` after construction and an unset one is skipped.
        QObject::connect(m_player, &QMediaPlayer::errorOccurred, m_player,
                         [this](QMediaPlayer::Error error, const QString& why) {
                             if (error != QMediaPlayer::NoError && failed) failed(why);
                         });
        const auto tell = [this] {
            if (changed) changed();
        };
        QObject::connect(m_player, &QMediaPlayer::durationChanged, m_player, tell);
        QObject::connect(m_player, &QMediaPlayer::positionChanged, m_player, tell);
        QObject::connect(m_player, &QMediaPlayer::playbackStateChanged, m_player, tell);
    }
    ~Player() override
    {
        if (!m_player) return;
        // The lambdas hold `this`, so they are cut off before the delete: nothing the player emits
        // while it is torn down can then reach a half-destroyed wrapper.
        QObject::disconnect(m_player, nullptr, m_player, nullptr);
        delete m_player.data();
    }

    QObject* object() const override { return m_player; }
    void addAudioOutput() override
    {
        // A second call keeps the output already there. The output is a child of the player and is
        // deleted with it.
        if (!m_player->audioOutput()) m_player->setAudioOutput(new QAudioOutput(m_player));
    }
    bool hasAudioOutput() const override { return m_player->audioOutput() != nullptr; }
    void setSource(const QUrl& url) override { m_player->setSource(url); }
    void setVideoOutput(QObject* sink) override { m_player->setVideoOutput(sink); }
    QSize videoSize() const override { return m_player->videoSink() ? m_player->videoSink()->videoSize() : QSize(); }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override { m_player->stop(); }
    State state() const override
    {
        switch (m_player->playbackState()) {
        case QMediaPlayer::PlayingState: return State::playing;
        case QMediaPlayer::PausedState: return State::paused;
        case QMediaPlayer::StoppedState: return State::stopped;
        }
        // Reached only for a value outside the three states; the switch has no default, so the
        // compiler can warn about a state left out.
        return State::stopped;
    }
    qint64 position() const override { return m_player->position(); }
    qint64 duration() const override { return m_player->duration(); }
    void setPosition(qint64 ms) override { m_player->setPosition(ms); }

private:
    QPointer<QMediaPlayer> m_player;
};

// Returns a bare pointer across the module's boundary; MediaPlayer::make puts it in a unique_ptr
// at once.
MediaPlayer* make(QObject* parent)
{
    return new Player(parent);
}

QObject* makeSink(QObject* parent, std::function<bool()> wanted, std::function<void(const QImage&)> frame)
{
    auto* sink = new QVideoSink(parent);
    // The sink may be fed on the player's own thread: frames come queued to
    // the thread of its parent, the main thread.
    QObject::connect(sink, &QVideoSink::videoFrameChanged, parent,
                     [wanted = std::move(wanted), frame = std::move(frame)](const QVideoFrame& got) {
                         // `wanted` is asked before toImage, so a frame nobody wants costs no
                         // conversion. Both functions must be set, as an empty std::function
                         // throws when called.
                         if (!got.isValid() || !wanted()) return;
                         frame(got.toImage());
                     });
    return sink;
}

bool hasAudioOutputs()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

} // namespace
} // namespace corbelia

// The name has to match CORBELIA_MEDIA_ENTRY: extern "C" keeps it unmangled and the visibility
// attribute exports it.
extern "C" __attribute__((visibility("default"))) const corbelia::MediaCalls* corbelia_media_calls()
{
    // The pointers are matched by position, so they must stay in the order of the fields of
    // MediaCalls.
    static const corbelia::MediaCalls calls{&corbelia::make, &corbelia::makeSink, &corbelia::hasAudioOutputs};
    return &calls;
}
