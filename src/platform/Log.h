#pragma once

#include <QString>
#include <QVariant>
#include <initializer_list>

namespace corbelia {

// The one logging helper. A line with no arguments is written as it stands
// (a percent sign stays a percent sign). With arguments, `format` is a
// printf-style format with "%@" for any value, formatted without a locale.
// Under the test driver (CORBELIA_DRIVER present, read once) lines go to
// standard error with a date, process name and id; otherwise to the system
// log (syslog, user facility). Callable from any thread.
void log(const QString& line);
void logFormat(const QString& format, std::initializer_list<QVariant> args);

template <typename... Args>
void log(const QString& format, const Args&... args)
{
    logFormat(format, {QVariant::fromValue(args)...});
}

// The formatting step alone, for tests and callers that build a line.
QString formatLine(const QString& format, std::initializer_list<QVariant> args);

// Whether lines go to standard error (the driver's sink).
bool logsToConsole();

} // namespace corbelia
