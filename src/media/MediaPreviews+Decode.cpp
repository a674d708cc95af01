// Video stills and audio levels decoded through libavformat and libavcodec.

#include "media/MediaPreviews.h"

#include "media/MediaDecoding.h"

#include <QFile>
#include <QFileInfo>
#include <QTransform>
#include <cmath>
#include <memory>

namespace corbelia {

// Scales and converts in one swscale pass, writing straight into the QImage's own memory. A frame
// without a size, or one swscale has no conversion for, gives a null image, which callers test
// with isNull().
QImage MediaDecoding::pictureOf(const AVFrame* frame, int longest, bool alpha)
{
    const int width = frame->width, height = frame->height;
    if (width <= 0 || height <= 0) return {};
    // Capped at 1, so small frames are never enlarged. A 1920x1080 frame with longest 640 gets
    // factor 1/3 and becomes 640x360.
    const double factor = std::min(1.0, static_cast<double>(longest) / std::max(width, height));
    // A very thin frame could round to nothing: 2000x1 at 640 gives 0.32, which rounds to 0, so
    // each side is held to at least one pixel.
    const int outWidth = std::max(1, static_cast<int>(std::lround(width * factor)));
    const int outHeight = std::max(1, static_cast<int>(std::lround(height * factor)));
    SwsContext* scaler =
        MediaDecoding::av().sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), outWidth,
                                           outHeight, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler) return {};
    QImage image(outWidth, outHeight, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    // The stride comes from the image, not from width times 4, since it has to match how QImage
    // lays out its rows.
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    MediaDecoding::av().sws_scale(scaler, frame->data, frame->linesize, 0, height, planes, strides);
    MediaDecoding::av().sws_freeContext(scaler);
    return image;
}

namespace VideoStills {

// Seeks near the wanted time, decodes forward to it, and falls back to the last frame if none
// reaches it. Rotation comes last, on the already reduced picture.
std::optional<Still> make(const QString& path)
{
    MediaDecoding::Input input;
    if (!input.open(path)) return std::nullopt;
    const int index = MediaDecoding::av().av_find_best_stream(input.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return std::nullopt;
    AVStream* stream = input.format->streams[index];
    MediaDecoding::Decoder decoder;
    if (!decoder.open(stream)) return std::nullopt;
    const std::optional<double> duration = input.duration();
    const double at = frameTime(duration);
    const AVRational base = stream->time_base;
    // Converts seconds to the stream's own time units, in which frame timestamps are given: 0.5 s
    // with a time base of 1/12800 gives 6400.
    const int64_t target = static_cast<int64_t>(at * base.den / std::max(1, base.num));
    // Decoding can only begin at a key frame, so the seek goes to one at or before the target and
    // the callback below passes over the frames in between.
    MediaDecoding::av().av_seek_frame(input.format, index, target, AVSEEK_FLAG_BACKWARD);
    MediaDecoding::av().avcodec_flush_buffers(decoder.context);
    QImage picture, last;
    MediaDecoding::decodeFrames(input, index, decoder, [&](const AVFrame* frame) {
        const int64_t pts = frame->best_effort_timestamp;
        // Returning true asks for the next frame. A frame without a timestamp can't be compared
        // with the target, so it is taken as it is.
        if (pts != AV_NOPTS_VALUE && pts < target) return true;
        picture = MediaDecoding::pictureOf(frame, longestSide);
        return false;
    });
    if (picture.isNull()) {
        // A video shorter than the frame time: its last frame.
        MediaDecoding::av().av_seek_frame(input.format, index, 0, AVSEEK_FLAG_BACKWARD);
        // The first pass may have ended by draining the decoder, after which it accepts no packets
        // until it is flushed.
        MediaDecoding::av().avcodec_flush_buffers(decoder.context);
        MediaDecoding::decodeFrames(input, index, decoder, [&](const AVFrame* frame) {
            // Each frame overwrites the one before, so what remains when the stream ends is the
            // final frame.
            last = MediaDecoding::pictureOf(frame, longestSide);
            return true;
        });
        picture = last;
    }
    if (picture.isNull()) return std::nullopt;
    if (const double degrees = MediaDecoding::turn(stream); degrees != 0)
        picture = picture.transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
    return Still{picture, duration};
}

} // namespace VideoStills

namespace MediaLoader {

// Fills the result step by step and returns what it has at the first obstacle, so a file can be
// playable without a natural size, or have a size without a poster.
Loaded load(const QString& path, bool poster)
{
    Loaded loaded;
    MediaDecoding::Input input;
    if (!input.open(path)) return loaded;
    const int audio = MediaDecoding::av().av_find_best_stream(input.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const int video = MediaDecoding::av().av_find_best_stream(input.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const auto decodable = [&](int index) {
        // Asks only whether a decoder exists for the codec; none is opened here.
        return index >= 0 &&
               MediaDecoding::av().avcodec_find_decoder(input.format->streams[index]->codecpar->codec_id) != nullptr;
    };
    loaded.playable = decodable(audio) || decodable(video);
    if (!loaded.playable || !decodable(video)) return loaded;
    AVStream* stream = input.format->streams[video];
    const double width = stream->codecpar->width, height = stream->codecpar->height;
    if (width > 0 && height > 0) {
        // A quarter turn either way swaps the sides: for 90 or -270 degrees the remainder by 180
        // is 90, so a 1920x1080 stream is reported as 1080x1920. A half turn leaves 0 and keeps
        // them.
        const bool quarter = std::fmod(std::abs(MediaDecoding::turn(stream)), 180.0) == 90.0;
        loaded.natural = quarter ? QSizeF(height, width) : QSizeF(width, height);
    }
    if (!poster || !loaded.natural) return loaded;
    MediaDecoding::Decoder decoder;
    if (!decoder.open(stream)) return loaded;
    MediaDecoding::decodeFrames(input, video, decoder, [&](const AVFrame* frame) {
        loaded.poster = MediaDecoding::pictureOf(frame, posterSide);
        return false;
    });
    if (const double degrees = MediaDecoding::turn(stream); degrees != 0 && !loaded.poster.isNull())
        loaded.poster = loaded.poster.transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
    return loaded;
}

} // namespace MediaLoader

namespace AudioWaves {

// The duration is set before the size check, so a file too large for bars still reports its
// running time.
Wave wave(const QString& path)
{
    Wave result;
    MediaDecoding::Input input;
    if (!input.open(path)) return result;
    result.duration = input.duration();
    const QFileInfo info(path);
    if (!info.exists() || info.size() > largestFile) return result;
    const int index = MediaDecoding::av().av_find_best_stream(input.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return result;
    MediaDecoding::Decoder decoder;
    if (!decoder.open(input.format->streams[index])) return result;
    SwrContext* resampler = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    // The resampler turns whatever layout, format and rate the decoder yields into mono floats at
    // sampleRate, the form Levels::add takes.
    if (MediaDecoding::av().swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, sampleRate,
                                                &decoder.context->ch_layout, decoder.context->sample_fmt,
                                                decoder.context->sample_rate, 0, nullptr) < 0 ||
        MediaDecoding::av().swr_init(resampler) < 0) {
        MediaDecoding::av().swr_free(&resampler);
        return result;
    }
    Levels levels;
    std::vector<float> out;
    bool failed = false;
    MediaDecoding::decodeFrames(input, index, decoder, [&](const AVFrame* frame) {
        const int room = MediaDecoding::av().swr_get_out_samples(resampler, frame->nb_samples);
        // The assignment yields true, so the negation returns false: the failure is noted and
        // decodeFrames stops in one expression.
        if (room < 0) return !(failed = true);
        out.resize(static_cast<size_t>(room) + 16);
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
        const int made =
            MediaDecoding::av().swr_convert(resampler, planes, static_cast<int>(out.size()),
                                            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (made < 0) return !(failed = true);
        levels.add(out.data(), made);
        return true;
    });
    if (!failed) {
        // What the resampler still holds.
        out.resize(4096);
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
        // Null input with a count of 0 asks for the buffered tail. It must follow the last frame
        // and precede bars(), or the end of the sound would be lacking.
        const int made = MediaDecoding::av().swr_convert(resampler, planes, static_cast<int>(out.size()), nullptr, 0);
        if (made > 0) levels.add(out.data(), made);
        result.bars = levels.bars();
    }
    MediaDecoding::av().swr_free(&resampler);
    if (result.duration && !(*result.duration > 0)) result.duration.reset();
    return result;
}

} // namespace AudioWaves

} // namespace corbelia
