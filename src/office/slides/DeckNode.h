#pragma once

#include "office/XNode.h"

#include <optional>

namespace corbelia {

// The presentation reader's element tree is the Office XML tree under the
// presentation naming: fixed prefixes p, a, r, c, ... by namespace URI, "?"
// for other namespaces, and the elements started before a break in
// ill-formed XML kept.
using DeckNode = XNode;

inline std::shared_ptr<DeckNode> parseDeckNode(const QByteArray& bytes)
{
    return XNode::parse(bytes, XNode::Naming::deck());
}

// The presentation reader's integers: a signed run of digits, else a
// finite number truncated toward zero; nothing at or beyond 9e15 in size,
// so that a value always fits a double exactly.
std::optional<qint64> deckInteger(const QString& text);
inline std::optional<qint64> deckInt(const DeckNode& node, const QString& name)
{
    const auto text = node.attr(name);
    return text ? deckInteger(*text) : std::nullopt;
}
inline std::optional<qint64> deckInt(const DeckNode* node, const QString& name)
{
    return node ? deckInt(*node, name) : std::nullopt;
}

} // namespace corbelia
