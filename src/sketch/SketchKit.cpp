/*
 * Keeps the tool in hand and the settings remembered for each pen in step: select copies a pen's
 * remembered or default width, opacity and colour into the working fields, while setColor and
 * resize write changes back to where select will look.
 */
#include "sketch/SketchKit.h"

#include <algorithm>

namespace corbelia {

QString SketchKit::colorFor(Ink::PenID id) const
{
    if (const auto found = inks.constFind(id); found != inks.constEnd()) return *found;
    return Ink::pen(id).defaultColor.value_or(shared);
}

void SketchKit::select(const Tool& next)
{
    tool = next;
    if (next.isEraser()) return;
    const Ink::Pen& pen = Ink::pen(*next.pen);
    const auto found = tuned.constFind(pen.id);
    size = found != tuned.constEnd() ? found->size : pen.defaultSize;
    opacity = found != tuned.constEnd() ? found->opacity : pen.defaultOpacity;
    color = colorFor(pen.id);
}

void SketchKit::setColor(const QString& hex)
{
    if (tool.pen && Ink::pen(*tool.pen).defaultColor) inks.insert(*tool.pen, hex);
    else shared = hex;
    color = hex;
}

void SketchKit::resize(double step)
{
    if (tool.isEraser()) {
        eraserSize = std::clamp(eraserSize + step, 1.0, largestEraser);
        return;
    }
    size = std::clamp(size + step, 1.0, largestPen);
    // The current opacity is stored along with the new width, since select takes both from the
    // same entry.
    tuned.insert(*tool.pen, Tuned{size, opacity});
}

} // namespace corbelia
