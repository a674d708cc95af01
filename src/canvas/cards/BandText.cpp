#include "canvas/cards/BandText.h"

#include "media/PaintBands.h"
#include "interface/Fonts.h"

#include <QPainter>
#include <QStaticText>

namespace corbelia {

void drawSharedStaticText(QPainter& painter, const QPointF& topLeft, const QStaticText& text)
{
    if (!PaintBands::inBand()) {
        painter.drawStaticText(topLeft, text);
        return;
    }
    // Made from the kept text's settings alone: copying it would share its
    // layout until drawing writes into it.
    QStaticText own(text.text());
    own.setTextFormat(text.textFormat());
    own.setTextOption(text.textOption());
    own.setTextWidth(text.textWidth());
    own.setPerformanceHint(text.performanceHint());
    painter.drawStaticText(topLeft, own);
}

double bandInkHeight(const QFont& font)
{
    if (!PaintBands::inBand()) return inkHeight(font);
    if (const std::optional<double> known = knownInkHeight(font)) return *known;
    PaintBands::missed();
    return 0;
}

} // namespace corbelia
