#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace corbelia {

struct Node;

// Which of the coworker's cards may be stacked into one fan. The tool server
// answers a call by it and the window makes a fan only of a call it lets
// through, so the model is never told of a fan nobody made, nor refused one
// the person then sees on the canvas. No instances.
class FanRule {
public:
    FanRule() = delete;

    // Why these live cards cannot be one fan, in the sentence the model
    // reads; none when they can. A card named twice counts once, as it would
    // in the fan.
    static std::optional<QString> refusal(const QList<Node>& cards);
};

} // namespace corbelia
