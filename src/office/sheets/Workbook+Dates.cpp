/*
 * Turns a spreadsheet serial number into calendar text. serialDate splits the serial into a date
 * and a time of day, and formatDate then walks a format code and writes those parts. Durations
 * take a separate path: elapsed works from a total in seconds and never builds a date. Both
 * walkers copy ordinary characters unchanged, which lets the markers that NumberFormat puts in
 * place of literal text pass through.
 */
#include "office/sheets/Workbook.h"

#include <QDate>

#include <cmath>

namespace corbelia {

namespace {

const char* const monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const weekdayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The sign stays outside the width, so -5 at width 3 gives -005, and a number longer than the
// width is not cut.
QString padded(qint64 value, int width) {
    QString digits = QString::number(value < 0 ? -value : value);
    if (digits.size() < width)
        digits.prepend(QString(width - digits.size(), u'0'));
    return value < 0 ? u'-' + digits : digits;
}

bool isDateLetter(QChar c) {
    return c == u'y' || c == u'm' || c == u'd' || c == u'h' || c == u's';
}

// Half away from zero, as the spreadsheet's own rounding of seconds.
qint64 roundedSeconds(double value) {
    return qint64(std::round(value * 86'400.0));
}

} // namespace

DateParts Workbook::serialDate(double value, bool date1904) {
    // Flooring keeps the time of day positive for negative serials too: -0.25 becomes day -1 with
    // 0.75 left over, which is 18:00.
    const double whole = std::floor(value);
    // Serial 0 of the 1904 system becomes 1462 here and 1461 after the step below, and 1461 days
    // past 31 December 1899 is 1 January 1904.
    qint64 days = qint64(whole) + (date1904 ? 1462 : 0);
    const qint64 seconds = qint64(std::round((value - whole) * 86'400.0));
    // The 1900 system counts a 29 February 1900 that never was.
    if (days > 59)
        --days;
    // Serial 59 lands on 28 February 1900, 60 is lowered to 59 and lands on the same day, and 61
    // lands on 1 March.
    const QDate date = QDate::fromJulianDay(QDate(1899, 12, 31).toJulianDay() + days);
    return DateParts{date.year(), date.month(), date.day(), seconds / 3600, (seconds / 60) % 60, seconds % 60};
}

QString Workbook::formatDate(const DateParts& parts, const QString& code) {
    const QString upper = code.toUpper();
    const bool twelveHour = upper.contains(u"AM/PM") || upper.contains(u"A/P");
    // Parts that came from dateParts carry no time, so a missing time reads as midnight.
    const qint64 year = parts.year.value_or(0), month = parts.month.value_or(1), day = parts.day.value_or(1);
    const qint64 hour = parts.hour.value_or(0), minute = parts.minute.value_or(0), second = parts.second.value_or(0);
    int weekday = 0; // Sunday
    // Qt numbers Monday 1 to Sunday 7, so the remainder moves Sunday to index 0. An invalid date,
    // or a year altered by narrowing to int, leaves index 0.
    if (const QDate date{int(year), int(month), int(day)}; date.isValid() && year == date.year())
        weekday = date.dayOfWeek() % 7;
    const QString monthName = month >= 1 && month <= 12 ? QString::fromLatin1(monthNames[month - 1]) : QString();
    const QString weekdayName = QString::fromLatin1(weekdayNames[weekday]);
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const qint64 shownHour = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;

    const QString lower = code.toLower();
    QString out;
    bool afterHour = false;
    const qsizetype n = lower.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = lower[i];
        if (isDateLetter(c)) {
            qsizetype run = 1;
            while (i + run < n && lower[i + run] == c)
                ++run;
            const QStringView rest = QStringView(lower).mid(i + run);
            switch (c.unicode()) {
            case 'y':
                out += run <= 2 ? padded(((year % 100) + 100) % 100, 2) : QString::number(year);
                break;
            case 'd':
                out += run == 1 ? QString::number(day)
                     : run == 2 ? padded(day, 2)
                     : run == 3 ? weekdayName.left(3)
                                : weekdayName;
                break;
            case 'h':
                out += run == 1 ? QString::number(shownHour) : padded(shownHour, 2);
                break;
            case 's':
                out += run == 1 ? QString::number(second) : padded(second, 2);
                break;
            case 'm':
                // A run of m means minutes just after an hour or just before seconds, and the
                // month otherwise. In h:mm the colon leaves afterHour set, so mm is minutes; in
                // mm:ss the text that follows decides.
                if (afterHour || rest.startsWith(u":s") || rest.startsWith(u's'))
                    out += run == 1 ? QString::number(minute) : padded(minute, 2);
                else
                    out += run == 1 ? QString::number(month)
                         : run == 2 ? padded(month, 2)
                         : run == 3 ? monthName.left(3)
                         : run == 5 ? monthName.left(1)
                                    : monthName;
                break;
            }
            afterHour = c == u'h';
            i += run;
            continue;
        }
        if (c == u'a') {
            const QStringView rest = QStringView(upper).mid(i);
            if (rest.startsWith(u"AM/PM")) {
                out += hour >= 12 ? u"PM" : u"AM";
                i += 5;
            } else if (rest.startsWith(u"A/P")) {
                out += hour >= 12 ? u'P' : u'A';
                i += 3;
            } else {
                out += code[i];
                ++i;
            }
            afterHour = false;
            continue;
        }
        // Only a colon may stand between the hour and its minutes; a space or slash breaks the
        // link.
        if (c != u':')
            afterHour = false;
        out += code[i];
        ++i;
    }
    return out;
}

QString Workbook::elapsed(double days, const QString& code) {
    // Rounding the whole span once, before it is split, lets a carry reach the larger units: 59.6
    // seconds shows as 1:00 under m:ss.
    const qint64 total = roundedSeconds(std::fabs(days));
    const QString sign = days < 0 ? QStringLiteral("-") : QString();
    QString out;
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = code[i];
        if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            if (close >= 0) {
                const QString inside = code.mid(i + 1, close - i - 1).toLower();
                // A run of one letter asks for the full total without wrapping, so 1.5 days under
                // [h]:mm gives 36:00. Other bracketed text is dropped.
                const bool repeated = !inside.isEmpty() && inside.count(inside[0]) == inside.size();
                if (repeated && (inside[0] == u'h' || inside[0] == u'm' || inside[0] == u's')) {
                    const qint64 amount = inside[0] == u'h' ? total / 3600 : inside[0] == u'm' ? total / 60 : total;
                    out += padded(amount, int(inside.size()));
                }
                i = close + 1;
                continue;
            }
        }
        const QChar lower = c.toLower();
        if (lower == u'h' || lower == u'm' || lower == u's') {
            qsizetype run = 1;
            while (i + run < n && code[i + run].toLower() == lower)
                ++run;
            const qint64 amount = lower == u'h' ? (total / 3600) % 24 : lower == u'm' ? (total / 60) % 60 : total % 60;
            out += run == 1 ? QString::number(amount) : padded(amount, 2);
            i += run;
            continue;
        }
        out += c;
        ++i;
    }
    return sign + out;
}

} // namespace corbelia
