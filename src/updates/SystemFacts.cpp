/*
 * Gathers facts about the application, the system and the running process from Qt, sysconf and the
 * Linux /proc and /sys files, asking again at each call. Two helpers do the text reading and
 * return nothing for a file that cannot be opened or a blank value, which their callers pass on as
 * an empty optional. The one piece of shared state is the bundle override, which mainBundle()
 * prefers while it is set.
 */
#include "updates/SystemFacts.h"

#include "updates/BuildSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSysInfo>

#include <unistd.h>

namespace corbelia::SystemFacts {

namespace {

std::optional<Bundle>& bundleStandIn()
{
    static std::optional<Bundle> standIn;
    return standIn;
}

std::optional<QString> firstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty()) return std::nullopt;
    return line;
}

// The value of the first "key : value" line of a /proc file.
std::optional<QString> procField(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Read whole: a /proc file tells no size, so it is at its end before
    // anything is read.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        // Only the first match counts: /proc/cpuinfo repeats "model name" for each processor.
        // Cutting at the first colon keeps later colons in the value.
        if (colon < 0 || line.left(colon).trimmed() != key) continue;
        const QString value = line.mid(colon + 1).trimmed();
        if (value.isEmpty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

} // namespace

Bundle mainBundle()
{
    if (bundleStandIn()) return *bundleStandIn();
    Bundle bundle;
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty()) bundle.shortVersion = version;
    bundle.build = BuildSettings::buildNumber();
    return bundle;
}

void setMainBundleForTesting(const std::optional<Bundle>& bundle)
{
    // Passing an empty optional brings the real values back.
    bundleStandIn() = bundle;
}

OSVersion osVersion()
{
    const QStringList parts = QSysInfo::productVersion().split(u'.');
    OSVersion version;
    // value() gives an empty string for a missing part and toInt() gives 0 for non-numbers:
    // "24.04" becomes 24, 4, 0.
    version.major = parts.value(0).toInt();
    version.minor = parts.value(1).toInt();
    version.patch = parts.value(2).toInt();
    return version;
}

QString languageCode()
{
    const QLocale::Language language = QLocale().language();
    if (language == QLocale::C || language == QLocale::AnyLanguage) return {};
    return QLocale::languageToCode(language);
}

std::optional<QString> preferredLanguage()
{
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty() || languages.first() == u"C") return std::nullopt;
    return languages.first();
}

std::optional<QString> machineModel()
{
    return firstLine(QStringLiteral("/sys/class/dmi/id/product_name"));
}

std::optional<QString> processorName()
{
    return procField(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name"));
}

qint64 memoryGiB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return 0;
    // Widened before multiplying, as long may have 32 bits, and rounded down: 4063232 pages of
    // 4096 bytes (15.5 GiB) give 15.
    return (static_cast<qint64>(pages) * size) >> 30;
}

std::optional<qint64> footprintMiB()
{
    // "VmRSS:  123456 kB"
    const std::optional<QString> resident = procField(QStringLiteral("/proc/self/status"), QStringLiteral("VmRSS"));
    if (!resident) return std::nullopt;
    bool ok = false;
    // Takes the number before the blank: "123456 kB" gives 123456, and then 120 MiB, rounded down.
    const qint64 kib = resident->section(u' ', 0, 0).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return kib / 1024;
}

std::optional<qint64> minutesUp()
{
    // The process's start in clock ticks after boot (field 22 of its stat
    // line, counted after the command name, which may hold blanks).
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray line = stat.readAll();
    // The name may itself contain a closing parenthesis, so the last one is taken.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    bool ok = false;
    // The list starts at field 3, after the parenthesis and blank, so field 22 is at index 19.
    const qint64 startTicks = fields.value(19).toLongLong(&ok);
    const long ticks = sysconf(_SC_CLK_TCK);
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!ok || ticks <= 0 || !uptime.open(QIODevice::ReadOnly)) return std::nullopt;
    const double since = uptime.readAll().split(' ').value(0).toDouble(&ok);
    if (!ok) return std::nullopt;
    const double seconds = since - static_cast<double>(startTicks) / static_cast<double>(ticks);
    // Start tick 30000 at 100 ticks a second is 300 s; with 900.5 s of uptime, 600.5 s remain,
    // which gives 10 minutes.
    return seconds < 0 ? 0 : static_cast<qint64>(seconds) / 60;
}

} // namespace corbelia::SystemFacts
