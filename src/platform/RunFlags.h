#pragma once

namespace corbelia {

// True when CORBELIA_BACKGROUND is "1": an automated run that must not take
// the foreground or stop on alerts. Computed once per process.
bool isBackgroundRun();

} // namespace corbelia
