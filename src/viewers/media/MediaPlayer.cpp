/*
 * Forwards the static calls of MediaPlayer to the table of functions the multimedia module hands
 * out, and answers null or false without one.
 */
#include "viewers/media/MediaPlayer.h"

#include "platform/Modules.h"

namespace corbelia {

namespace {

const MediaCalls* calls()
{
    // Looked up once; a null result is kept too, so a failed load is not tried again.
    static const MediaCalls* loaded = Modules::calls<MediaCalls>("corbelia_multimedia", CORBELIA_MEDIA_ENTRY);
    return loaded;
}

} // namespace

std::unique_ptr<MediaPlayer> MediaPlayer::make(QObject* parent)
{
    return std::unique_ptr<MediaPlayer>(calls() ? calls()->make(parent) : nullptr);
}

QObject* MediaPlayer::makeSink(QObject* parent, std::function<bool()> wanted, std::function<void(const QImage&)> frame)
{
    return calls() ? calls()->makeSink(parent, std::move(wanted), std::move(frame)) : nullptr;
}

bool MediaPlayer::hasAudioOutputs()
{
    return calls() && calls()->hasAudioOutputs();
}

} // namespace corbelia
