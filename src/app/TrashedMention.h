#pragma once

#include "library/Node.h"

namespace corbelia {

class Library;
class PageTextView;

// The notice for a mention or embed whose item (or a folder above it) lies
// in the Trash: "“Title” is in the Trash" with Restore, which puts back the
// outermost trashed folder and the item and then opens the item as the
// mention would have (`beside` and `from`, held weakly). Main thread only.
void showTrashedMentionNotice(Library& library, const Node& item, bool beside, PageTextView* from);

} // namespace corbelia
