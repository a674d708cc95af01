#pragma once

namespace corbelia {

// Gives the canvas model what it asks of the viewer, the panes, the
// palette, the coworker, sheets and menus (CanvasServices), and the undo
// journal its way to the fans store. Called once at start-up.
void registerCanvasServices();

} // namespace corbelia
