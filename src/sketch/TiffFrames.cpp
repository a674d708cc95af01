#include "sketch/TiffFrames.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace corbelia::TiffFrames {

namespace {

// A TIFF held in memory, read from or grown by libtiff.
struct Bytes {
    QByteArray data;
    qint64 at = 0;
};

tmsize_t readBytes(thandle_t handle, void* into, tmsize_t size)
{
    auto* b = static_cast<Bytes*>(handle);
    const qint64 n = std::clamp<qint64>(b->data.size() - b->at, 0, size);
    if (n > 0) std::memcpy(into, b->data.constData() + b->at, size_t(n));
    b->at += n;
    return tmsize_t(n);
}

tmsize_t writeBytes(thandle_t handle, void* from, tmsize_t size)
{
    auto* b = static_cast<Bytes*>(handle);
    if (size < 0 || b->at + size > qint64(1) << 32) return -1; // a classic TIFF ends at 4 GB
    if (b->at + size > b->data.size()) b->data.resize(b->at + size);
    std::memcpy(b->data.data() + b->at, from, size_t(size));
    b->at += size;
    return size;
}

toff_t seekBytes(thandle_t handle, toff_t offset, int whence)
{
    auto* b = static_cast<Bytes*>(handle);
    const qint64 base = whence == SEEK_CUR ? b->at : whence == SEEK_END ? b->data.size() : 0;
    const qint64 to = base + qint64(offset);
    if (to < 0) return toff_t(-1);
    b->at = to;
    return toff_t(to);
}

int closeBytes(thandle_t) { return 0; }
toff_t sizeOf(thandle_t handle) { return toff_t(static_cast<Bytes*>(handle)->data.size()); }
int noMap(thandle_t, void**, toff_t*) { return 0; }
void noUnmap(thandle_t, void*, toff_t) {}

// Messages go nowhere: a page that cannot be read shows as a failed join.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Closer {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Handle = std::unique_ptr<TIFF, Closer>;

Handle open(Bytes& bytes, const char* mode)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    TIFF* tiff = TIFFClientOpenExt("memory", mode, &bytes, readBytes, writeBytes, seekBytes, closeBytes, sizeOf,
                                   noMap, noUnmap, options);
    TIFFOpenOptionsFree(options);
    return Handle(tiff);
}

template <typename T> void copyOne(TIFF* in, TIFF* out, ttag_t tag)
{
    T value{};
    if (TIFFGetField(in, tag, &value)) TIFFSetField(out, tag, value);
}

void copyPair(TIFF* in, TIFF* out, ttag_t tag)
{
    uint16_t a = 0, b = 0;
    if (TIFFGetField(in, tag, &a, &b)) TIFFSetField(out, tag, a, b);
}

void copyCounted(TIFF* in, TIFF* out, ttag_t tag)
{
    uint32_t count = 0;
    void* data = nullptr;
    if (TIFFGetField(in, tag, &count, &data) && data) TIFFSetField(out, tag, count, data);
}

// An old-style JPEG page keeps its data in a form libtiff cannot write back:
// it goes as its decoded pixels, losslessly compressed.
bool decodedPage(TIFF* in, TIFF* out)
{
    uint32_t width = 0, height = 0;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0 || uint64_t(width) * height > 400000000) return false;
    std::vector<uint32_t> raster(size_t(width) * height);
    if (!TIFFReadRGBAImageOriented(in, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) return false;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
    const uint16_t alpha = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(out, TIFFTAG_EXTRASAMPLES, uint16_t(1), &alpha);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(out, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(out, 0));
    for (ttag_t tag : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION}) copyOne<float>(in, out, tag);
    copyOne<uint16_t>(in, out, TIFFTAG_RESOLUTIONUNIT);
    std::vector<uint8_t> row(size_t(width) * 4);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* from = raster.data() + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            row[x * 4] = uint8_t(TIFFGetR(from[x]));
            row[x * 4 + 1] = uint8_t(TIFFGetG(from[x]));
            row[x * 4 + 2] = uint8_t(TIFFGetB(from[x]));
            row[x * 4 + 3] = uint8_t(TIFFGetA(from[x]));
        }
        if (TIFFWriteScanline(out, row.data(), y, 0) != 1) return false;
    }
    return TIFFWriteDirectory(out) == 1;
}

// The directory `in` stands on, written as the next page of `out` with its
// compressed data copied byte for byte.
bool copyPage(TIFF* in, TIFF* out)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_OJPEG) return decodedPage(in, out);
    for (ttag_t tag : {TIFFTAG_SUBFILETYPE, TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_ROWSPERSTRIP,
                       TIFFTAG_TILEWIDTH, TIFFTAG_TILELENGTH})
        copyOne<uint32_t>(in, out, tag);
    // The compression first: the predictor and JPEG tables belong to its codec.
    for (ttag_t tag : {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_COMPRESSION, TIFFTAG_PHOTOMETRIC,
                       TIFFTAG_PLANARCONFIG, TIFFTAG_FILLORDER, TIFFTAG_ORIENTATION, TIFFTAG_RESOLUTIONUNIT,
                       TIFFTAG_PREDICTOR, TIFFTAG_THRESHHOLDING, TIFFTAG_MINSAMPLEVALUE, TIFFTAG_MAXSAMPLEVALUE,
                       TIFFTAG_SAMPLEFORMAT, TIFFTAG_INKSET, TIFFTAG_YCBCRPOSITIONING})
        copyOne<uint16_t>(in, out, tag);
    for (ttag_t tag : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION, TIFFTAG_XPOSITION, TIFFTAG_YPOSITION})
        copyOne<float>(in, out, tag);
    for (ttag_t tag : {TIFFTAG_ARTIST, TIFFTAG_COPYRIGHT, TIFFTAG_DATETIME, TIFFTAG_DOCUMENTNAME,
                       TIFFTAG_HOSTCOMPUTER, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL, TIFFTAG_PAGENAME,
                       TIFFTAG_SOFTWARE})
        copyOne<const char*>(in, out, tag);
    for (ttag_t tag : {TIFFTAG_PAGENUMBER, TIFFTAG_HALFTONEHINTS, TIFFTAG_YCBCRSUBSAMPLING}) copyPair(in, out, tag);
    for (ttag_t tag : {TIFFTAG_ICCPROFILE, TIFFTAG_PHOTOSHOP, TIFFTAG_XMLPACKET, TIFFTAG_RICHTIFFIPTC})
        copyCounted(in, out, tag);
    if (compression == COMPRESSION_JPEG) copyCounted(in, out, TIFFTAG_JPEGTABLES);
    {
        uint16_t count = 0;
        uint16_t* kinds = nullptr;
        if (TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &count, &kinds) && kinds)
            TIFFSetField(out, TIFFTAG_EXTRASAMPLES, count, kinds);
    }
    {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (TIFFGetField(in, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue)
            TIFFSetField(out, TIFFTAG_COLORMAP, red, green, blue);
    }
    for (ttag_t tag : {TIFFTAG_REFERENCEBLACKWHITE, TIFFTAG_YCBCRCOEFFICIENTS}) {
        float* values = nullptr;
        if (TIFFGetField(in, tag, &values) && values) TIFFSetField(out, tag, values);
    }

    const bool tiled = TIFFIsTiled(in);
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    uint64_t* sizes = nullptr;
    if (!TIFFGetField(in, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &sizes) || !sizes) return false;
    std::vector<char> buffer;
    for (uint32_t i = 0; i < pieces; ++i) {
        if (sizes[i] > uint64_t(1) << 31) return false;
        buffer.resize(std::max<size_t>(1, size_t(sizes[i])));
        const tmsize_t read = tiled ? TIFFReadRawTile(in, i, buffer.data(), tmsize_t(sizes[i]))
                                    : TIFFReadRawStrip(in, i, buffer.data(), tmsize_t(sizes[i]));
        if (read < 0) return false;
        const tmsize_t written = tiled ? TIFFWriteRawTile(out, i, buffer.data(), read)
                                       : TIFFWriteRawStrip(out, i, buffer.data(), read);
        if (written != read) return false;
    }
    return TIFFWriteDirectory(out) == 1;
}

} // namespace

int count(const QByteArray& tiff)
{
    Bytes bytes{tiff};
    const Handle in = open(bytes, "rm");
    if (!in) return 0;
    int pages = 0;
    do ++pages;
    while (TIFFReadDirectory(in.get()) == 1);
    return pages;
}

QByteArray join(const QByteArray& first, const QByteArray& source)
{
    Bytes head{first}, rest{source}, result;
    const Handle front = open(head, "rm");
    const Handle back = open(rest, "rm");
    if (!front || !back) return {};
    {
        // A file as big as the source would be kept in its byte order.
        const Handle out = open(result, TIFFIsBigEndian(back.get()) ? "wb" : "wl");
        if (!out || !copyPage(front.get(), out.get())) return {};
        while (TIFFReadDirectory(back.get()) == 1)
            if (!copyPage(back.get(), out.get())) return {};
    }
    return result.data;
}

} // namespace corbelia::TiffFrames
