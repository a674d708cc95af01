#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace corbelia {

class CanvasModel;
class Library;
class Palette;
class Viewer;

// Gives the first-run flow what it needs of the window: its sheet, the
// canvas camera, opening the welcome page, usage events, the folder picker.
void wireOnboarding(Library& library, CanvasModel& model, Viewer& viewer, Palette& palette, QWidget* window);

namespace DriverOnboardingVerbs {
// "onboard ..." lines of the test driver: drive the flow as its pages do;
// "onboard state" logs where it is. False for any other line.
bool run(const QStringList& words, const QString& raw);
} // namespace DriverOnboardingVerbs

} // namespace corbelia
