/*
 * Decodes metafile strings and draws them, and turns embedded bitmaps into images. Text in the
 * Symbol font is first mapped to Unicode, then placed either as one string or cluster by cluster
 * with the record's own advances. The logical transform supplies a position and scales; the
 * drawing offsets are in device pixels, while the current position stays in logical units. Bitmaps
 * take a separate route: header and pixel data are cut from the record, given a file header where
 * needed and handed to Qt's image reader.
 */
#include "office/slides/MetaCanvas.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QtEndian>

#include <cmath>

namespace corbelia {

namespace {

// Windows-1252 in 0x80...0x9F; 0 marks the five codes it leaves undefined.
constexpr char16_t cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The first Windows-1252 byte of a scalar, when it has one.
std::optional<quint8> cp1252Byte(char32_t v)
{
    // These ranges equal Latin-1, so the value is its own byte. The rest are searched in the
    // table: U+20AC sits at index 0 and gives 0x80.
    if (v < 0x80 || (v >= 0xA0 && v <= 0xFF))
        return quint8(v);
    for (int i = 0; i < 32; ++i)
        if (cp1252High[i] != 0 && cp1252High[i] == v)
            return quint8(0x80 + i);
    return std::nullopt;
}

// Maps Symbol font codes to Unicode. The table is built on first use and shared by later calls.
const QHash<quint32, char32_t>& symbolTable()
{
    static const QHash<quint32, char32_t> table = [] {
        QHash<quint32, char32_t> t;
        const char* upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        const char32_t greekUpper[26] = {0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399,
                                         0x3D1, 0x39A, 0x39B, 0x39C, 0x39D, 0x39F, 0x3A0, 0x398, 0x3A1,
                                         0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
        const char32_t greekLower[26] = {0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9,
                                         0x3D5, 0x3BA, 0x3BB, 0x3BC, 0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1,
                                         0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6};
        for (int i = 0; i < 26; ++i) {
            // The Greek arrays are indexed by the Latin letter's place in the alphabet: C gives
            // chi, and c, 32 codes higher, gives the small chi.
            t.insert(quint32(upper[i]), greekUpper[i]);
            t.insert(quint32(upper[i] + 32), greekLower[i]);
        }
        const std::pair<quint32, char32_t> others[] = {
            {0x22, 0x2200}, {0x24, 0x2203}, {0x27, 0x220B}, {0x2A, 0x2217}, {0x2D, 0x2212}, {0x40, 0x2245},
            {0x5C, 0x2234}, {0x5E, 0x22A5}, {0x60, 0x203E}, {0x7E, 0x223C}, {0xA1, 0x03D2}, {0xA2, 0x2032},
            {0xA3, 0x2264}, {0xA4, 0x2044}, {0xA5, 0x221E}, {0xA6, 0x0192}, {0xA7, 0x2663}, {0xA8, 0x2666},
            {0xA9, 0x2665}, {0xAA, 0x2660}, {0xAB, 0x2194}, {0xAC, 0x2190}, {0xAD, 0x2191}, {0xAE, 0x2192},
            {0xAF, 0x2193}, {0xB0, 0x00B0}, {0xB1, 0x00B1}, {0xB2, 0x2033}, {0xB3, 0x2265}, {0xB4, 0x00D7},
            {0xB5, 0x221D}, {0xB6, 0x2202}, {0xB7, 0x2022}, {0xB8, 0x00F7}, {0xB9, 0x2260}, {0xBA, 0x2261},
            {0xBB, 0x2248}, {0xBC, 0x2026}, {0xBD, 0x23D0}, {0xBE, 0x23AF}, {0xBF, 0x21B5}, {0xC0, 0x2135},
            {0xC1, 0x2111}, {0xC2, 0x211C}, {0xC3, 0x2118}, {0xC4, 0x2297}, {0xC5, 0x2295}, {0xC6, 0x2205},
            {0xC7, 0x2229}, {0xC8, 0x222A}, {0xC9, 0x2283}, {0xCA, 0x2287}, {0xCB, 0x2284}, {0xCC, 0x2282},
            {0xCD, 0x2286}, {0xCE, 0x2208}, {0xCF, 0x2209}, {0xD0, 0x2220}, {0xD1, 0x2207}, {0xD5, 0x220F},
            {0xD6, 0x221A}, {0xD7, 0x22C5}, {0xD8, 0x00AC}, {0xD9, 0x2227}, {0xDA, 0x2228}, {0xDB, 0x21D4},
            {0xDC, 0x21D0}, {0xDD, 0x21D1}, {0xDE, 0x21D2}, {0xDF, 0x21D3}, {0xE0, 0x25CA}, {0xE1, 0x3008},
            {0xE5, 0x2211}, {0xE6, 0x239B}, {0xE7, 0x239C}, {0xE8, 0x239D}, {0xE9, 0x23A1}, {0xEA, 0x23A2},
            {0xEB, 0x23A3}, {0xEC, 0x23A7}, {0xED, 0x23A8}, {0xEE, 0x23A9}, {0xEF, 0x23AA}, {0xF1, 0x3009},
            {0xF2, 0x222B}, {0xF3, 0x2320}, {0xF4, 0x23AE}, {0xF5, 0x2321}, {0xF6, 0x239E}, {0xF7, 0x239F},
            {0xF8, 0x23A0}, {0xF9, 0x23A4}, {0xFA, 0x23A5}, {0xFB, 0x23A6}, {0xFC, 0x23AB}, {0xFD, 0x23AC},
            {0xFE, 0x23AD},
        };
        for (const auto& [code, ch] : others)
            t.insert(code, ch);
        return t;
    }();
    return table;
}

bool isBlank(char32_t c)
{
    return QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control;
}

// Strips control characters from both ends, and white space too if asked. text() strips both to
// see whether anything is visible, but keeps the spaces of a line it draws.
QString trimmed(const QString& s, bool spaces)
{
    qsizetype from = 0, to = s.size();
    auto drop = [&](QChar c) { return c.category() == QChar::Other_Control || (spaces && c.isSpace()); };
    while (from < to && drop(s.at(from)))
        ++from;
    while (to > from && drop(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

} // namespace

QString MetaCanvas::cp1252(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const quint8 c = quint8(b);
        if (c >= 0x80 && c < 0xA0) {
            // One undefined byte changes the reading of the whole string, including bytes already
            // converted: 80 81 gives U+0080 U+0081, not a euro sign followed by U+0081.
            if (cp1252High[c - 0x80] == 0) {
                // Undefined in Windows-1252: every byte as Latin-1 instead.
                return QString::fromLatin1(bytes);
            }
            out.append(QChar(cp1252High[c - 0x80]));
        } else {
            out.append(QChar(c));
        }
    }
    return out;
}

QString MetaCanvas::cp1252Text(qint64 at, qint64 length) const
{
    return cp1252(bytes(at, length));
}

char32_t MetaCanvas::symbolCharacter(char32_t v)
{
    // Symbol fonts often place their codes in the private use area from U+F000. U+F061 becomes
    // 0x61, the letter a, and so alpha.
    const quint32 key = (v >= 0xF020 && v <= 0xF0FF) ? v - 0xF000 : v;
    const auto& table = symbolTable();
    if (const auto it = table.constFind(key); it != table.constEnd())
        return *it;
    if (const auto byte = cp1252Byte(v))
        if (const auto it = table.constFind(*byte); it != table.constEnd())
            return *it;
    // Characters without an entry, such as digits, pass through unchanged.
    return v;
}

// Each character yields one character of the same UTF-16 length, so the advances in text() still
// match by index.
QString MetaCanvas::symbolText(const QString& text)
{
    QString out;
    for (char32_t v : text.toUcs4()) {
        const char32_t c = symbolCharacter(v);
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

void MetaCanvas::text(const QString& input, const std::vector<double>& dx, QPointF point)
{
    const bool symbol = m_dc.font.face.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
    const QString s = symbol ? symbolText(input) : input;
    const bool updateCP = m_dc.textAlign & 0x01;
    // Text with nothing to show draws nothing, but its advances still move the current position,
    // so that text following it starts in the right place.
    if (trimmed(s, true).isEmpty()) {
        if (updateCP) {
            double sum = 0;
            for (double a : dx)
                sum += a;
            m_current.rx() += sum;
        }
        return;
    }
    const QTransform t = transform();
    // Lengths of the transformed unit vectors, which give the scale along each axis even under
    // rotation: m11 = 0 and m12 = 2 give a horizontal scale of 2.
    const double hs = std::hypot(t.m11(), t.m12()), vs = std::hypot(t.m21(), t.m22());
    const double h = m_dc.font.height;
    // A negative height is the character size itself; a positive one is the taller cell, reduced
    // by 0.82 to approximate it; zero falls back to 12. At scale 0.5, -20 gives 10, 20 gives 8.2
    // and 0 gives 6.
    const double size = h == 0 ? 12 * vs : h > 0 ? 0.82 * h * vs : -h * vs;
    // Also ensures that hs is above zero, which the division further down relies on; written as a
    // negated comparison, the test rejects NaN too.
    if (size <= 0.5 || !(t.m11() * t.m11() + t.m12() * t.m12() > 0) || !m_painter)
        return;

    // Symbol text is already Unicode here, so it needs a font with ordinary encoding rather than
    // Symbol itself.
    QFont font(symbol || m_dc.font.face.isEmpty() ? QStringLiteral("Times New Roman") : m_dc.font.face);
    font.setPointSizeF(size); // the bitmap is at 72 dots per inch: points are pixels
    font.setBold(m_dc.font.weight >= 600);
    font.setItalic(m_dc.font.italic);
    font.setKerning(true);
    const QFontMetricsF metrics(font, &m_image);

    struct Piece {
        QString text;
        double x;
    };
    std::vector<Piece> pieces;
    double width = 0;
    // There must be an advance for each UTF-16 unit. With fewer, the whole line is one piece and
    // the font decides its width.
    if (dx.size() < size_t(s.size())) {
        const QString line = trimmed(s, false);
        pieces.push_back({line, 0});
        width = metrics.horizontalAdvance(line);
    } else {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, s);
        qsizetype from = 0;
        double x = 0;
        while (from < s.size()) {
            qsizetype to = graphemes.toNextBoundary();
            // The finder returns -1 when it has no further boundary; taking the rest of the string
            // keeps the loop moving forward.
            if (to <= from)
                to = s.size();
            const QString cluster = s.mid(from, to - from);
            // A cluster may span several units, such as a letter and its combining accent. It is
            // drawn whole, and the advances of its units are added up.
            double advance = 0;
            for (qsizetype i = from; i < to; ++i)
                advance += dx[size_t(i)];
            // Blanks are not drawn, yet their advance still shifts what follows.
            if (!isBlank(cluster.toUcs4().value(0)))
                pieces.push_back({cluster, x});
            // Advances are logical units and are scaled to pixels: at hs 0.5, advances 10 and 12
            // put the pieces at 0 and 5 and make the width 11.
            x += hs * advance;
            from = to;
        }
        width = x;
    }

    // Copied before the current position moves on below, so this text is drawn where the previous
    // one ended.
    const QPointF reference = updateCP ? m_current : point;
    const quint32 align = m_dc.textAlign;
    // Both bits of 0x06 centre the text, 0x02 alone aligns it right: a width of 40 shifts it by
    // -20 or -40.
    const double dxAlign = (align & 0x06) == 0x06 ? -width / 2 : (align & 0x02) ? -width : 0;
    // drawText expects a baseline. The reference point is the baseline itself with both bits of
    // 0x18, the bottom of the text with 0x08 alone, and otherwise its top.
    const double baseline = (align & 0x18) == 0x18 ? 0 : (align & 0x08) ? -metrics.descent() : metrics.ascent();
    if (updateCP)
        m_current.rx() += width / hs;

    QPainter& painter = *m_painter;
    painter.save();
    // Applied before the painter is moved and turned, so that neither shifts the clip.
    applyClip(painter);
    painter.translate(t.map(reference));
    // Escapement runs counterclockwise while QPainter turns clockwise, hence the sign.
    if (m_dc.font.escapement != 0)
        painter.rotate(-m_dc.font.escapement);
    painter.setFont(font);
    painter.setPen(m_dc.textColor);
    for (const Piece& piece : pieces)
        painter.drawText(QPointF(dxAlign + piece.x, baseline), piece.text);
    painter.restore();
}

// ---- Bitmaps -----------------------------------------------------------------

QByteArray MetaCanvas::bmpFile(const QByteArray& info, const QByteArray& bits)
{
    // Computed in 64 bits, since the size field of a BMP file has 32. A larger total gives an
    // empty array, which bitmapImage() turns into a null image.
    const qint64 total = 14 + qint64(info.size()) + qint64(bits.size());
    if (total > 0xFFFFFFFFLL)
        return {};
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian<quint32>(quint32(total), file.data() + 2);
    // Where the pixels begin: a 40-byte header without colour table puts them at 54. The info
    // block must therefore already include any colour table and masks.
    qToLittleEndian<quint32>(quint32(14 + info.size()), file.data() + 10);
    return file + info + bits;
}

QImage MetaCanvas::bitmapImage(const QByteArray& info, const QByteArray& bits)
{
    QByteArray file;
    const char* format = "BMP";
    quint32 compression = 0;
    // The compression field is a little-endian number at byte 16. Headers too short to hold it
    // count as uncompressed.
    if (info.size() >= 20)
        compression = quint32(quint8(info[16])) | quint32(quint8(info[17])) << 8 | quint32(quint8(info[18])) << 16
            | quint32(quint8(info[19])) << 24;
    // With these two kinds the pixel data is itself a complete JPEG or PNG stream, so the header
    // is left out and no BMP file is built.
    if (compression == 4 || compression == 5) {
        file = bits;
        format = compression == 4 ? "JPEG" : "PNG";
    } else {
        file = bmpFile(info, bits);
    }
    if (file.isEmpty())
        return {};
    QBuffer buffer(&file);
    QImageReader reader(&buffer, format);
    // A header may claim any size; refuse pictures past what a slide needs.
    if (reader.size().isValid() && qint64(reader.size().width()) * reader.size().height() > 64LL * 1024 * 1024)
        return {};
    return reader.read();
}

QImage MetaCanvas::dibImage(qint64 record, qint64 offBmi, qint64 cbBmi, qint64 offBits, qint64 cbBits) const
{
    // Twelve bytes is the smallest bitmap header there is.
    if (cbBmi < 12 || cbBits < 1)
        return {};
    // Both offsets count from the start of the record, not of the data.
    const QByteArray info = bytes(record + offBmi, cbBmi);
    const QByteArray bits = bytes(record + offBits, cbBits);
    if (info.isEmpty() || bits.isEmpty())
        return {};
    return bitmapImage(info, bits);
}

// In a packed bitmap the pixels directly follow the header and tables, without a stored offset, so
// their start has to be worked out.
QImage MetaCanvas::packedDIBImage(qint64 at, qint64 length) const
{
    if (length <= 40)
        return {};
    const QByteArray block = bytes(at, length);
    if (block.isEmpty())
        return {};
    const qint64 headerSize = u32(at);
    const quint16 bitCount = u16(at + 14);
    const quint32 compression = u32(at + 16);
    const quint32 used = u32(at + 32);
    // A zero count means a full table for up to 8 bits per pixel and none above: 8 bits give 256
    // entries.
    const qint64 entries = used != 0 ? qint64(used) : bitCount <= 8 ? (qint64(1) << bitCount) : 0;
    // Table entries take four bytes, and a 40-byte header with compression 3 is followed by three
    // 4-byte masks. A full 8-bit table puts the pixels at 1064; 16 bits with masks and no table at
    // 52.
    const qint64 bitsAt = headerSize + 4 * entries + (headerSize == 40 && compression == 3 ? 12 : 0);
    if (bitsAt >= length)
        return {};
    return bitmapImage(block.left(bitsAt), block.mid(bitsAt));
}

} // namespace corbelia
