#pragma once

namespace corbelia {

// Registers what the command palette asks of the window: its shortcuts, the
// onboarding flow and other layers, the panes and canvas, website saving,
// the coworker and analytics; and gives the palette the index's search by
// meaning and progress. Called once at start-up.
void registerPaletteServices();

} // namespace corbelia
