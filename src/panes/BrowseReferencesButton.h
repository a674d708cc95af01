#pragma once

#include "interface/Glass.h"
#include "interface/MenuEntry.h"

#include <QRectF>
#include <functional>
#include <vector>

namespace corbelia {

class Library;
class Panes;

// The glass button that opens the references menu: the workspace as a
// folder list, the most recently changed top-level items, the open panes
// that do not fit beside the main view, and closing them all. Lit while
// its menu is open or any pane is. `anchor` gives, at each click, the
// window rectangle the menu opens under. The items are the given library's,
// which outlives the button.
class BrowseReferencesButton : public GlassIconButton {
public:
    BrowseReferencesButton(const Library& library, std::function<QRectF()> anchor, QWidget* parent = nullptr);
    // The menu's entries as they would be built now.
    static std::vector<MenuEntry> entries(Panes& panes, const Library& library);

private:
    void refreshActive();

    const Library& m_library;
    std::function<QRectF()> m_anchor;
};

} // namespace corbelia
