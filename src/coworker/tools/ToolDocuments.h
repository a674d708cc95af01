#pragma once

#include <QImage>
#include <QString>
#include <optional>
#include <utility>

namespace corbelia {

// A presentation's slide drawn as a picture for the tool server. Any
// thread; nothing is kept open between calls.
namespace ToolDocuments {

// Slide `slide` (clamped, from 1) of a presentation drawn `width` pixels
// wide, the slide shown and the count; none when it does not open or draw.
struct Slide {
    QImage picture;
    int number = 0;
    int count = 0;
};
std::optional<Slide> slidePicture(const QString& path, int slide, int width);

} // namespace ToolDocuments

} // namespace corbelia
