#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace corbelia {

// Measures, in a running application, how long a key takes from its
// arrival to the end of the event-loop pass that showed its result, and
// which steps of slow passes took the time. Off unless CORBELIA_KEYPROBE is
// "1"; its lines go to the log and begin with "keyprobe". Main thread only.
namespace KeyProbe {
bool isOn();
// The editor stamps the end of its key handling; steps add their seconds.
void setHandlerEnd(double seconds);
void addCost(const QString& step, double seconds);
double now();
bool installed();

// The loop's hooks, called by the observers (and tests): a pass begins, a
// milestone, a pass ends.
void passBegan();
void milestone(const QString& label);
void passEnded();
// Where lines go; the log by default.
void setSink(std::function<void(const QString&)> sink);
// Pins the switch for tests; none hands it back to the environment.
void setOnForTesting(std::optional<bool> on);
} // namespace KeyProbe

void keyProbeBegin();
void keyProbeInstall();

} // namespace corbelia
