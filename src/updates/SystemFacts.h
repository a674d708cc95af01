#pragma once

#include <QMap>
#include <QString>
#include <optional>

namespace corbelia {

// The facts about the running application and this computer that analytics
// and the feedback page report: the application's version and build, the
// system's version, languages, the machine (from /sys/class/dmi/id and
// /proc/cpuinfo), memory and how long the application has run.
namespace SystemFacts {

// The running application's own settings.
struct Bundle {
    std::optional<QString> shortVersion; // as shown to people, "1.4"
    std::optional<QString> build;        // the build number, "42"
    // Variables the application's launcher sets for it; none on this
    // platform's own installs.
    QMap<QString, QString> environment;
};
Bundle mainBundle();
// Stands in for the application's settings (tests); none puts them back.
void setMainBundleForTesting(const std::optional<Bundle>& bundle);

struct OSVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};
OSVersion osVersion();
// The current locale's language code ("en"); empty when it has none.
QString languageCode();
// The user's first preferred language ("en-GB").
std::optional<QString> preferredLanguage();
// The machine's model and its processor's name, when the system says.
std::optional<QString> machineModel();
std::optional<QString> processorName();
// Physical memory in whole gibibytes.
qint64 memoryGiB();
// The application's resident memory in whole mebibytes.
std::optional<qint64> footprintMiB();
// Whole minutes since the process started.
std::optional<qint64> minutesUp();

} // namespace SystemFacts

} // namespace corbelia
