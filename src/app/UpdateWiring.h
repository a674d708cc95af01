#pragma once

namespace corbelia {

// Tells the update controller and the feedback action of the window: the
// sheets that keep the update panel back, what is on screen, and how pages
// open in the default browser; and hands the coworker's usage reports to the
// analytics. Once, before the updater starts.
void registerUpdateServices();

} // namespace corbelia
