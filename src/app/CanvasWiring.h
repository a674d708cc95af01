#pragma once

namespace corbelia {

class CanvasModel;

// Gives the canvas model what it asks of the viewer, the panes, the
// palette, the coworker, sheets and menus (CanvasServices), and the undo
// journal its way to the fans store. Called once at start-up.
void registerCanvasServices();
// The canvas's application-wide key and mouse monitors and its watch of the
// library's undo history; once per canvas model.
void installCanvasMonitors(CanvasModel& model);

} // namespace corbelia
