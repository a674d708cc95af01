#pragma once

#include "coworker/engine/WordEdits.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

// How the coworker's words become a page's new document: markdown added to
// or replacing the body, and edits that change a few words in place. Both
// keep the page's own pictures and embeds where the model kept their
// markers. Pure functions; any thread.

// `made` (a document from new markdown) combined with the page's current
// document: before its blocks with `prepend` (a page of one empty paragraph
// loses it), in place of them with `replace` (keeping the page's settings
// and the pictures and embeds whose markers came back), else after them
// (with `tidyEnd` over a trailing empty paragraph). The new JSON text, or none.
std::optional<QString> pageJSON(const QJsonObject& made, const QJsonObject& current, bool replace, bool prepend,
                                bool tidyEnd = false);

} // namespace corbelia
