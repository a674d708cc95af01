#include "pages/editor/PageTextHost.h"

#include "library/Library.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageTextView.h" // the coordinator's view, which it names inline

namespace corbelia {

Library* PageTextHost::itemLibrary() const {
    if (library) return library.data();
    return editor ? editor->library() : nullptr;
}

} // namespace corbelia
