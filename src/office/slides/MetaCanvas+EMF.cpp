/*
 * Plays the records of an enhanced metafile one at a time, decoding fields at fixed offsets from
 * the record's start and passing them to the canvas's drawing methods. State records change the
 * device context or the object table, and later drawing records depend on them, so records must be
 * played in file order. Paths span several records: one opens the path, drawing records may
 * follow, and another fills, strokes, clips with or drops it.
 */
#include "office/slides/MetaCanvas.h"

#include <algorithm>

namespace corbelia {

namespace {

// Limits on how many items a count field can make the loops below read, whatever number the file
// claims.
constexpr qint64 maxLists = 10000;
constexpr qint64 maxCharacters = 4096;
constexpr qint64 maxFaceUnits = 32;

} // namespace

// Draws several point lists from one record: the list lengths start at byte 32, and the points of
// all lists follow them in one array.
void MetaCanvas::emfPolyPoly(qint64 at, qint64 size, bool small, bool closed)
{
    const qint64 end = at + size;
    const qint64 lists = u32(at + 24);
    const qint64 used = std::min(lists, maxLists);
    std::vector<qint64> counts;
    for (qint64 i = 0; i < used; ++i)
        counts.push_back(u32(at + 32 + 4 * i));
    // Uses the full list count, not the capped one, because the points lie behind all the lengths.
    // With 3 lists they start at byte 44.
    const qint64 pointsAt = at + 32 + 4 * lists;
    const std::vector<QPointF> all = points(pointsAt, u32(at + 28), end, small);
    std::vector<std::vector<QPointF>> out;
    qint64 next = 0;
    for (qint64 count : counts) {
        // Comparing with what remains, instead of adding the count to next, keeps the iterators
        // below within the array. With 10 points and counts 4, 8, 5, the second list is dropped
        // and the third takes points 4 to 8.
        if (count > qint64(all.size()) - next)
            continue; // the list does not fit; the next one starts where this one did
        out.emplace_back(all.begin() + next, all.begin() + next + count);
        next += count;
    }
    polyPoly(out, closed);
}

void MetaCanvas::emfRecord(quint32 type, qint64 at, qint64 size)
{
    // Offsets are relative to the record's start; its type and size fill the first eight bytes, so
    // fields begin at 8.
    const qint64 end = at + size;
    auto pointL = [&](qint64 offset) { return QPointF(i32(at + offset), i32(at + offset + 4)); };
    auto pointList = [&](bool small) { return points(at + 28, u32(at + 24), end, small); };
    auto xform = [&](qint64 offset) {
        return QTransform(f32(at + offset), f32(at + offset + 4), f32(at + offset + 8), f32(at + offset + 12),
                          f32(at + offset + 16), f32(at + offset + 20));
    };
    switch (type) {
    // Each pair of types holds the same figure with 32-bit or 16-bit coordinates; the higher
    // number is the 16-bit form.
    case 2: case 85: poly(pointList(type == 85), Figure::bezier); break;
    case 3: case 86: poly(pointList(type == 86), Figure::polygon); break;
    case 4: case 87: poly(pointList(type == 87), Figure::polyline); break;
    case 5: case 88: poly(pointList(type == 88), Figure::bezierTo); break;
    case 6: case 89: poly(pointList(type == 89), Figure::lineTo); break;
    case 7: case 90: emfPolyPoly(at, size, type == 90, false); break;
    case 8: case 91: emfPolyPoly(at, size, type == 91, true); break;
    case 9: m_dc.winExt = QSizeF(i32(at + 8), i32(at + 12)); break;
    case 10: m_dc.winOrg = pointL(8); break;
    case 11: m_dc.vpExt = QSizeF(i32(at + 8), i32(at + 12)); break;
    case 12: m_dc.vpOrg = pointL(8); break;
    case 17: m_dc.mapMode = u32(at + 8); break;
    // Any mode but 2, the winding rule, selects even-odd filling.
    case 19: m_dc.evenOdd = u32(at + 8) != 2; break;
    case 22: m_dc.textAlign = u32(at + 8); break;
    case 24: m_dc.textColor = colorRef(at + 8); break;
    case 27: moveTo(pointL(8)); break;
    // The second argument is the region combine mode: 4 subtracts the rectangle from the clip, 1
    // intersects with it.
    case 29: clipRect(rectL(at + 8), 4); break;
    case 30: clipRect(rectL(at + 8), 1); break;
    case 31: case 32: {
        const double xNum = i32(at + 8), xDen = i32(at + 12), yNum = i32(at + 16), yDen = i32(at + 20);
        // A zero denominator leaves the extent unchanged. Otherwise, an extent of 200 scaled by
        // 3/4 becomes 150.
        if (xDen == 0 || yDen == 0)
            break;
        QSizeF& ext = type == 31 ? m_dc.vpExt : m_dc.winExt;
        ext = QSizeF(ext.width() * xNum / xDen, ext.height() * yNum / yDen);
        break;
    }
    case 33: save(); break;
    case 34: restore(i32(at + 8)); break;
    case 35: m_dc.world = xform(8); break;
    case 36:
        switch (u32(at + 32)) {
        case 1: m_dc.world = QTransform(); break;
        // QTransform applies the left factor first, so mode 2 puts the new matrix before the
        // current one and mode 3 puts it after.
        case 2: m_dc.world = xform(8) * m_dc.world; break;
        case 3: m_dc.world = m_dc.world * xform(8); break;
        case 4: m_dc.world = xform(8); break;
        default: break;
        }
        break;
    case 37: select(u32(at + 8)); break;
    case 38: {
        const quint32 style = u32(at + 12);
        // The low four bits of the style select the line kind, and 5 is the invisible pen.
        // Creating an object only stores it under its index; it takes effect once selected.
        m_objects[u32(at + 8)] = MetaPen{colorRef(at + 24), double(i32(at + 16)), (style & 0xF) == 5, style};
        break;
    }
    case 39: {
        MetaBrush brush;
        // Style 1 is the hollow brush, so its colour field is not read.
        if (u32(at + 12) != 1)
            brush.color = colorRef(at + 16);
        m_objects[u32(at + 8)] = brush;
        break;
    }
    case 40: m_objects.erase(u32(at + 8)); break;
    case 42: shape(rectL(at + 8), 0, 0, ShapeKind::ellipse); break;
    case 43: shape(rectL(at + 8), 0, 0, ShapeKind::rectangle); break;
    case 44: shape(rectL(at + 8), i32(at + 24), i32(at + 28), ShapeKind::rounded); break;
    case 45: arc(rectL(at + 8), pointL(24), pointL(32), ArcKind::arc); break;
    case 46: arc(rectL(at + 8), pointL(24), pointL(32), ArcKind::chord); break;
    case 47: arc(rectL(at + 8), pointL(24), pointL(32), ArcKind::pie); break;
    case 54: lineTo(pointL(8)); break;
    case 55: arc(rectL(at + 8), pointL(24), pointL(32), ArcKind::arcTo); break;
    case 59: beginPath(); break;
    // Ending the path stops collecting but keeps the path, which the fill, stroke and clip records
    // still need.
    case 60: m_building = false; break;
    case 61:
        if (m_path)
            m_path->closeSubpath();
        break;
    case 62: finishPath(true, false); break;
    case 63: finishPath(true, true); break;
    case 64: finishPath(false, true); break;
    case 67: selectClipPath(u32(at + 8)); break;
    case 68:
        m_path.reset();
        m_building = false;
        break;
    case 75: {
        const qint64 bytes = u32(at + 8);
        const quint32 mode = u32(at + 12);
        // A record without region data can only reset the clip, and does so in copy mode, 5; other
        // modes leave the clip alone.
        if (bytes == 0) {
            if (mode == 5)
                m_dc.clip.reset();
            break;
        }
        // The rectangles start at byte 48 and take 16 bytes each, so an 80-byte record yields at
        // most two, whatever its count says.
        const qint64 n = std::min<qint64>(u32(at + 24), std::max<qint64>(size - 48, 0) / 16);
        std::vector<QRectF> rects;
        for (qint64 i = 0; i < n; ++i)
            rects.push_back(rectL(at + 48 + 16 * i));
        clipRegion(rects, mode);
        break;
    }
    case 76: case 77: {
        const QRectF dest(i32(at + 24), i32(at + 28), i32(at + 32), i32(at + 36));
        const qint64 cbBmi = u32(at + 88);
        // A bitmap that decodes is drawn and the raster operation is not consulted. Without one,
        // the three operations that need no source still paint a plain rectangle.
        if (cbBmi != 0) {
            const QImage image = dibImage(at, u32(at + 84), cbBmi, u32(at + 92), u32(at + 96));
            if (!image.isNull()) {
                drawImage(image, dest);
                break;
            }
        }
        switch (u32(at + 40)) {
        case 0x00FF0062: fillRect(Qt::white, dest); break;
        case 0x00F00021:
            if (m_dc.brush)
                fillRect(*m_dc.brush, dest);
            break;
        case 0x00000042: fillRect(Qt::black, dest); break;
        default: break;
        }
        break;
    }
    case 80: {
        const QImage image = dibImage(at, u32(at + 48), u32(at + 52), u32(at + 56), u32(at + 60));
        // This record has no separate destination size, so the source size at 40 and 44 serves;
        // the stretching record below reads its own at 72 and 76.
        drawImage(image, QRectF(i32(at + 24), i32(at + 28), i32(at + 40), i32(at + 44)));
        break;
    }
    case 81: {
        const QImage image = dibImage(at, u32(at + 48), u32(at + 52), u32(at + 56), u32(at + 60));
        drawImage(image, QRectF(i32(at + 24), i32(at + 28), i32(at + 72), i32(at + 76)));
        break;
    }
    case 82: {
        MetaFont font;
        font.height = i32(at + 12);
        // Stored in tenths of a degree: 900 becomes 90.
        font.escapement = i32(at + 20) / 10.0;
        font.weight = i32(at + 28);
        font.italic = u8(at + 32) != 0;
        QString face;
        // The face name ends at a zero unit, after 32 units or at the end of the data, whichever
        // comes first.
        for (qint64 i = 0; i < maxFaceUnits; ++i) {
            const qint64 p = at + 40 + 2 * i;
            if (p + 2 > m_data.size())
                break;
            const quint16 unit = u16(p);
            if (unit == 0)
                break;
            face.append(QChar(unit));
        }
        // Unpaired surrogates become U+FFFD.
        font.face = QString::fromUtf8(face.toUtf8());
        m_objects[u32(at + 8)] = font;
        break;
    }
    case 83: case 84: {
        const QPointF reference = pointL(36);
        const qint64 count = u32(at + 44);
        // The cap applies to characters and advances alike, so the two stay matched by index.
        const qint64 n = std::min(count, maxCharacters);
        const qint64 stringAt = u32(at + 48);
        const qint64 advancesAt = u32(at + 72);
        QString string;
        if (type == 84) {
            // The string offset counts from the record's start, and a unit is read only if both
            // its bytes lie inside the record.
            for (qint64 i = 0; i < n && stringAt + 2 * (i + 1) <= size; ++i)
                string.append(QChar(u16(at + stringAt + 2 * i)));
            string = QString::fromUtf8(string.toUtf8());
        } else {
            string = cp1252Text(at + stringAt, std::min(n, size - stringAt));
        }
        std::vector<double> advances;
        // Advances may be missing or cut short by the record's end; text() then spaces the string
        // by font metrics.
        if (advancesAt != 0 && count != 0)
            for (qint64 i = 0; i < n && advancesAt + 4 * (i + 1) <= size; ++i)
                advances.push_back(i32(at + advancesAt + 4 * i));
        text(string, advances, reference);
        break;
    }
    // Pattern brushes are replaced by a solid light grey; their bitmaps are not read.
    case 93: case 94: m_objects[u32(at + 8)] = MetaBrush{QColor::fromRgbF(0.75f, 0.75f, 0.75f)}; break;
    case 95: {
        const quint32 style = u32(at + 28);
        // The pen is invisible if its own style says so or if its brush is hollow.
        const bool null = (style & 0xF) == 5 || u32(at + 36) == 1;
        m_objects[u32(at + 8)] = MetaPen{colorRef(at + 40), double(u32(at + 32)), null, style};
        break;
    }
    default:
        break;
    }
    (void)end;
}

} // namespace corbelia
