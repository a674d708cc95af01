#pragma once

#include "library/Node.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <optional>

namespace corbelia {

// The status label shown the moment the model starts writing a tool call,
// by tool name without the server's prefix; "Working" for the rest.
const QHash<QString, QString>& statusLabels();
// Tools whose start leaves the answer said so far in view.
const QSet<QString>& quietTools();
// The title of the library item whose id the input holds under the key;
// empty when there is none.
QString itemTitle(const QString& key, const QJsonObject& input);
// "1 item", else the number and " items".
QString itemCount(int n);
// Whether reading (or, with forLook, looking at) the item must first fetch
// its file from the cloud.
bool needsDownload(const Node& node, bool forLook);
// Where the bracket that opens the text closes, or none.
std::optional<qsizetype> balancedEnd(const QString& text);

} // namespace corbelia
