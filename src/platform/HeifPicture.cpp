/*
 * Recognises HEIF bytes, decodes them to a QImage, reads their bit depth and Exif block, and
 * encodes a QImage as HEIF, all through the table of calls that libheif() returns. heifLib() uses
 * that table without testing for null, so a successful libheif() check has to come first: the
 * reading methods get it from looksLikeHeif() by way of primary(), while encode() and canEncode()
 * make it themselves. Failures come back as an empty value, with no reason given.
 */
#include "platform/HeifPicture.h"

#include "platform/HeifCalls.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace corbelia {

namespace {

// Pictures past this many pixels a side are refused before any is decoded:
// a hostile file must not make the decoder ask for gigabytes.
constexpr int largestSide = 16384;

// The calls, once libheif() has been found loaded.
const HeifCalls& heifLib()
{
    return *libheif();
}

// A unique_ptr calls its deleter only for a non-null pointer, and such a pointer can only have
// come from the loaded table, so these deleters need no check of their own.
struct ContextFree {
    void operator()(heif_context* context) const { heifLib().heif_context_free(context); }
};
struct HandleFree {
    void operator()(heif_image_handle* handle) const { heifLib().heif_image_handle_release(handle); }
};
struct ImageFree {
    void operator()(heif_image* image) const { heifLib().heif_image_release(image); }
};
struct EncoderFree {
    void operator()(heif_encoder* encoder) const { heifLib().heif_encoder_release(encoder); }
};

using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;

// The primary image of a HEIF file read from `bytes`, which must outlive it.
std::pair<Context, Handle> primary(const QByteArray& bytes)
{
    // This also makes sure that the table is loaded for the calls below.
    if (!HeifPicture::looksLikeHeif(bytes)) return {};
    Context context(heifLib().heif_context_alloc());
    if (!context) return {};
    if (heifLib()
            .heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr)
            .code != heif_error_Ok)
        return {};
    heif_image_handle* handle = nullptr;
    if (heifLib().heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok) return {};
    // The pair destroys its second member first, so the handle is released before the context it
    // came from.
    return {std::move(context), Handle(handle)};
}

// The writer callback of encode(): the sink is its output array, which grows by each block libheif
// hands over. The message is a literal, so it outlives the call.
heif_error appendTo(heif_context*, const void* data, size_t size, void* sink)
{
    static_cast<QByteArray*>(sink)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

// The twelve bytes asked for are the first box's size, its type and the main brand, four bytes
// each.
bool HeifPicture::looksLikeHeif(const QByteArray& bytes)
{
    // Every HEIF file is an ISO media file, which says so at its fifth byte:
    // other pictures are told apart without loading libheif.
    if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp" || !libheif()) return false;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    // At most 64 bytes are offered, which also keeps the length within an int for any array.
    const heif_filetype_result type = heifLib().heif_check_filetype(data, int(std::min<qsizetype>(bytes.size(), 64)));
    return type == heif_filetype_yes_supported || type == heif_filetype_maybe;
}

QImage HeifPicture::decode(const QByteArray& bytes, bool keepDepth)
{
    const auto [context, handle] = primary(bytes);
    if (!handle) return {};
    const int width = heifLib().heif_image_handle_get_width(handle.get());
    const int height = heifLib().heif_image_handle_get_height(handle.get());
    // The sizes come from the file's headers, so an oversized picture is turned away before its
    // pixels take any memory.
    if (width <= 0 || height <= 0 || width > largestSide || height > largestSide) return {};
    const int bits = heifLib().heif_image_handle_get_luma_bits_per_pixel(handle.get());
    // Sixteen-bit output is used only when the caller wants the depth kept and the file has 9 to
    // 16 bits; otherwise libheif delivers 8 bits a channel.
    const bool deep = keepDepth && bits > 8 && bits <= 16;
    heif_image* rawImage = nullptr;
    // Decoding applies the file's rotation and mirroring.
    if (heifLib()
            .heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                               deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA, nullptr)
            .code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    int stride = 0;
    const uint8_t* pixels = heifLib().heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The buffer is laid out by the decoded image's own size, so the checks and loops below go by
    // that and not by the handle's.
    const int outWidth = heifLib().heif_image_get_width(image.get(), heif_channel_interleaved);
    const int outHeight = heifLib().heif_image_get_height(image.get(), heif_channel_interleaved);
    // Both layouts have four channels, of one or two bytes: a deep row of 100 pixels needs a
    // stride of at least 800.
    if (!pixels || outWidth <= 0 || outHeight <= 0 || stride < outWidth * (deep ? 8 : 4)) return {};
    // The decoder's planes go with its image: the picture keeps a copy.
    // A picture without alpha says so, so that writing it back adds none.
    const bool alpha = heifLib().heif_image_handle_has_alpha_channel(handle.get()) != 0;
    if (!deep)
        return QImage(pixels, outWidth, outHeight, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888)
            .copy();
    const int stored = heifLib().heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
    // The decoded plane's own sample range decides, with the file's luma depth as the fallback.
    // Either way the range is 9 to 16, so neither shift below is negative.
    const int range = stored > 8 && stored <= 16 ? stored : bits;
    QImage out(outWidth, outHeight, alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    if (out.isNull()) return {};
    for (int y = 0; y < outHeight; ++y) {
        const uint8_t* row = pixels + qsizetype(y) * stride;
        auto* to = reinterpret_cast<quint16*>(out.scanLine(y));
        for (int i = 0; i < outWidth * 4; ++i) {
            // Little-endian samples of `range` bits, spread over 16 with
            // their top bits repeated below, so white stays white.
            const unsigned v = unsigned(row[2 * i]) | unsigned(row[2 * i + 1]) << 8;
            // With 10 bits the shifts are 6 up and 4 down: 1023 gives 65472 | 63 = 65535, and 512
            // gives 32768 | 32 = 32800. With 16 bits the value stays as it is.
            to[i] = quint16((v << (16 - range)) | (v >> (2 * range - 16)));
        }
    }
    return out;
}

int HeifPicture::bitDepth(const QByteArray& bytes)
{
    const auto [context, handle] = primary(bytes);
    if (!handle) return 0;
    // A negative answer, for a depth libheif cannot tell, becomes 0, the same as for bytes that
    // hold no readable picture.
    return std::max(0, heifLib().heif_image_handle_get_luma_bits_per_pixel(handle.get()));
}

QByteArray HeifPicture::exif(const QByteArray& bytes)
{
    const auto [context, handle] = primary(bytes);
    if (!handle) return {};
    heif_item_id id = 0;
    // There is room for one ID, so only the first Exif block is ever read.
    if (heifLib().heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) != 1) return {};
    const size_t size = heifLib().heif_image_handle_get_metadata_size(handle.get(), id);
    // The lower bound covers the four bytes read below and keeps size - 4 from wrapping around;
    // the upper one limits the allocation to 64 MiB.
    if (size < 4 || size > (64u << 20)) return {};
    QByteArray block(qsizetype(size), Qt::Uninitialized);
    if (heifLib().heif_image_handle_get_metadata(handle.get(), id, block.data()).code != heif_error_Ok) return {};
    // Four bytes, big-endian, say how far past them the TIFF header lies.
    const auto* head = reinterpret_cast<const uint8_t*>(block.constData());
    // A block that begins 0, 0, 0, 6 has six more bytes to skip, so the result starts at its byte
    // 10.
    const size_t offset = (size_t(head[0]) << 24) | (size_t(head[1]) << 16) | (size_t(head[2]) << 8) | head[3];
    if (offset > size - 4) return {};
    return block.mid(qsizetype(4 + offset));
}

bool HeifPicture::canEncode()
{
    return libheif() && heifLib().heif_have_encoder_for_format(heif_compression_HEVC) != 0;
}

// Goes from context and encoder to a libheif image filled row by row, then encodes it, attaches
// the Exif block and writes the file to memory. Any step that fails and is checked returns an
// empty array, and the unique_ptrs release what was made so far.
QByteArray HeifPicture::encode(const QImage& image, int quality, const QByteArray& exif, int bits)
{
    if (image.isNull() || image.width() > largestSide || image.height() > largestSide) return {};
    if (bits != 8 && bits != 10 && bits != 12) return {};
    if (!libheif()) return {};
    Context context(heifLib().heif_context_alloc());
    if (!context) return {};
    heif_encoder* rawEncoder = nullptr;
    if (heifLib().heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code !=
        heif_error_Ok)
        return {};
    std::unique_ptr<heif_encoder, EncoderFree> encoder(rawEncoder);
    heifLib().heif_encoder_set_lossy_quality(encoder.get(), quality);
    const bool alpha = image.hasAlphaChannel();
    const bool deep = bits > 8;
    const int channels = alpha ? 4 : 3;
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    // The deep format has four channels even without alpha, unlike RGB888. The loop below
    // therefore steps by 4 through the source but by `channels` through the plane, leaving the
    // fourth sample out.
    const QImage pixels =
        image.convertToFormat(deep ? QImage::Format_RGBA64 : (alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888));
    heif_image* rawImage = nullptr;
    if (heifLib().heif_image_create(pixels.width(), pixels.height(), heif_colorspace_RGB, chroma, &rawImage).code !=
        heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, ImageFree> picture(rawImage);
    if (heifLib()
            .heif_image_add_plane(picture.get(), heif_channel_interleaved, pixels.width(), pixels.height(), bits)
            .code != heif_error_Ok)
        return {};
    int stride = 0;
    uint8_t* plane = heifLib().heif_image_get_plane(picture.get(), heif_channel_interleaved, &stride);
    // The bytes of one row without padding: 100 pixels without alpha take 300 at 8 bits and 600 at
    // 10 or 12.
    const qsizetype row = qsizetype(pixels.width()) * channels * (deep ? 2 : 1);
    if (!plane || stride < row) return {};
    for (int y = 0; y < pixels.height(); ++y) {
        uint8_t* to = plane + qsizetype(y) * stride;
        if (!deep) {
            // Rows are copied singly because the QImage and the plane may pad theirs differently.
            std::memcpy(to, pixels.constScanLine(y), size_t(row));
            continue;
        }
        const auto* from = reinterpret_cast<const quint16*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            for (int c = 0; c < channels; ++c) {
                // Keeps the top bits, undoing what decode() does: for 10 bits, 65535 >> 6 is 1023,
                // stored low byte first as 0xff, 0x03.
                const unsigned v = unsigned(from[4 * x + c]) >> (16 - bits);
                to[2 * (channels * x + c)] = uint8_t(v & 0xff);
                to[2 * (channels * x + c) + 1] = uint8_t(v >> 8);
            }
    }
    heif_image_handle* rawHandle = nullptr;
    if (heifLib().heif_context_encode_image(context.get(), picture.get(), encoder.get(), nullptr, &rawHandle).code !=
        heif_error_Ok)
        return {};
    Handle handle(rawHandle);
    // Exif data is attached to the handle of an encoded image, so this has to follow the encoding
    // and precede the writing.
    if (!exif.isEmpty() &&
        heifLib()
                .heif_context_add_exif_metadata(context.get(), handle.get(), exif.constData(), int(exif.size()))
                .code != heif_error_Ok)
        return {};
    QByteArray out;
    // The 1 is the version of the writer interface, the one with just a write callback.
    heif_writer writer{1, appendTo};
    if (heifLib().heif_context_write(context.get(), &writer, &out).code != heif_error_Ok) return {};
    return out;
}

QImage decodePicture(const QByteArray& bytes)
{
    QImage image;
    // HEIF is tried only on bytes that Qt's own readers refuse; when both fail the image is null.
    if (image.loadFromData(bytes)) return image;
    return HeifPicture::decode(bytes);
}

} // namespace corbelia
