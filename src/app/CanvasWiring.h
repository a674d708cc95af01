#pragma once

namespace corbelia {

class CanvasModel;

// Registers what the canvas model asks of the panes, the coworker, the
// website captures, the window's surfaces, keyboard and history, and gives
// the undo journal its way to the fans store. Called once at start-up.
void registerCanvasServices();
// The canvas's application-wide key and mouse monitors and its watch of the
// library's undo history; once per canvas model.
void installCanvasMonitors(CanvasModel& model);

} // namespace corbelia
