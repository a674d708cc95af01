#pragma once

namespace corbelia {

// Gives the panes what they ask of the viewer, file edits, sheets, the key
// routing, the shortcuts and the canvas (PaneServices), and the canvas its
// move announcement. Called once at start-up.
void registerPaneServices();

} // namespace corbelia
