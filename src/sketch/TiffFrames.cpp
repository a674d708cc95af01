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

// One tag of the directory `in` stands on, set on the one `out` is
// building, whatever its kind of value.
void copyTag(TIFF* in, TIFF* out, uint32_t tag)
{
    const TIFFField* field = TIFFFieldWithTag(in, tag);
    if (!field) return;
    if (TIFFFieldIsAnonymous(field) && !TIFFFieldWithTag(out, tag)) {
        // A tag libtiff has no name for travels as the counted values it was read as.
        TIFFFieldInfo info{tag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFFFieldDataType(field), FIELD_CUSTOM, 1, 1,
                           const_cast<char*>(TIFFFieldName(field))};
        if (TIFFMergeFieldInfo(out, &info, 1) != 0) return;
    }
    if (TIFFFieldPassCount(field)) {
        void* data = nullptr;
        if (TIFFFieldSetGetCountSize(field) == 2) {
            uint16_t count = 0;
            if (TIFFGetField(in, tag, &count, &data) && data) TIFFSetField(out, tag, count, data);
        } else {
            uint32_t count = 0;
            if (TIFFGetField(in, tag, &count, &data) && data) TIFFSetField(out, tag, count, data);
        }
        return;
    }
    // Text and values of a fixed count other than one are handed over by pointer.
    const TIFFDataType type = TIFFFieldDataType(field);
    if (type == TIFF_ASCII || TIFFFieldReadCount(field) != 1) {
        void* data = nullptr;
        if (TIFFGetField(in, tag, &data) && data) TIFFSetField(out, tag, data);
        return;
    }
    const int size = TIFFFieldSetGetSize(field);
    if (type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE) {
        if (size == 8) {
            double value = 0;
            if (TIFFGetField(in, tag, &value)) TIFFSetField(out, tag, value);
        } else {
            float value = 0;
            if (TIFFGetField(in, tag, &value)) TIFFSetField(out, tag, double(value));
        }
        return;
    }
    switch (size) {
    case 1: copyOne<uint8_t>(in, out, tag); break;
    case 2: copyOne<uint16_t>(in, out, tag); break;
    case 4: copyOne<uint32_t>(in, out, tag); break;
    case 8: copyOne<uint64_t>(in, out, tag); break;
    default: break;
    }
}

// A directory of facts beside an image (its Exif or GPS data, found at
// `offset` of `in`), written into `out` outside the chain of pages; gives
// where it went, or 0. `in` is left on that directory.
uint64_t copyFacts(TIFF* in, TIFF* out, uint64_t offset, bool gps)
{
    if (!(gps ? TIFFReadGPSDirectory(in, offset) : TIFFReadEXIFDirectory(in, offset))) return 0;
    if ((gps ? TIFFCreateGPSDirectory(out) : TIFFCreateEXIFDirectory(out)) != 0) return 0;
    for (int i = 0, n = TIFFGetTagListCount(in); i < n; ++i) {
        const uint32_t tag = TIFFGetTagListEntry(in, i);
        // A pointer to a further directory would point into the source.
        const TIFFField* field = TIFFFieldWithTag(in, tag);
        if (tag == TIFFTAG_INTEROPERABILITYIFD || !field || TIFFFieldDataType(field) == TIFF_IFD ||
            TIFFFieldDataType(field) == TIFF_IFD8)
            continue;
        copyTag(in, out, tag);
    }
    uint64_t written = 0;
    if (!TIFFWriteCustomDirectory(out, &written)) written = 0;
    // Back to an empty image directory for the page itself.
    TIFFFreeDirectory(out);
    TIFFCreateDirectory(out);
    return written;
}

// The directory `in` stands on, written as the next page of `out` with its
// compressed data copied byte for byte, and its Exif and GPS facts with it.
bool copyPage(TIFF* in, TIFF* out)
{
    uint64_t exif = 0, gps = 0;
    {
        uint64_t at = 0;
        const tdir_t page = TIFFCurrentDirectory(in);
        if (TIFFGetField(in, TIFFTAG_EXIFIFD, &at) && at) exif = copyFacts(in, out, at, false);
        TIFFSetDirectory(in, page);
        at = 0;
        if (TIFFGetField(in, TIFFTAG_GPSIFD, &at) && at) gps = copyFacts(in, out, at, true);
        if (!TIFFSetDirectory(in, page)) return false;
    }
    if (exif) TIFFSetField(out, TIFFTAG_EXIFIFD, exif);
    if (gps) TIFFSetField(out, TIFFTAG_GPSIFD, gps);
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

// A classic TIFF read straight from its bytes, in its byte order.
struct Raw {
    const QByteArray& bytes;
    bool big = false;

    bool has(qint64 at, qint64 size) const { return at >= 0 && size >= 0 && at + size <= bytes.size(); }
    uint32_t get(qint64 at, int size) const
    {
        uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            const uint32_t byte = uint8_t(bytes[at + (big ? i : size - 1 - i)]);
            value = value << 8 | byte;
        }
        return value;
    }
};

// Where the values of each fraction tag of the directory at `ifd` lie: tag
// to (type, count, offset of the values).
struct Fraction {
    uint16_t type;
    uint32_t count;
    qint64 at;
};
std::vector<std::pair<uint16_t, Fraction>> fractions(const Raw& raw, qint64 ifd)
{
    std::vector<std::pair<uint16_t, Fraction>> out;
    if (!raw.has(ifd, 2)) return out;
    const uint32_t entries = raw.get(ifd, 2);
    for (uint32_t i = 0; i < entries; ++i) {
        const qint64 entry = ifd + 2 + qint64(i) * 12;
        if (!raw.has(entry, 12)) break;
        const auto type = uint16_t(raw.get(entry + 2, 2));
        if (type != TIFF_RATIONAL && type != TIFF_SRATIONAL) continue;
        const uint32_t count = raw.get(entry + 4, 4);
        const qint64 at = raw.get(entry + 8, 4);
        if (count > 0 && raw.has(at, qint64(count) * 8)) out.push_back({uint16_t(raw.get(entry, 2)), {type, count, at}});
    }
    return out;
}

bool classic(const QByteArray& tiff)
{
    return tiff.size() >= 8 && (tiff.startsWith("II*") || tiff.startsWith("MM\0*"));
}

// libtiff holds most Exif and GPS fractions as floats and writes its own
// fraction back (an exposure of 1/250 would come out as 8589935/2147483648):
// the directory at `to` in `out` gets the exact fractions of the one at
// `from` in `source`, in place, tag by tag where both hold the same kind.
void restoreFractions(QByteArray& out, qint64 to, const QByteArray& source, qint64 from)
{
    if (!classic(out) || !classic(source)) return;
    const Raw raw{source, source.startsWith("MM")};
    const bool big = out.startsWith("MM");
    const auto wanted = fractions(raw, from);
    for (const auto& [tag, got] : fractions(Raw{out, big}, to)) {
        const auto found = std::find_if(wanted.cbegin(), wanted.cend(), [&](const auto& w) { return w.first == tag; });
        if (found == wanted.cend() || found->second.type != got.type || found->second.count != got.count) continue;
        for (qint64 k = 0; k < qint64(got.count) * 2; ++k) {
            const uint32_t value = raw.get(found->second.at + k * 4, 4);
            for (int i = 0; i < 4; ++i)
                out[got.at + k * 4 + i] = char(uint8_t(value >> (8 * (big ? 3 - i : i))));
        }
    }
}

// The Exif and GPS directories of the page `tiff` stands on, 0 where none.
std::pair<uint64_t, uint64_t> factsOf(TIFF* tiff)
{
    uint64_t exif = 0, gps = 0;
    if (!TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif)) exif = 0;
    if (!TIFFGetField(tiff, TIFFTAG_GPSIFD, &gps)) gps = 0;
    return {exif, gps};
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
    // Each page's facts, matched with those of the page it came from.
    std::vector<std::pair<uint64_t, uint64_t>> made, came;
    {
        Bytes written{result.data};
        const Handle joined = open(written, "rm");
        if (!joined) return {};
        do made.push_back(factsOf(joined.get()));
        while (TIFFReadDirectory(joined.get()) == 1);
        TIFFSetDirectory(front.get(), 0);
        came.push_back(factsOf(front.get()));
        TIFFSetDirectory(back.get(), 0);
        while (TIFFReadDirectory(back.get()) == 1) came.push_back(factsOf(back.get()));
    }
    for (size_t page = 0; page < std::min(made.size(), came.size()); ++page) {
        const QByteArray& from = page == 0 ? first : source;
        if (made[page].first && came[page].first)
            restoreFractions(result.data, qint64(made[page].first), from, qint64(came[page].first));
        if (made[page].second && came[page].second)
            restoreFractions(result.data, qint64(made[page].second), from, qint64(came[page].second));
    }
    return result.data;
}

} // namespace corbelia::TiffFrames
