#include "viewers/pdf/BandJPEG.h"

#include "viewers/pdf/RowBands.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include <jpeglib.h>

namespace corbelia {

namespace {

// libjpeg reports a failure through error_exit, which must not return.
struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void failed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1);
}

void silent(j_common_ptr) {}

struct Band {
    int first = 0;
    int rows = 0;
    unsigned char* data = nullptr;
    unsigned long size = 0;
    bool written = false;
};

// The rows of one band as a JPEG of their own. Plain data only between the
// jump's mark and the calls that may jump.
bool compress(const QImage& image, bool grey, int quality, Band& band)
{
    jpeg_compress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = failed;
    failure.manager.output_message = silent;
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &band.data, &band.size);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(band.rows);
    info.input_components = grey ? 1 : 4;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
#else
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_XRGB;
#endif
    jpeg_set_defaults(&info);
    // The picture's resolution in dots per inch, as Qt's writer gives it.
    info.density_unit = 1;
    info.X_density = static_cast<UINT16>(std::clamp(qRound(image.dotsPerMeterX() * .0254), 1, 65535));
    info.Y_density = static_cast<UINT16>(std::clamp(qRound(image.dotsPerMeterY() * .0254), 1, 65535));
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(image.constScanLine(band.first + static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// Where a band's frame header and scan start: the offsets of its SOF0 and
// SOS markers and of the first byte of its coded data, which runs up to the
// closing EOI.
struct Layout {
    qsizetype frame = -1;
    qsizetype scanHeader = -1;
    qsizetype scan = -1;
};

bool layoutOf(const unsigned char* d, qsizetype n, Layout& layout)
{
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8 || d[n - 2] != 0xFF || d[n - 1] != 0xD9) return false;
    qsizetype at = 2;
    while (at + 4 <= n) {
        if (d[at] != 0xFF) return false;
        const unsigned char marker = d[at + 1];
        const qsizetype length = (qsizetype(d[at + 2]) << 8) | d[at + 3];
        if (marker == 0xC0) layout.frame = at;
        if (marker == 0xDA) {
            layout.scanHeader = at;
            layout.scan = at + 2 + length;
            return layout.frame >= 0 && layout.frame + 9 <= at && layout.scan <= n - 2;
        }
        at += 2 + length;
    }
    return false;
}

} // namespace

QByteArray BandJPEG::encode(const QImage& source, int quality, int bands)
{
    if (source.isNull()) return {};
    const bool grey = source.format() == QImage::Format_Grayscale8;
    const QImage image = grey || source.format() == QImage::Format_RGB32 ? source
                                                                          : source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    // A grey block row is 8 pixels high and a block 8 wide; colour is
    // written with its colour halved both ways, in 16 by 16 units.
    const int unit = grey ? 8 : 16;
    const int perRow = (w + unit - 1) / unit;
    constexpr int leastRows = 128;
    const int cut = bands > 0 ? bands : RowBands::count(h, leastRows);
    int rows = (h + cut - 1) / cut;
    rows = std::max((rows + unit - 1) / unit * unit, leastRows);
    const qint64 interval = qint64(rows / unit) * perRow;
    if (rows >= h || interval > 65535) rows = h;

    std::vector<Band> parts;
    for (int first = 0; first < h; first += rows) parts.push_back({first, std::min(rows, h - first)});
    RowBands::run(static_cast<int>(parts.size()), [&](int i) {
        Band& band = parts[static_cast<size_t>(i)];
        band.written = compress(image, grey, quality, band);
    });

    QByteArray out;
    bool whole = std::all_of(parts.begin(), parts.end(), [](const Band& b) { return b.written; });
    std::vector<Layout> layouts(parts.size());
    for (size_t i = 0; whole && i < parts.size(); ++i)
        whole = parts[i].size <= static_cast<unsigned long>(std::numeric_limits<qsizetype>::max()) &&
                layoutOf(parts[i].data, static_cast<qsizetype>(parts[i].size), layouts[i]);
    if (whole && parts.size() == 1) {
        out = QByteArray(reinterpret_cast<const char*>(parts[0].data), static_cast<qsizetype>(parts[0].size));
    } else if (whole) {
        const Band& head = parts[0];
        const Layout& first = layouts[0];
        const auto* d = reinterpret_cast<const char*>(head.data);
        qsizetype total = 6 + 2;
        for (size_t i = 0; i < parts.size(); ++i) total += static_cast<qsizetype>(parts[i].size) + 2;
        out.reserve(total);
        // The tables and frame of the first band, its height the whole
        // picture's, then the restart interval: one band's units.
        out.append(d, first.scanHeader);
        out[first.frame + 5] = static_cast<char>((h >> 8) & 0xFF);
        out[first.frame + 6] = static_cast<char>(h & 0xFF);
        const char restart[] = {char(0xFF), char(0xDD), 0, 4, static_cast<char>((interval >> 8) & 0xFF),
                                static_cast<char>(interval & 0xFF)};
        out.append(restart, sizeof restart);
        out.append(d + first.scanHeader, static_cast<qsizetype>(head.size) - 2 - first.scanHeader);
        // Each band's coded data ends on a whole byte, as it would at a
        // restart marker, and its blocks were coded from a fresh start.
        for (size_t i = 1; i < parts.size(); ++i) {
            const char marker[] = {char(0xFF), static_cast<char>(0xD0 + ((i - 1) & 7))};
            out.append(marker, sizeof marker);
            const auto* b = reinterpret_cast<const char*>(parts[i].data);
            out.append(b + layouts[i].scan, static_cast<qsizetype>(parts[i].size) - 2 - layouts[i].scan);
        }
        out.append("\xFF\xD9", 2);
    }
    for (Band& band : parts) std::free(band.data);
    return out;
}

} // namespace corbelia
