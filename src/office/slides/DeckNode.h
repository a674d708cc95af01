#pragma once

#include "office/word/XNode.h"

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

} // namespace corbelia
