/*
 * Maps card colours to their stored text and RGB value, and picks one at random. The switch in
 * toText is the only table of names: nodeColorFromText searches it by calling toText for each
 * colour, so a name changed there changes both directions, and text stored under the old name no
 * longer reads back.
 */
#include "platform/NodeColor.h"

#include <QRandomGenerator>

namespace corbelia {

QString toText(NodeColor color)
{
    switch (color) {
    case NodeColor::gray: return QStringLiteral("gray");
    case NodeColor::brown: return QStringLiteral("brown");
    case NodeColor::orange: return QStringLiteral("orange");
    case NodeColor::yellow: return QStringLiteral("yellow");
    case NodeColor::green: return QStringLiteral("green");
    case NodeColor::blue: return QStringLiteral("blue");
    case NodeColor::purple: return QStringLiteral("purple");
    case NodeColor::pink: return QStringLiteral("pink");
    case NodeColor::red: return QStringLiteral("red");
    }
    return QStringLiteral("gray");
}

std::optional<NodeColor> nodeColorFromText(const QString& text)
{
    // The match is exact, case included: "Gray" gives nullopt, not gray.
    for (NodeColor c : NodeColors::allCases)
        if (toText(c) == text) return c;
    return std::nullopt;
}

uint32_t hex(NodeColor color)
{
    switch (color) {
    case NodeColor::gray: return 0x6B6B6B;
    case NodeColor::brown: return 0x8E7361;
    case NodeColor::orange: return 0xC97956;
    case NodeColor::yellow: return 0xC8A766;
    case NodeColor::green: return 0x6F8C72;
    case NodeColor::blue: return 0x6E83A6;
    case NodeColor::purple: return 0x87749B;
    case NodeColor::pink: return 0xB48598;
    case NodeColor::red: return 0xB56A64;
    }
    return 0x6B6B6B;
}

NodeColor randomFolderColor()
{
    // bounded(8) gives 0 to 7, so the index runs from 1 to 8; gray must stay first in allCases to
    // be skipped.
    return NodeColors::allCases[1 + QRandomGenerator::global()->bounded(8)];
}

} // namespace corbelia
