#pragma once

#include "library/Node.h"

#include <QPointF>
#include <QUrl>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace corbelia {

class ItemLookup;
class PageTextView;

// What pressing a mention chip in page text does: opens the chip's item,
// beside the page (a plain click) or in the main view (a Command-click).
// The window registers how items open; pages know nothing of panes.
namespace PageChips {
std::function<void(const Node& item, bool beside, PageTextView* from)>& openMentioned();
// Re-makes the chips whose item's title, icon or kind changed since they
// were drawn; chips of items the library does not hold keep their label.
// True when any chip changed. No undo step: the text's meaning is the same.
bool refreshMentionChips(PageTextView& view, const ItemLookup& items);
// Puts the item link ("corbelia://item/" + id) on the clipboard.
void copyItemLink(const QString& id);
// The link when the web, mail or telephone may open it; none for any other scheme.
std::optional<QUrl> openableLinkURL(const QUrl& url);
} // namespace PageChips

} // namespace corbelia
