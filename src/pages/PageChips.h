#pragma once

#include "library/Node.h"

#include <QPointF>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace corbelia {

class PageTextView;

// What pressing a mention chip in page text does: opens the chip's item,
// beside the page (a plain click) or in the main view (a Command-click).
// The window registers how items open; pages know nothing of panes.
namespace PageChips {
std::function<void(const Node& item, bool beside, PageTextView* from)>& openMentioned();
// The chip under a point of the view's viewport: its text index and item id.
std::optional<std::pair<int, QString>> chipAt(const PageTextView& view, QPointF point);
// Re-makes the chips whose item's title, icon or kind changed since they
// were drawn; chips of items the library does not hold keep their label.
// True when any chip changed. No undo step: the text's meaning is the same.
bool refreshMentionChips(PageTextView& view, const std::function<std::optional<Node>(const QString&)>& find);
} // namespace PageChips

} // namespace corbelia
