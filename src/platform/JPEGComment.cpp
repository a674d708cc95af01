/*
 * Reads and writes the EXIF user comment of a JPEG held in memory. Both directions first list the
 * header segments and leave the image data alone. Writing builds a minimal little-endian TIFF
 * block in a new Exif segment, and declines when the picture already has one. Reading goes from
 * IFD0 through the EXIF pointer to the comment with TIFFReader, which checks each read against the
 * block's size. Offsets inside that block count from its own start, not from the start of the
 * JPEG.
 */
#include "platform/JPEGComment.h"

#include <QtEndian>

namespace corbelia::JPEGComment {

namespace {

// The explicit sizes keep the zero bytes, at which a plain C string would end.
const QByteArray exifHeader("Exif\0\0", 6);
const QByteArray asciiCode("ASCII\0\0\0", 8);
const QByteArray unicodeCode("UNICODE\0", 8);
constexpr quint16 exifPointerTag = 0x8769;
constexpr quint16 userCommentTag = 0x9286;

struct Segment {
    qsizetype start = 0;   // the 0xFF of its marker
    quint8 marker = 0;
    qsizetype payload = 0; // after the length field
    qsizetype length = 0;  // payload length
};

// The segments before the image data (start of scan) in order.
std::optional<std::vector<Segment>> headerSegments(const QByteArray& jpeg)
{
    // Nothing is returned only when the start marker is missing; a header that breaks off later
    // still gives the segments found up to there.
    if (jpeg.size() < 4 || quint8(jpeg[0]) != 0xFF || quint8(jpeg[1]) != 0xD8) return std::nullopt;
    std::vector<Segment> out;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size()) {
        if (quint8(jpeg[at]) != 0xFF) return out;
        const quint8 marker = quint8(jpeg[at + 1]);
        if (marker == 0xDA || marker == 0xD9) return out;
        // The length field counts its own two bytes but not the marker. A segment at 2 with length
        // 16 has 14 bytes of payload from 6, and the next marker is at 20.
        const qsizetype length = qFromBigEndian<quint16>(jpeg.constData() + at + 2);
        if (length < 2 || at + 2 + length > jpeg.size()) return out;
        out.push_back(Segment{at, marker, at + 4, length - 2});
        at += 2 + length;
    }
    return out;
}

// Call begin first: it sets the byte order that the other reads depend on.
class TIFFReader {
public:
    explicit TIFFReader(QByteArray data) : m_data(std::move(data)) {}
    bool begin()
    {
        if (m_data.size() < 8) return false;
        if (m_data.startsWith("II")) m_little = true;
        else if (m_data.startsWith("MM")) m_little = false;
        else return false;
        // The number 42 is read in the order just chosen, so it confirms that order too.
        return u16(2) == 42;
    }
    bool little() const { return m_little; }
    std::optional<quint16> u16(qsizetype at) const
    {
        if (at < 0 || at + 2 > m_data.size()) return std::nullopt;
        return m_little ? qFromLittleEndian<quint16>(m_data.constData() + at)
                        : qFromBigEndian<quint16>(m_data.constData() + at);
    }
    std::optional<quint32> u32(qsizetype at) const
    {
        if (at < 0 || at + 4 > m_data.size()) return std::nullopt;
        return m_little ? qFromLittleEndian<quint32>(m_data.constData() + at)
                        : qFromBigEndian<quint32>(m_data.constData() + at);
    }
    // The entry of `tag` in the IFD at `ifd`: (type, count, value offset field position).
    std::optional<std::tuple<quint16, quint32, qsizetype>> entry(qsizetype ifd, quint16 tag) const
    {
        const std::optional<quint16> count = u16(ifd);
        if (!count) return std::nullopt;
        for (quint16 i = 0; i < *count; ++i) {
            // An IFD is a 2-byte count followed by 12-byte entries. For one at 8, the first entry
            // is at 10 and its value field at 18.
            const qsizetype e = ifd + 2 + qsizetype(i) * 12;
            const auto t = u16(e), type = u16(e + 2);
            const auto n = u32(e + 4);
            // An entry cut off by the end of the data ends the search.
            if (!t || !type || !n) return std::nullopt;
            if (*t == tag) return std::make_tuple(*type, *n, e + 8);
        }
        return std::nullopt;
    }
    QByteArray bytes(qsizetype at, qsizetype n) const
    {
        if (at < 0 || n < 0 || at + n > m_data.size()) return {};
        return m_data.mid(at, n);
    }

private:
    QByteArray m_data;
    bool m_little = true;
};

// Little-endian to match the "II" that opens the block withUserComment writes.
void putU16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void putU32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

std::optional<QByteArray> withUserComment(const QByteArray& jpeg, const QString& comment)
{
    const std::optional<std::vector<Segment>> segments = headerSegments(jpeg);
    if (!segments) return std::nullopt;
    qsizetype insertAt = 2;
    for (const Segment& s : *segments) {
        // A second Exif segment is never added, nor is the existing one edited.
        if (s.marker == 0xE1 && jpeg.mid(s.payload, 6) == exifHeader) return std::nullopt;
        // A leading APP0 (JFIF) segment has to stay directly behind the start marker, so the new
        // segment goes after it: at 20 when APP0 starts at 2 and its length field says 16.
        if (s.marker == 0xE0 && s.start == insertAt) insertAt = s.payload + s.length;
    }
    const QByteArray text = asciiCode + comment.toLatin1();
    // TIFF: header (8), IFD0 with the EXIF pointer (2 + 12 + 4), EXIF IFD with
    // the comment (2 + 12 + 4), then the comment's bytes.
    QByteArray tiff("II*\0", 4);
    putU32(tiff, 8);
    putU16(tiff, 1);
    putU16(tiff, exifPointerTag);
    putU16(tiff, 4); // LONG
    putU32(tiff, 1);
    // The EXIF IFD starts at 26, after the 8-byte header and the 18 bytes of IFD0.
    putU32(tiff, 8 + 18);
    putU32(tiff, 0);
    putU16(tiff, 1);
    putU16(tiff, userCommentTag);
    putU16(tiff, 7); // UNDEFINED
    // The count takes in the 8-byte character code: "abc" gives 11, stored at offset 44, for a
    // TIFF block of 55 bytes.
    putU32(tiff, quint32(text.size()));
    putU32(tiff, 8 + 18 + 18);
    putU32(tiff, 0);
    tiff.append(text);
    const QByteArray payload = exifHeader + tiff;
    // The segment's length field has 16 bits and counts itself, so the payload can be at most
    // 65533 bytes, which leaves room for 65475 characters.
    if (payload.size() + 2 > 0xFFFF) return std::nullopt;
    QByteArray segment("\xFF\xE1", 2);
    char length[2];
    // JPEG lengths are big-endian, whatever the byte order of the TIFF block inside.
    qToBigEndian(quint16(payload.size() + 2), length);
    segment.append(length, 2);
    segment.append(payload);
    QByteArray out = jpeg;
    out.insert(insertAt, segment);
    return out;
}

std::optional<QString> userComment(const QByteArray& jpeg)
{
    const std::optional<std::vector<Segment>> segments = headerSegments(jpeg);
    if (!segments) return std::nullopt;
    for (const Segment& s : *segments) {
        if (s.marker != 0xE1 || jpeg.mid(s.payload, 6) != exifHeader) continue;
        // Cutting off the 6-byte Exif header puts position 0 at the start of the TIFF block, where
        // its offsets count from.
        TIFFReader tiff(jpeg.mid(s.payload + 6, s.length - 6));
        // The first Exif segment decides: if it is damaged or has no comment, later segments are
        // not tried.
        if (!tiff.begin()) return std::nullopt;
        const std::optional<quint32> ifd0 = tiff.u32(4);
        if (!ifd0) return std::nullopt;
        const auto pointer = tiff.entry(*ifd0, exifPointerTag);
        if (!pointer) return std::nullopt;
        const std::optional<quint32> exifIFD = tiff.u32(std::get<2>(*pointer));
        if (!exifIFD) return std::nullopt;
        const auto comment = tiff.entry(*exifIFD, userCommentTag);
        // Anything shorter than 8 bytes cannot hold the character code.
        if (!comment || std::get<1>(*comment) < 8) return std::nullopt;
        const qsizetype count = std::get<1>(*comment);
        QByteArray bytes;
        if (count <= 4) {
            bytes = tiff.bytes(std::get<2>(*comment), count);
        } else if (const std::optional<quint32> at = tiff.u32(std::get<2>(*comment))) {
            bytes = tiff.bytes(*at, count);
        }
        if (bytes.size() < 8) return std::nullopt;
        const QByteArray code = bytes.left(8);
        QByteArray body = bytes.mid(8);
        QString text;
        if (code == unicodeCode) {
            QString decoded;
            // The 16-bit units follow the TIFF block's byte order; an odd last byte is left out.
            for (qsizetype i = 0; i + 1 < body.size(); i += 2) {
                const quint16 unit = tiff.little() ? qFromLittleEndian<quint16>(body.constData() + i)
                                                   : qFromBigEndian<quint16>(body.constData() + i);
                decoded.append(QChar(unit));
            }
            text = decoded;
        } else {
            text = QString::fromUtf8(body);
        }
        while (text.endsWith(QChar(0))) text.chop(1);
        // A comment with a code but no text comes back as an empty string, distinct from the
        // nullopt for no comment.
        return text;
    }
    return std::nullopt;
}

} // namespace corbelia::JPEGComment
