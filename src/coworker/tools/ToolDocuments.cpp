/*
 * Draws one slide of a presentation and reports which one it was.
 */
#include "coworker/tools/ToolDocuments.h"

#include "office/slides/Deck.h"

#include <algorithm>
#include <memory>

namespace corbelia::ToolDocuments {

std::optional<Slide> slidePicture(const QString& path, int slide, int width)
{
    const std::shared_ptr<Deck> deck = Deck::open(path);
    // An empty deck must leave here, as clamp needs a count of at least 1.
    if (!deck || deck->slides().isEmpty()) return std::nullopt;
    const int count = int(deck->slides().size());
    // Of 5 slides, asking for 9 gives number 5, index 4.
    const int number = std::clamp(slide, 1, count);
    const QImage picture = deck->image(number - 1, width);
    if (picture.isNull()) return std::nullopt;
    return Slide{picture, number, count};
}

} // namespace corbelia::ToolDocuments
