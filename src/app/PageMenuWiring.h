#pragma once

namespace corbelia {

// Hands the page options menu what it does in the window: showing a copy,
// the move dialog, the Trash with its toast, and the export's save panel.
void wirePageMenu();

} // namespace corbelia
