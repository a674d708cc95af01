/*
 * Derives the zoom limits from the room's width and steps the level by 25 between them. The
 * reader's choice is stored unclamped by later room changes and limited only when shown() reads
 * it, so a choice of 150 shows as 125 in a narrower room and returns when the room widens.
 */
#include "viewers/documents/QuickLookZoom.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace corbelia {

bool QuickLookZoom::zoomableFile(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    return extension == QLatin1String("docx") || extension == QLatin1String("dotx") ||
           extension == QLatin1String("doc") || extension == QLatin1String("dot");
}

int QuickLookZoom::shown() const
{
    return std::min(widest, chosen.value_or(fit));
}

void QuickLookZoom::setRoom(double room)
{
    // Rounds down to a multiple of 25: a room of 1000 gives widest 150, and fit 125 from the 880
    // cap.
    const auto steps = [](double width) { return 25 * int(std::floor(4 * width / 620)); };
    widest = std::min(200, std::max(100, steps(room)));
    fit = std::max(100, std::min(widest, steps(std::min(room - 105.6, 880.0))));
}

void QuickLookZoom::zoomOut()
{
    if (zoomable) chosen = std::max(shown() - 25, 50);
}

void QuickLookZoom::zoomIn()
{
    if (zoomable && shown() + 25 <= widest) chosen = shown() + 25;
}

void QuickLookZoom::actualSize()
{
    if (!zoomable) return;
    if (fit == 100)
        chosen.reset();
    else
        chosen = 100;
}

void QuickLookZoom::fitRoom()
{
    if (zoomable) chosen.reset();
}

void QuickLookZoom::keyStep(int direction)
{
    if (direction == 0)
        fitRoom();
    else if (direction < 0)
        zoomOut();
    else
        zoomIn();
}

} // namespace corbelia
