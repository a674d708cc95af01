#include "palette/Palette.h"
#include "search/RelativeDate.h"

#include <QDateTime>
#include <QLocale>

namespace corbelia {

namespace {

constexpr int recentLimit = 40;

QDateTime local(const Date& date)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(date.seconds * 1000))).toLocalTime();
}

} // namespace

QString Palette::dayGroup(const Date& date, const Date& now)
{
    const QDateTime today = local(now).date().startOfDay();
    const double start = double(today.toMSecsSinceEpoch()) / 1000;
    // Fixed spans from the start of today, not calendar days: around a
    // change of summer time "Yesterday" is still the 24 hours before midnight.
    if (date.seconds >= start) return QStringLiteral("Today");
    if (date.seconds >= start - 86400) return QStringLiteral("Yesterday");
    if (date.seconds >= start - 604800) return QStringLiteral("Previous 7 days");
    if (date.seconds >= start - 2592000) return QStringLiteral("Previous 30 days");
    return QStringLiteral("Older");
}

QString Palette::dayLabel(const Date& date, const Date& now)
{
    const QDateTime when = local(date);
    const bool thisYear = when.date().year() == local(now).date().year();
    // The person's own language and order of names, as the rest of the
    // desktop writes dates.
    return QLocale().toString(when, thisYear ? QStringLiteral("ddd d MMM") : QStringLiteral("ddd d MMM yyyy"));
}

QString Palette::relativeDate(const Date& date, const Date& now)
{
    return corbelia::relativeDate(date, now);
}

std::pair<QList<Palette::Group>, QList<Palette::Row>> Palette::recentRows(const Date& now)
{
    QList<Group> groups;
    QList<Row> rows;
    if (!m_sources.recents) return {groups, rows};
    for (const Node& node : m_sources.recents(m_kind, m_within, recentLimit)) {
        const QString name = dayGroup(node.updatedAt, now);
        Row row;
        row.id = QStringLiteral("recent:") + node.id;
        row.node = node;
        if (name != u"Today" && name != u"Yesterday") row.date = dayLabel(node.updatedAt, now);
        row.index = static_cast<int>(rows.size());
        rows.append(row);
        if (groups.isEmpty() || groups.last().label != name) groups.append(Group{name, name, {}});
        groups.last().rows.append(row);
    }
    return {groups, rows};
}

} // namespace corbelia
