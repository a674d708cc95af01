#include "sketch/SketchModel.h"

#include "interface/Fonts.h"
#include "sketch/StrokeRenderer.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace corbelia {

QColor sketchColor(const QString& hex)
{
    QString digits = hex;
    while (digits.startsWith(u'#')) digits.remove(0, 1);
    while (digits.endsWith(u'#')) digits.chop(1);
    if (digits.startsWith(u'+')) digits.remove(0, 1);
    bool ok = false;
    const qulonglong value = digits.isEmpty() ? 0 : digits.toULongLong(&ok, 16);
    // More than 32 bits, or anything but hex digits, reads as black.
    const quint32 rgb = ok && value <= 0xFFFFFFFFull ? static_cast<quint32>(value) : 0;
    return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QFont noteFont(double size)
{
    QFont font = interFont(12, 400);
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

QStringList noteLines(const QString& text, const QFont& font, double width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        if (paragraph.isEmpty() || !(width > 0)) {
            lines.append(paragraph);
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // Word boundaries first, anywhere inside a word wider than the
        // note, and always at least one character a line.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.append(paragraph.mid(line.textStart(), std::max(line.textLength(), 1)));
        }
        layout.endLayout();
    }
    return lines;
}

QPainterPath notePath(const SketchNote& note, int quarterTurns, double maxWidth)
{
    QPainterPath out;
    if (!(note.size > 0) || !std::isfinite(note.size)) return out;
    // Laid out at a fixed large size and scaled, so fractional sizes keep
    // their proportions exactly.
    constexpr double laidOut = 100;
    const double scale = note.size / laidOut;
    const QFont font = noteFont(laidOut);
    const QStringList lines = noteLines(note.text, font, maxWidth / scale);
    QPainterPath text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        text.addText(QPointF(0, 0.99 * laidOut + double(i) * 1.25 * laidOut), font, lines[i]);
    }
    QTransform place;
    place.translate(note.x, note.y);
    // Turned with the page as shown, so it reads upright there.
    place.rotate(-90.0 * ((quarterTurns % 4 + 4) % 4));
    place.scale(scale, scale);
    out = place.map(text);
    out.setFillRule(Qt::WindingFill);
    return out;
}

void drawNote(QPainter& painter, const SketchNote& note, int quarterTurns, double maxWidth)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(sketchColor(note.color));
    painter.drawPath(notePath(note, quarterTurns, maxWidth));
    painter.restore();
}

double noteRoom(const SketchNote& note, const QSizeF& pageSize, int quarterTurns)
{
    switch ((quarterTurns % 4 + 4) % 4) {
    case 1:
        return note.y;
    case 2:
        return note.x;
    case 3:
        return pageSize.height() - note.y;
    default:
        return pageSize.width() - note.x;
    }
}

void paintMarks(QPainter& painter, const QList<SketchStroke>& strokes, const QList<SketchNote>& notes, int page,
                const QSizeF& pageSize, int quarterTurns, const SketchStroke* extra, Ink::Live* live)
{
    QList<SketchStroke> onPage;
    for (const SketchStroke& stroke : strokes)
        if (stroke.onPage() == page) onPage.append(stroke);
    const auto [ink, glow] = StrokeRenderer::splitLayers(onPage);
    const bool extraGlows = extra && !extra->erases() && Ink::penID(extra->pen) &&
                            Ink::pen(*Ink::penID(extra->pen)).multiply;
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!glow.isEmpty() || extraGlows) {
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        StrokeRenderer::drawStrokes(painter, glow, extra && (extraGlows || extra->erases()) ? extra : nullptr, live);
        painter.setCompositionMode(mode);
    }
    if (!ink.isEmpty() || (extra && !extraGlows)) StrokeRenderer::drawStrokes(painter, ink, extraGlows ? nullptr : extra, live);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const SketchNote& note : notes)
        if (note.page == page && !note.isBlank())
            drawNote(painter, note, quarterTurns, noteRoom(note, pageSize, quarterTurns));
}

} // namespace corbelia
