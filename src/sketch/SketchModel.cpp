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
    font.setPointSizeF(std::max(size, 0.5));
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

void drawNote(QPainter& painter, const SketchNote& note, int quarterTurns, double maxWidth)
{
    const QFont font = noteFont(note.size);
    const QStringList lines = noteLines(note.text, font, maxWidth);
    painter.save();
    painter.setFont(font);
    painter.setPen(sketchColor(note.color));
    painter.translate(note.x, note.y);
    // Turned with the page as shown, so it reads upright there.
    painter.rotate(-90.0 * ((quarterTurns % 4 + 4) % 4));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        const double baseline = 0.99 * note.size + double(i) * 1.25 * note.size;
        painter.drawText(QPointF(0, baseline), lines[i]);
    }
    painter.restore();
}

void paintMarks(QPainter& painter, const QList<SketchStroke>& strokes, const QList<SketchNote>& notes, int page,
                double pageWidth, const SketchStroke* extra, Ink::Live* live)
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
        if (note.page == page && !note.isBlank()) drawNote(painter, note, 0, pageWidth - note.x);
}

} // namespace corbelia
