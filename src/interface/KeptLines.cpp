/*
 * Lays out single lines and elided cuts once per thread and reuses them. drawKeptLine first asks
 * keepable whether the text is plain enough; if so, keptLine finds or builds its LaidLine, which
 * then places itself in the box, and if not, drawText does the work. keptElidedText has a map of
 * its own, and both maps count their misses in t_layouts.
 */
#include "interface/KeptLines.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <memory>
#include <unordered_map>

namespace corbelia {

namespace {

thread_local int t_layouts = 0;

// Whatever changes the result must be part of the key, or two different lines would share one
// entry. The pen is left out since its colour is applied only as the line is drawn.
struct LineKey {
    QString text;
    QFont font;
    int dpi = 0;
    double width = -1; // the cut's room; -1 for a line drawn
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool operator==(const LineKey&) const = default;
};

struct LineKeyHash {
    size_t operator()(const LineKey& k) const
    {
        return qHashMulti(0, k.text, k.font, k.dpi, k.width, int(k.direction));
    }
};

// Bounded by emptying: texts that follow a scroll or a zoom pass by.
template <typename Map> void makeRoom(Map& map)
{
    // Runs before the insert, so a map can reach 4097 entries; the next miss empties it and starts
    // again at one.
    if (map.size() > 4096) map.clear();
}

// The reference points into the map: use it before the next call on this thread, which may empty
// the map.
const LaidLine& keptLine(const QPainter& painter, const QString& text)
{
    thread_local std::unordered_map<LineKey, LaidLine, LineKeyHash> kept;
    const QFont& font = painter.font();
    LineKey key{text, font, painter.device() ? painter.device()->logicalDpiY() : 0, -1, painter.layoutDirection()};
    if (const auto found = kept.find(key); found != kept.end()) return found->second;
    makeRoom(kept);
    ++t_layouts;
    // Moving the LaidLine into the map leaves its QTextLayout in place on the heap, so the
    // QTextLine that refers to it stays valid.
    return kept.emplace(std::move(key), LaidLine(text, font, painter.layoutDirection())).first->second;
}

bool keepable(const QPainter& painter, int flags, const QString& text)
{
    constexpr int placed = Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter | Qt::AlignBottom;
    // Right alignment, word wrap or any other bit outside the mask sends the text to drawText.
    if ((flags & ~placed) != 0 || painter.layoutDirection() == Qt::RightToLeft || text.isEmpty()) return false;
    for (const QChar c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QChar::LineSeparator || c == QLatin1Char('\r'))
            return false;
    return leftToRight(text);
}

} // namespace

bool leftToRight(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A character beyond 0xFFFF comes as two units, which must be joined before its direction
        // is asked; a lone surrogate is asked as it stands.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI: return false;
        default: break;
        }
    }
    return true;
}

LaidLine::LaidLine(const QString& text, const QFont& font, Qt::LayoutDirection direction)
    : layout(std::make_unique<QTextLayout>(text, font))
{
    QTextOption option(Qt::AlignLeft); // the box's alignment is applied by placing the line
    option.setTextDirection(direction);
    layout->setTextOption(option);
    // Keeps the shaped glyphs after endLayout; otherwise each draw would have to shape the text
    // again.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    line = layout->createLine();
    if (line.isValid()) {
        // So wide that the one line created takes in the whole text without wrapping.
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    // Without a valid line the sizes stay 0 and draw does nothing.
    if (!line.isValid()) return;
    width = line.naturalTextWidth();
    advance = line.horizontalAdvance();
    height = line.ascent() + line.descent();
}

void LaidLine::draw(QPainter& painter, const QRectF& box, int flags) const
{
    if (!line.isValid()) return;
    // The ink's offset serves the clip test, the advance's places the line. In a box 100 wide, a
    // width of 38 and an advance of 40 give inkX 31 and lineX 30; left-aligned, both stay 0.
    double inkX = 0, lineX = 0, y = 0;
    if (flags & Qt::AlignHCenter) {
        inkX = (box.width() - width) / 2;
        lineX = (box.width() - advance) / 2;
    }
    if (flags & Qt::AlignVCenter)
        y = (box.height() - height) / 2;
    else if (flags & Qt::AlignBottom)
        y = box.height() - height;
    // Clipped to the box where its ink would stand outside it, as drawText
    // clips.
    const bool clips = !box.contains(QRectF(box.x() + inkX, box.y() + y, width, height));
    if (clips) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    line.draw(&painter, QPointF(box.x() + lineX, box.y() + y));
    if (clips) painter.restore();
}

void drawKeptLine(QPainter& painter, const QRectF& box, int flags, const QString& text)
{
    if (keepable(painter, flags, text))
        keptLine(painter, text).draw(painter, box, flags);
    else
        painter.drawText(box, flags, text);
}

QString keptElidedText(const QFont& font, const QString& text, double width)
{
    thread_local std::unordered_map<LineKey, QString, LineKeyHash> kept;
    // These metrics are made without a device, so the key's resolution stays 0.
    LineKey key{text, font, 0, width};
    if (const auto found = kept.find(key); found != kept.end()) return found->second;
    makeRoom(kept);
    ++t_layouts;
    QString cut = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
    return kept.emplace(std::move(key), std::move(cut)).first->second;
}

int keptLineLayouts()
{
    return t_layouts;
}

} // namespace corbelia
