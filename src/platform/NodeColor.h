#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace corbelia {

// The nine card colours, stored by raw text in nodes.color.
enum class NodeColor { gray, brown, orange, yellow, green, blue, purple, pink, red };

namespace NodeColors {
constexpr std::array<NodeColor, 9> allCases = {NodeColor::gray,  NodeColor::brown,  NodeColor::orange,
                                               NodeColor::yellow, NodeColor::green, NodeColor::blue,
                                               NodeColor::purple, NodeColor::pink,  NodeColor::red};
}

QString toText(NodeColor color);
std::optional<NodeColor> nodeColorFromText(const QString& text);
// The card colour as 0xRRGGBB (sRGB).
uint32_t hex(NodeColor color);
// One of the eight colours after gray, at random (new folders).
NodeColor randomFolderColor();

} // namespace corbelia
