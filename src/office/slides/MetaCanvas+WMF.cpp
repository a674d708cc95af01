/*
 * Carries out one WMF record: the function number picks a case, which reads its little-endian
 * 16-bit fields and passes them to the device context, the object table or a drawing method. The
 * offset given is that of the first parameter byte, after the record's size and function number,
 * and the count is the length of the parameters in bytes. Function numbers without a case change
 * nothing, so playback carries on with the next record.
 */
#include "office/slides/MetaCanvas.h"

#include <algorithm>

namespace corbelia {

namespace {

constexpr qint64 maxPolygons = 10000;
constexpr qint64 maxFaceBytes = 32;

// Objects the player cannot use still take their index.
MetaBrush placeholder()
{
    return MetaBrush{QColor::fromRgbF(0.75f, 0.75f, 0.75f)};
}

} // namespace

void MetaCanvas::wmfRecord(quint16 function, qint64 at, qint64 count)
{
    const qint64 end = at + count;
    // Points are stored y first, then x.
    auto point = [&](qint64 offset) { return QPointF(i16(at + offset + 2), i16(at + offset)); };
    switch (function) {
    case 0x001E: save(); break;
    case 0x00F7: case 0x0142: case 0x01F9: case 0x06FF: addObject(placeholder()); break;
    // Mode 2 selects the nonzero winding rule; other values mean even-odd.
    case 0x0106: m_dc.evenOdd = u16(at) != 2; break;
    case 0x0127: restore(i16(at)); break;
    case 0x012D: select(u16(at)); break;
    case 0x012E: m_dc.textAlign = u16(at); break;
    // Frees the index, which addObject may then give to the next object created.
    case 0x01F0: m_objects.erase(u16(at)); break;
    case 0x0209: m_dc.textColor = colorRef(at); break;
    case 0x020B: m_dc.winOrg = point(0); break;
    case 0x020C: m_dc.winExt = QSizeF(i16(at + 2), i16(at)); break;
    case 0x020D: m_dc.vpOrg = point(0); break;
    case 0x020E: m_dc.vpExt = QSizeF(i16(at + 2), i16(at)); break;
    case 0x0213: lineTo(point(0)); break;
    case 0x0214: moveTo(point(0)); break;
    case 0x02FA: {
        const quint32 style = u16(at);
        // The width field is a point whose x alone is used, so the colour sits at offset 6. The
        // 0x10000 bit makes paint scale the width, which it otherwise does not do for a WMF.
        addObject(MetaPen{colorRef(at + 6), double(i16(at + 2)), (style & 0xF) == 5, style | 0x10000});
        break;
    }
    case 0x02FB: {
        MetaFont font;
        font.height = i16(at);
        // Stored in tenths of a degree: 900 becomes 90.
        font.escapement = i16(at + 4) / 10.0;
        font.weight = i16(at + 8);
        font.italic = u8(at + 10) != 0;
        QByteArray face;
        for (qint64 i = 0; i < maxFaceBytes && at + 18 + i < m_data.size(); ++i) {
            const quint8 c = u8(at + 18 + i);
            if (c == 0)
                break;
            face.append(char(c));
        }
        font.face = cp1252(face);
        addObject(font);
        break;
    }
    case 0x02FC: {
        MetaBrush brush;
        // Style 1 is hollow and leaves the colour unset; every other style becomes a solid colour.
        if (u16(at) != 1)
            brush.color = colorRef(at + 2);
        addObject(brush);
        break;
    }
    case 0x0324: poly(points(at + 2, u16(at), end, true), Figure::polygon); break;
    case 0x0325: poly(points(at + 2, u16(at), end, true), Figure::polyline); break;
    case 0x0415: clipRect(rect16(at), 4); break;
    case 0x0416: clipRect(rect16(at), 1); break;
    case 0x0418: shape(rect16(at), 0, 0, ShapeKind::ellipse); break;
    case 0x041B: shape(rect16(at), 0, 0, ShapeKind::rectangle); break;
    case 0x061C: shape(rect16(at + 4), i16(at + 2), i16(at), ShapeKind::rounded); break;
    // Parameters run backwards here: end point, start point, then the box.
    case 0x0817: arc(rect16(at + 8), point(4), point(0), ArcKind::arc); break;
    case 0x081A: arc(rect16(at + 8), point(4), point(0), ArcKind::pie); break;
    case 0x0830: arc(rect16(at + 8), point(4), point(0), ArcKind::chord); break;
    case 0x0521: {
        const qint64 length = u16(at);
        // The string is padded to an even length. With 5 characters it takes 6 bytes, so y is at
        // offset 8 and x at 10.
        const qint64 even = (length + 1) / 2 * 2;
        const QString string = cp1252Text(at + 2, std::min(length, count - 2));
        text(string, {}, QPointF(i16(at + 4 + even), i16(at + 2 + even)));
        break;
    }
    case 0x0538: {
        const qint64 polygons = u16(at);
        const qint64 used = std::min(polygons, maxPolygons);
        // The points follow the full table of counts, so this offset uses the declared number of
        // polygons, not the capped one.
        qint64 running = at + 2 + 2 * polygons;
        std::vector<std::vector<QPointF>> lists;
        for (qint64 i = 0; i < used; ++i) {
            const qint64 n = u16(at + 2 + 2 * i);
            lists.push_back(points(running, n, end, true));
            // Moves on by the declared size even if fewer points were returned.
            running += 4 * n;
        }
        polyPoly(lists, true);
        break;
    }
    case 0x0A32: {
        const QPointF reference(i16(at + 2), i16(at));
        const qint64 length = u16(at + 4);
        const quint16 options = u16(at + 6);
        // Either option bit means that an 8-byte rectangle comes before the string.
        const qint64 stringAt = (options & 0x0006) ? 16 : 8;
        const QString string = cp1252Text(at + stringAt, std::min(length, count - stringAt));
        std::vector<double> advances;
        const qint64 advancesAt = stringAt + (length + 1) / 2 * 2;
        // The advances are optional and are read only if all of them fit. For 5 characters without
        // a rectangle they start at 14 and need a count of at least 24.
        if (length != 0 && advancesAt + 2 * length <= count)
            for (qint64 i = 0; i < length; ++i)
                advances.push_back(i16(at + advancesAt + 2 * i));
        text(string, advances, reference);
        break;
    }
    case 0x0940: case 0x0B41: case 0x0F43: {
        // Destination x, y, width, height and where the packed DIB starts.
        struct Layout {
            qint64 x, y, w, h, dib;
        };
        const Layout l = function == 0x0940 ? Layout{14, 12, 10, 8, 16}
                       : function == 0x0B41 ? Layout{18, 16, 14, 12, 20}
                                            : Layout{20, 18, 16, 14, 22};
        // No bitmap follows the fixed fields here.
        if (function == 0x0940 && count <= 16)
            break;
        const QImage image = packedDIBImage(at + l.dib, count - l.dib);
        drawImage(image, QRectF(i16(at + l.x), i16(at + l.y), i16(at + l.w), i16(at + l.h)));
        break;
    }
    default:
        break;
    }
}

} // namespace corbelia
