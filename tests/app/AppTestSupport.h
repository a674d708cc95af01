#pragma once

#include "library/Node.h"

namespace corbelia::test {

// A node of the in-memory library, titled with its id.
inline Node makeNode(const QString& id, NodeKind kind, const std::optional<QString>& parent = std::nullopt)
{
    Node n;
    n.id = id;
    n.kind = kind;
    n.parentID = parent;
    n.title = id;
    return n;
}

} // namespace corbelia::test
