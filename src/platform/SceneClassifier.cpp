/*
 * Holds one process-wide classifier function and forwards pictures to it; an empty function counts
 * as none installed.
 */
#include "platform/SceneClassifier.h"

namespace corbelia {

SceneClassifier::Classify& SceneClassifier::current()
{
    static Classify held;
    return held;
}

void SceneClassifier::install(Classify classify)
{
    // Replaced without a lock, so this must not overlap a classify() call.
    current() = std::move(classify);
}

bool SceneClassifier::installed()
{
    return bool(current());
}

std::vector<SceneClassifier::Observation> SceneClassifier::classify(const QImage& picture, const QRectF& region)
{
    if (!current() || picture.isNull() || region.isEmpty()) return {};
    return current()(picture, region);
}

} // namespace corbelia
