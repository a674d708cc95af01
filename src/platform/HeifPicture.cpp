#include "platform/HeifPicture.h"

#include <libheif/heif.h>

#include <memory>

namespace corbelia {

namespace {

// Pictures past this many pixels a side are refused before any is decoded:
// a hostile file must not make the decoder ask for gigabytes.
constexpr int largestSide = 16384;

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleFree {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageFree {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

} // namespace

bool HeifPicture::looksLikeHeif(const QByteArray& bytes)
{
    if (bytes.size() < 12) return false;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const heif_filetype_result type = heif_check_filetype(data, int(std::min<qsizetype>(bytes.size(), 64)));
    return type == heif_filetype_yes_supported || type == heif_filetype_maybe;
}

QImage HeifPicture::decode(const QByteArray& bytes)
{
    if (!looksLikeHeif(bytes)) return {};
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) return {};
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr)
            .code != heif_error_Ok)
        return {};
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok) return {};
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0 || width > largestSide || height > largestSide) return {};
    heif_image* rawImage = nullptr;
    // Decoding applies the file's rotation and mirroring.
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
        heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int outWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int outHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || outWidth <= 0 || outHeight <= 0 || stride < outWidth * 4) return {};
    // The decoder's planes go with its image: the picture keeps a copy.
    return QImage(pixels, outWidth, outHeight, stride, QImage::Format_RGBA8888).copy();
}

QImage decodePicture(const QByteArray& bytes)
{
    QImage image;
    if (image.loadFromData(bytes)) return image;
    return HeifPicture::decode(bytes);
}

} // namespace corbelia
