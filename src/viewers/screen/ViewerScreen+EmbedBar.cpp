// The card's way of making the viewer shown inside a page's embed card,
// under the card's embed bar.
#include "viewers/screen/ViewerScreen.h"

#include "library/Node.h"
#include "pages/blocks/EmbedCard.h"
#include "sketch/FileSketch.h"
#include "viewers/FileEdit.h"

namespace corbelia {

void ViewerScreen::installPageEmbeds()
{
    EmbedCard::fileViewer() = [](Library& library, const Node& node, const EmbedBarStyle& bar,
                                 QWidget* parent) -> QWidget* {
        // Each card edits and draws on its file through its own session.
        auto* edit = new FileEdit;
        auto* sketch = new FileSketch;
        Options options{node, true, false, std::nullopt};
        options.embedBar = bar;
        auto* screen = new ViewerScreen(library, options, edit, sketch, parent);
        edit->setParent(screen);
        sketch->setParent(screen);
        return screen;
    };
}

} // namespace corbelia
