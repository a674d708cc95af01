#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

namespace corbelia {

// Scene classification of a picture: which scene identifiers it shows, each
// with a confidence in 0...1. No classifier model ships on this platform, so
// none is installed and every picture shows nothing; the labelling above
// works the same once one is. Installed once at start-up, before any worker
// runs; classify() may then be called from any thread.
class SceneClassifier {
public:
    struct Observation {
        QString identifier;
        float confidence = 0;
    };
    // `region` is in the picture's pixel coordinates.
    using Classify = std::function<std::vector<Observation>(const QImage& picture, const QRectF& region)>;

    static void install(Classify classify);
    static bool installed();
    // Nothing when no classifier is installed or it found nothing.
    static std::vector<Observation> classify(const QImage& picture, const QRectF& region);

private:
    static Classify& current();
};

} // namespace corbelia
