#pragma once

#include "library/Node.h"

#include <QColor>
#include <QString>
#include <optional>

namespace corbelia {

// What fills the viewer's content area, in the order the tests are made.
enum class ViewerRoute {
    notOnThisComputer, // the item has no file path
    cloud,             // the file's content is still only in the cloud
    missing,           // "Can’t find this file"
    editor,
    slides,
    pdf,
    picture,
    document,
    spreadsheet,
    quickLookDocument,
    quickLook,
    noPreview,
    text,
    media,
};

// The viewer's choice of content for an item, made from the item, its file
// and the screen's width alone, before any view is built; the screen
// rebuilds when the choice turns.
struct ViewerRoutes {
    // `narrowDocument`: a Word, RTF or OpenDocument text that can show paged
    // shows reflowed instead, for a narrow screen.
    static ViewerRoute route(const Node& node, const std::optional<QString>& url, bool missing, bool editing,
                             bool findPending, bool narrowDocument = false);
    // Whether documents show reflowed rather than paged at `width`: the
    // decision turns only outside the band of 726 to 759 points, and stands
    // while a pane's divider is dragged.
    static bool documentNarrow(double width, std::optional<bool> last, bool resizing);
    // Whether a document would show reflowed on a screen that is `narrow`.
    static bool reflowsDocuments(bool narrow);
    // Whether the file is a document the paged preview shows.
    static bool paged(const std::optional<QString>& url);
    // What fills the room above the content when the screen keeps it
    // itself, or none for content that is handed the room and lays itself
    // out around the header (PDF, documents, pictures, slides).
    static std::optional<QColor> topRoomGround(ViewerRoute route, const QColor& ground);
};

} // namespace corbelia
