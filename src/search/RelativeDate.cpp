/*
 * Turns the gap between two moments into a short label, moving to coarser units as the gap grows
 * and ending at a calendar day in local time, with the default locale's month name.
 */
#include "search/RelativeDate.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace corbelia {

QString relativeDate(const Date& date, const Date& now)
{
    const double elapsed = now.seconds - date.seconds;
    if (elapsed < 45) return QStringLiteral("just now");
    // Halves round away from zero: 90 s is 1.5 and gives "2m ago". The smallest value here, 45 s,
    // is 0.75 and gives 1, so "0m" cannot appear.
    if (elapsed < 3600) return QString::number(std::lround(elapsed / 60)) + QStringLiteral("m ago");
    if (elapsed < 86400) return QString::number(std::lround(elapsed / 3600)) + QStringLiteral("h ago");
    if (elapsed < 604800) return QString::number(std::lround(elapsed / 86400)) + QStringLiteral("d ago");
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.seconds * 1000));
    return QLocale().toString(when.toLocalTime().date(), QStringLiteral("MMM d"));
}

} // namespace corbelia
