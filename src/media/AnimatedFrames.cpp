/*
 * Turns an animated GIF, WebP or PNG into a list of pictures with one delay in seconds for each,
 * or into nothing at all. decode checks the format and the size, then reads GIF and WebP through
 * QImageReader and hands PNG to decodePNG, which goes through MediaDecoding. Both ways count the
 * frames first, because sideFor shares one pixel budget among them and so needs the count before
 * the first picture is decoded. A frame that cannot be read makes the whole result empty.
 */
#include "media/AnimatedFrames.h"

#include "media/ImageStore.h"
#include "media/MediaDecoding.h"

#include <QFile>
#include <QImageReader>
#include <cmath>

namespace corbelia {

namespace {

// An animated PNG declares its frames in an acTL chunk before its first IDAT.
bool isAnimatedPNG(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Only the first 64 KiB are searched. If no IDAT turns up there, an acTL alone is enough.
    const QByteArray head = file.read(1 << 16);
    const qsizetype control = head.indexOf("acTL");
    const qsizetype data = head.indexOf("IDAT");
    return control > 0 && (data < 0 || control < data);
}

std::optional<AnimatedFrames> decodePNG(const QString& path, double width, double height)
{
    // Frames are counted first: the budget shares the pixels out among them.
    int count = 0;
    {
        // Counting uses up the input, so it has a scope of its own and the file is opened afresh
        // for decoding.
        MediaDecoding::Input input;
        if (!input.open(path, "apng") || input.format->nb_streams < 1) return std::nullopt;
        MediaDecoding::Packet packet;
        while (MediaDecoding::av().av_read_frame(input.format, packet.packet) >= 0) {
            ++count;
            MediaDecoding::av().av_packet_unref(packet.packet);
            // Stops at the first packet too many instead of reading a long file to its end.
            if (count > AnimatedFrames::mostFrames) return std::nullopt;
        }
    }
    if (count < AnimatedFrames::fewestFrames) return std::nullopt;
    const std::optional<int> side = AnimatedFrames::sideFor(count, width, height);
    if (!side) return std::nullopt;
    MediaDecoding::Input input;
    if (!input.open(path, "apng")) return std::nullopt;
    AVStream* stream = input.format->streams[0];
    MediaDecoding::Decoder decoder;
    if (!decoder.open(stream)) return std::nullopt;
    AnimatedFrames frames;
    bool failed = false;
    const double base = av_q2d(stream->time_base);
    MediaDecoding::decodeFrames(input, 0, decoder, [&](const AVFrame* frame) {
        const QImage image = MediaDecoding::pictureOf(frame, *side, true);
        // Sets the flag and returns false in one expression; the flag is what empties the result
        // below.
        if (image.isNull()) return !(failed = true);
        frames.images.append(image);
        // The duration counts in units of the stream's time base: 5 units of 1/100 s make 0.05 s.
        const double declared = frame->pkt_duration > 0 ? static_cast<double>(frame->pkt_duration) * base : -1;
        frames.delays.append(AnimatedFrames::delayOf(declared >= 0 ? std::optional(declared) : std::nullopt));
        return true;
    });
    // The decoder may give fewer frames than there were packets, and that counts as a failure too.
    if (failed || frames.images.size() != count) return std::nullopt;
    return frames;
}

} // namespace

double AnimatedFrames::delayOf(std::optional<double> declared)
{
    // A delay of 0.01 s or none becomes 0.1 s, while 0.02 s stays.
    if (!declared || *declared < 0.02) return 0.1;
    return *declared;
}

std::optional<int> AnimatedFrames::sideFor(int count, double width, double height)
{
    // The root spreads the reduction over both sides: if a frame may have a quarter of its pixels,
    // the factor is 0.5 and 800 by 600 gives a side of 400. Frames are never enlarged. The count
    // and both sides must be above zero.
    const double factor = std::min(1.0, std::sqrt((pixelBudget / count) / (width * height)));
    const int side = static_cast<int>(std::lround(std::max(width, height) * factor));
    if (side < smallestSide) return std::nullopt;
    return side;
}

std::optional<AnimatedFrames> AnimatedFrames::decode(const QString& path)
{
    QImageReader reader(path);
    const QByteArray format = reader.format().toLower();
    if (format != "gif" && format != "webp" && format != "png") return std::nullopt;
    const std::optional<QSizeF> size = ImageStore::pixelSize(path);
    if (!size || size->width() <= 0 || size->height() <= 0) return std::nullopt;
    if (format == "png") {
        if (!isAnimatedPNG(path)) return std::nullopt;
        return decodePNG(path, size->width(), size->height());
    }
    const int count = reader.imageCount();
    if (count < fewestFrames || count > mostFrames) return std::nullopt;
    const std::optional<int> side = sideFor(count, size->width(), size->height());
    if (!side) return std::nullopt;
    // Taken from the rounded side, so both dimensions follow it: side 400 for 800 by 600 gives 400
    // by 300.
    const double factor = *side / std::max(size->width(), size->height());
    const QSize scaled(std::max(1, static_cast<int>(std::lround(size->width() * factor))),
                       std::max(1, static_cast<int>(std::lround(size->height() * factor))));
    AnimatedFrames frames;
    for (int index = 0; index < count; ++index) {
        if (factor < 1) reader.setScaledSize(scaled);
        QImage frame = reader.read();
        if (frame.isNull()) return std::nullopt; // no partial animation
        frames.images.append(frame);
        // Asked after read(), when the delay belongs to the frame just read.
        const int millis = reader.nextImageDelay();
        frames.delays.append(delayOf(millis > 0 ? std::optional(millis / 1000.0) : std::nullopt));
    }
    return frames;
}

} // namespace corbelia
