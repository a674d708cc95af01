#pragma once

namespace corbelia {

// Whether the machine asks background work to hold back: the power saver
// profile of power-profiles-daemon on the system bus, or a thermal zone at or
// past a passive, hot or critical trip point. Either is false where the
// daemon or the zones are missing. Any thread; each call reads afresh.
bool lowPowerMode();
bool runsHot();

} // namespace corbelia
