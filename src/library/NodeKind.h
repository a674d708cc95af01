/*
 * Lists the kinds of item, with conversions to and from text.
 */
#pragma once

#include <QString>
#include <optional>

namespace corbelia {

enum class NodeKind { folder, file, page, link };

QString toText(NodeKind kind);
std::optional<NodeKind> nodeKindFromText(const QString& text);

} // namespace corbelia
