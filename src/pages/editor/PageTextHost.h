#pragma once

#include "library/ItemLookup.h"
#include "library/Node.h"
#include "pages/editor/PageEditorView.h"

#include <QColor>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

class Library;
class UndoManager;

// What the host of a page text view tells it: the callbacks it answers, the
// page's identity and the place it is shown in, and the library whose items
// the text names. The host sets these as it makes the view (the editor
// coordinator, the page column, the notes editor, an embed); the view and its
// parts read them.
struct PageTextHost {
    std::function<void()> onChange;
    std::function<void()> onResize;
    std::function<void()> onExitTop;
    std::optional<QString> pageID;
    // The page column that shows the view, when one does (find in page
    // shows its bar there).
    std::optional<QString> columnID;
    std::optional<QJsonObject> docAttrs;
    // The page's own history: the steps the text's own undo does not hold
    // (earlier versions of the page, settings). Undo reaches it once the
    // text has no step left.
    QPointer<UndoManager> pageHistory;
    bool inMain = false;
    bool filePage = false;
    bool inEmbed = false;
    bool notes = false;
    double collapseAbove = 0;
    QColor ground = QColor(247, 247, 247);
    // The editor's say before typing or a deletion changes [loc, loc + len)
    // into the text: false when it made (or refused) the change itself.
    std::function<bool(int loc, int len, const QString& replacement)> shouldChange;
    // Finds a library item by id for pasted item links; without it they
    // paste as text.
    std::function<std::optional<Node>(const QString&)> findItem;
    // Opens a library item a block or chip names, here or beside.
    std::function<void(const Node&, bool beside)> openMention;
    // The editor that saves this text (none in a bare view).
    QPointer<PageEditorView::Coordinator> editor;
    std::optional<QString> mentionOwner; // the item whose notes this is: never offered

    QPointer<Library> library;  // where dropped files go; none: files are refused
    // The library whose items the text names (mentions, embeds): its own,
    // else the one its editor saves to; none in a bare view.
    Library* itemLibrary() const;
    LibraryItems items() const { return LibraryItems(itemLibrary()); }
    bool takesPictures = true;  // false for a document that cannot keep pictures
};

} // namespace corbelia
