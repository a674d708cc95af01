#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace corbelia {

// The frames of an animated GIF, PNG or WebP picture with the time each is
// shown, all decoded at once to one longer side so that together they stay
// within 2^24 pixels. Anything else, or any frame that cannot be decoded,
// gives none and the picture shows as a still. Any thread; it blocks.
struct AnimatedFrames {
    QList<QImage> images;
    QList<double> delays; // seconds

    static constexpr int fewestFrames = 2;
    static constexpr int mostFrames = 1000;
    static constexpr double pixelBudget = 16'777'216;
    static constexpr int smallestSide = 32;

    static std::optional<AnimatedFrames> decode(const QString& path);
    // The longer side every frame is decoded at, or none below the smallest.
    static std::optional<int> sideFor(int count, double width, double height);
    // A declared delay in seconds: below 0.02 or missing shows for 0.1.
    static double delayOf(std::optional<double> declared);
};

} // namespace corbelia
