#include "pages/PageTextHost.h"

#include "library/Library.h"
#include "pages/PageEditorCoordinator.h"
#include "pages/PageTextView.h" // the coordinator's view, which it names inline

namespace corbelia {

Library* PageTextHost::itemLibrary() const {
    if (library) return library.data();
    return editor ? editor->library() : nullptr;
}

} // namespace corbelia
