#pragma once

// The small owners of libav's objects that the media readers share, and the
// loop that decodes one stream. Private to the picture store's target.

#include <QFile>
#include <QImage>
#include <QString>
#include <cmath>
#include <optional>

#include "media/LibavCalls.h"

namespace corbelia::MediaDecoding {

// Whether libav's module is loaded, which every read checks first (Input::open).
inline bool available()
{
    return libav() != nullptr;
}

// The calls, once a read has found them available.
inline const LibavCalls& av()
{
    return *libav();
}

struct Input {
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    AVFormatContext* format = nullptr;
    ~Input()
    {
        if (format) av().avformat_close_input(&format);
    }
    bool open(const QString& path, const char* forced = nullptr)
    {
        if (!available()) return false;
        const AVInputFormat* kind = forced ? av().av_find_input_format(forced) : nullptr;
        if (av().avformat_open_input(&format, QFile::encodeName(path).constData(), kind, nullptr) < 0) return false;
        return av().avformat_find_stream_info(format, nullptr) >= 0;
    }
    // Seconds, when known and finite.
    std::optional<double> duration() const
    {
        if (format->duration == AV_NOPTS_VALUE || format->duration <= 0) return std::nullopt;
        const double seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
        return std::isfinite(seconds) ? std::optional(seconds) : std::nullopt;
    }
};

struct Decoder {
    AVCodecContext* context = nullptr;
    ~Decoder()
    {
        if (context) av().avcodec_free_context(&context);
    }
    bool open(const AVStream* stream)
    {
        const AVCodec* codec = av().avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) return false;
        context = av().avcodec_alloc_context3(codec);
        if (!context || av().avcodec_parameters_to_context(context, stream->codecpar) < 0) return false;
        context->thread_count = 1;
        return av().avcodec_open2(context, codec, nullptr) >= 0;
    }
};

struct Packet {
    AVPacket* packet = av().av_packet_alloc();
    ~Packet() { av().av_packet_free(&packet); }
};

struct Frame {
    AVFrame* frame = av().av_frame_alloc();
    ~Frame() { av().av_frame_free(&frame); }
};

// Feeds the stream's packets to the decoder and hands each decoded frame to
// `take` until it answers false or the stream ends (then the decoder is drained).
template <typename Take> void decodeFrames(Input& input, int stream, Decoder& decoder, Take take)
{
    Packet packet;
    Frame frame;
    if (!packet.packet || !frame.frame) return;
    const auto drain = [&] {
        while (av().avcodec_receive_frame(decoder.context, frame.frame) == 0) {
            const bool more = take(frame.frame);
            av().av_frame_unref(frame.frame);
            if (!more) return false;
        }
        return true;
    };
    while (av().av_read_frame(input.format, packet.packet) >= 0) {
        if (packet.packet->stream_index == stream) {
            const int sent = av().avcodec_send_packet(decoder.context, packet.packet);
            av().av_packet_unref(packet.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN)) continue;
            if (!drain()) return;
        } else {
            av().av_packet_unref(packet.packet);
        }
    }
    av().avcodec_send_packet(decoder.context, nullptr);
    drain();
}

// Degrees the stream asks its frames to be turned by to stand upright.
inline double turn(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix = av().av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t)) return 0;
    const double rotation = av().av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    return std::isnan(rotation) ? 0 : -rotation;
}

// A frame as a picture at most `longest` pixels on its longer side, keeping
// its transparency when asked.
QImage pictureOf(const AVFrame* frame, int longest, bool alpha = false);

} // namespace corbelia::MediaDecoding
