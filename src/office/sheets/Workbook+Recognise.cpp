/*
 * Recognises numbers and dates typed as text, giving nothing when the text is neither. numberValue
 * first tries the strict plain form and then strips separators, dollar signs, percent signs and
 * parentheses before trying it again. textDate chooses among a few anchored patterns, and
 * dateParts checks the ranges of what they captured. The helpers match ASCII digits and lower-case
 * month names, so the text is trimmed or lower-cased before it reaches them.
 */
#include "office/sheets/Workbook.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace corbelia {

namespace {

// The plain decimal or exponent form: an optional sign, digits with an
// optional point, an optional exponent. No "inf", "nan" or hexadecimal.
std::optional<double> plainDouble(QStringView text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype digitsStart = i;
    qsizetype digits = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9')
        ++i, ++digits;
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i, ++digits;
    }
    // Digits on either side of the point will do, so .5 and 5. pass, but a lone point or sign does
    // not.
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        qsizetype exponentDigits = 0;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    // from_chars accepts no leading plus, so the text goes in without its sign and the minus is
    // applied at the end.
    const QByteArray latin = text.mid(digitsStart).toLatin1();
    double value = 0;
    const auto result = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    // On this error from_chars leaves value untouched, so the result is chosen here: 1e-999 gives
    // 0 and 1e999 gives HUGE_VAL.
    if (result.ec == std::errc::result_out_of_range)
        value = latin.contains('e') || latin.contains('E') ? (latin.contains("e-") || latin.contains("E-") ? 0.0 : HUGE_VAL)
                                                            : HUGE_VAL;
    else if (result.ec != std::errc())
        return std::nullopt;
    return text[0] == u'-' ? -value : value;
}

// Removes tabs and Unicode spaces, the no-break space included, but leaves line breaks in place.
QStringView trimmedHorizontal(QStringView text) {
    auto horizontal = [](QChar c) { return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0, end = text.size();
    while (start < end && horizontal(text[start]))
        ++start;
    while (end > start && horizontal(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

std::optional<qint64> monthOfWord(QStringView word) {
    static const char* const keys[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i)
        if (word.startsWith(QLatin1String(keys[i])))
            return i + 1;
    return std::nullopt;
}

qint64 number(const QString& digits) {
    return digits.toLongLong();
}

} // namespace

std::optional<double> Workbook::numberValue(const QString& text) {
    if (const auto plain = plainDouble(trimmedHorizontal(text)); plain && std::isfinite(*plain))
        return plain;
    bool anyNumeric = false;
    // A cheap way out for ordinary words before the patterns run.
    for (QChar c : text)
        anyNumeric = anyNumeric || c.isNumber();
    if (!anyNumeric)
        return std::nullopt;

    // Joins digits across a comma without checking for groups of three. Each match uses up both
    // digits, so 1,234,567 becomes 1234567, but 1,2,3 keeps its second comma and is refused.
    static const QRegularExpression separator(QStringLiteral("(\\d),(\\d)"));
    static const QRegularExpression parenthesised(QStringLiteral("\\((.*)\\)"));
    QString work;
    qsizetype last = 0;
    for (auto it = separator.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        work += QStringView(text).mid(last, m.capturedStart() - last);
        work += m.captured(1) + m.captured(2);
        last = m.capturedEnd();
    }
    work += QStringView(text).mid(last);
    work.remove(u'$');
    double divisor = 1;
    // Each percent sign divides by a further hundred: 12.5% gives 0.125.
    while (work.contains(u'%')) {
        work.remove(work.indexOf(u'%'), 1);
        divisor *= 100;
    }
    if (const auto value = plainDouble(work))
        return *value / divisor;
    // Parentheses mean a negative amount. By now ($1,234) has become (1234), so the result is
    // -1234.
    if (const auto m = parenthesised.match(work); m.hasMatch()) {
        const QString inside = work.left(m.capturedStart()) + m.captured(1) + work.mid(m.capturedEnd());
        if (const auto value = plainDouble(inside))
            return -*value / divisor;
    }
    return std::nullopt;
}

std::optional<DateParts> Workbook::dateParts(qint64 year, qint64 month, qint64 day) {
    // Returning nothing here also rejects text that had the shape of a date, such as 13/4/2024
    // with its month 13.
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || year > 8099)
        return std::nullopt;
    DateParts parts;
    parts.year = year;
    parts.month = month;
    parts.day = day;
    return parts;
}

std::optional<DateParts> Workbook::textDate(const QString& text) {
    // Unlike the others this pattern has no end anchor, so a tail may follow and is checked
    // separately. The time is matched but not passed on.
    static const QRegularExpression iso(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2}))?)?"));
    static const QRegularExpression monthFirstNumbers(QStringLiteral("^([0-9]{1,2})[/-]([0-9]{1,2})[/-]([0-9]{2,4})$"));
    static const QRegularExpression yearFirstNumbers(QStringLiteral("^([0-9]{4})/([0-9]{1,2})/([0-9]{1,2})$"));
    static const QRegularExpression monthFirstWords(QStringLiteral("^([a-z]{3,9})\\.? ([0-9]{1,2}),? ([0-9]{4})$"));
    static const QRegularExpression dayFirstWords(QStringLiteral("^([0-9]{1,2}) ([a-z]{3,9})\\.? ([0-9]{4})$"));

    const QString trimmed = trimmedHorizontal(text).toString();
    const QString lower = trimmed.toLower();
    if (lower.isEmpty() || lower[0].unicode() > 0x7F || !lower[0].isLetterOrNumber())
        return std::nullopt;
    bool digit = false;
    for (QChar c : trimmed)
        digit = digit || (c >= u'0' && c <= u'9');
    if (!digit)
        return std::nullopt;

    // Only the pattern with the month name first can start with a letter, so the remaining ones
    // need not be tried.
    if (lower[0].isLetter()) {
        const auto m = monthFirstWords.match(lower);
        if (!m.hasMatch())
            return std::nullopt;
        const auto month = monthOfWord(m.capturedView(1));
        if (!month)
            return std::nullopt;
        return dateParts(number(m.captured(3)), *month, number(m.captured(2)));
    }
    if (const auto m = iso.match(trimmed); m.hasMatch()) {
        static const QString allowed = QStringLiteral("Z+-:.0123456789");
        // The rest may hold only fractions and zone offsets: .5Z passes, while a trailing word
        // sends the text on to the later patterns.
        bool tailAllowed = true;
        for (QChar c : QStringView(trimmed).mid(m.capturedEnd()))
            tailAllowed = tailAllowed && allowed.contains(c);
        if (tailAllowed)
            return dateParts(number(m.captured(1)), number(m.captured(2)), number(m.captured(3)));
    }
    if (const auto m = monthFirstNumbers.match(trimmed); m.hasMatch()) {
        qint64 year = number(m.captured(3));
        // Two-digit years split at 50: 49 becomes 2049 and 50 becomes 1950.
        if (m.capturedLength(3) == 2)
            year += year < 50 ? 2000 : 1900;
        // The month comes first, so 3/4/2024 is 4 March, and a failed range check is final: the
        // order is not swapped for a second try.
        return dateParts(year, number(m.captured(1)), number(m.captured(2)));
    }
    if (const auto m = yearFirstNumbers.match(trimmed); m.hasMatch())
        return dateParts(number(m.captured(1)), number(m.captured(2)), number(m.captured(3)));
    if (const auto m = dayFirstWords.match(lower); m.hasMatch()) {
        const auto month = monthOfWord(m.capturedView(2));
        if (!month)
            return std::nullopt;
        return dateParts(number(m.captured(3)), *month, number(m.captured(1)));
    }
    return std::nullopt;
}

} // namespace corbelia
