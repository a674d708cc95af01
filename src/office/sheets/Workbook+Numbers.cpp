/*
 * Shows a number the way a spreadsheet cell would. A NumberFormat reads its code once into
 * sections, each holding a kind, a pattern and the literal texts taken out of it; format then
 * picks a section by the sign of the value, and show prints through it. Dates and durations are
 * handed to Workbook's date functions, and values too large for them fall back to general. Literal
 * text travels as one-character markers and is put back as the last step. All decimal rounding
 * goes through printed, so ties behave alike in every kind.
 */
#include "office/sheets/Workbook.h"
#include "office/sheets/NumberFormat.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace corbelia {

namespace {

// The C conversions %.Nf and %.Ne, with no locale whatever the process's,
// except that an exact tie rounds away from zero as spreadsheets do (the C
// conversions round it to even: 2.5 with no decimals would show as 2).
QString printed(double value, int decimals, std::chars_format form) {
    // The longest fixed result fits: a sign, 309 digits, a point and 60 + 30 decimals make 401
    // characters.
    char buffer[512];
    decimals = std::clamp(decimals, 0, 60);
    auto print = [&](double v, int precision) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, form, precision);
        return result.ec == std::errc() ? QString::fromLatin1(buffer, result.ptr - buffer) : QString::number(v);
    };
    // Only a value whose scaled fraction is close to one half can be a tie
    // (an exact tie scales exactly); the rest skip the exact expansion.
    if (form == std::chars_format::fixed) {
        // 2.675 at two decimals scales to about 267.5 and goes on to the exact check, where its
        // expansion 2.67499... shows that it is no tie. 2.3 is settled here.
        const double scaled = std::fabs(value) * std::pow(10.0, decimals);
        if (!std::isfinite(scaled) || std::fabs(scaled - std::floor(scaled) - 0.5) > 1e-6)
            return print(value, decimals);
    }
    // The exact expansion, far enough to tell a tie from a near one.
    const QString exact = print(value, decimals + 30);
    const qsizetype point = exact.indexOf(u'.');
    const qsizetype end = form == std::chars_format::scientific ? exact.indexOf(u'e') : exact.size();
    if (point >= 0 && end > point + decimals + 1 && exact[point + decimals + 1] == u'5') {
        bool tie = true;
        for (qsizetype i = point + decimals + 2; i < end && tie; ++i)
            tie = exact[i] == u'0';
        // One representable step away from zero is enough to tip the conversion: 2.5 becomes
        // slightly more than 2.5 and prints as 3, and -2.5 prints as -3.
        if (tie)
            value = std::nextafter(value, value < 0 ? -HUGE_VAL : HUGE_VAL);
    }
    return print(value, decimals);
}
QString fixed(double value, int decimals) {
    return printed(value, decimals, std::chars_format::fixed);
}

// Replaces every match, building the replacement from the match itself, so
// that group numbers followed by digits are never misread.
QString replaced(const QString& text, const QRegularExpression& re,
                 const std::function<QString(const QRegularExpressionMatch&)>& with) {
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += with(match);
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// The power of ten of the leading digit: 0.05 gives -2. The value must not be zero, whose
// logarithm is infinite; both callers deal with zero first.
int decimalExponent(double value) {
    return int(std::floor(std::log10(std::fabs(value))));
}

// Markers are taken from Unicode's private use range, E000 to F8FF, where no character has a
// standard meaning or a case mapping. Marker number k stands for literals[k].
constexpr char16_t firstMarker = 0xE000;
constexpr qsizetype mostLiterals = 0xF8FF - 0xE000 + 1;

// Only characters that point at a stored literal count, so a private-use character beyond them is
// treated as ordinary text.
bool isMarker(QChar c, qsizetype literals) {
    return c.unicode() >= firstMarker && c.unicode() - firstMarker < literals;
}

// "1234567" as "1,234,567"; the fraction and sign are kept.
QString grouped(const QString& text) {
    const qsizetype point = text.indexOf(u'.');
    QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point);
    QString sign;
    // The sign comes off before counting, or -123 would turn into -,123.
    if (whole.startsWith(u'-')) {
        sign = QStringLiteral("-");
        whole.remove(0, 1);
    }
    QString out;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += u',';
        out += whole[i];
    }
    return sign + out + fraction;
}

qsizetype leadingCount(QStringView text, QStringView of) {
    qsizetype n = 0;
    while (n < text.size() && of.contains(text[n]))
        ++n;
    return n;
}

} // namespace

// Built on the first call and shared afterwards. Ids outside the table have no entry, so a caller
// has to handle a failed lookup.
const QHash<int, QString>& Workbook::builtinFormats() {
    static const QHash<int, QString> formats{
        {0, "General"},     {1, "0"},
        {2, "0.00"},        {3, "#,##0"},
        {4, "#,##0.00"},    {9, "0%"},
        {10, "0.00%"},      {11, "0.00E+00"},
        {14, "m/d/yy"},     {15, "d-mmm-yy"},
        {16, "d-mmm"},      {17, "mmm-yy"},
        {18, "h:mm AM/PM"}, {19, "h:mm:ss AM/PM"},
        {20, "h:mm"},       {21, "h:mm:ss"},
        {22, "m/d/yy h:mm"}, {37, "#,##0 ;(#,##0)"},
        {38, "#,##0 ;[Red](#,##0)"}, {39, "#,##0.00;(#,##0.00)"},
        {40, "#,##0.00;[Red](#,##0.00)"}, {45, "mm:ss"},
        {46, "[h]:mm:ss"},  {47, "mmss.0"},
        {48, "##0.0E+0"},   {49, "@"},
    };
    return formats;
}

QString Workbook::scientific(double value, int decimals) {
    // The conversion writes at least two exponent digits; this drops the leading zeros but keeps
    // one digit, so e+07 becomes e+7 and e+00 becomes e+0.
    static const QRegularExpression exponent(QStringLiteral("e([+-])0*(\\d)"));
    return replaced(printed(value, decimals, std::chars_format::scientific), exponent,
                    [](const QRegularExpressionMatch& m) { return u'e' + m.captured(1) + m.captured(2); });
}

// Digits counts all significant digits, not decimals: 123.456 with 4 has exponent 2, which leaves
// 4 - 1 - 2 = 1 decimal and gives 123.5.
QString Workbook::significant(double value, int digits) {
    const int e = value == 0 ? 0 : decimalExponent(value);
    if (value != 0 && (e < -6 || e >= digits))
        return scientific(value, digits - 1);
    return fixed(value, std::max(digits - 1 - e, 0));
}

QString Workbook::trimZeros(const QString& text) {
    if (!text.contains(u'.'))
        return text;
    // The first branch removes a fraction made only of zeros together with its point, 2.000 to 2;
    // the second keeps the fraction up to its last nonzero digit, 1.500 to 1.5.
    static const QRegularExpression zeros(QStringLiteral("(?:\\.0*|(\\.\\d*[1-9])0+)$"));
    return replaced(text, zeros, [](const QRegularExpressionMatch& m) { return m.captured(1); });
}

QString Workbook::tidyExponent(const QString& text) {
    // Looks for a capital E only, so the text must be upper-cased beforehand. 1.50000E+7 then
    // becomes 1.5E+07.
    if (!text.contains(u'E'))
        return text;
    static const QRegularExpression zeros(QStringLiteral("(?:\\.0*|(\\.\\d*[1-9])0+)[Ee]"));
    static const QRegularExpression oneDigit(QStringLiteral("(E[+-])(\\d)$"));
    const QString tidy = replaced(text, zeros, [](const QRegularExpressionMatch& m) { return m.captured(1) + u'E'; });
    return replaced(tidy, oneDigit, [](const QRegularExpressionMatch& m) { return m.captured(1) + u'0' + m.captured(2); });
}

QString Workbook::general(double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    // Whole numbers below this limit are exact in a double and fit qint64, so they show in full.
    // Zero leaves here too, which decimalExponent below relies on.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    const int e = decimalExponent(value);
    const bool negative = value < 0;
    QString text;
    if (e >= -4 && e <= -1) {
        // Asking for e + 10 digits always comes to nine decimals, as the exponent cancels out:
        // 0.05 has e = -2, so 8 digits, and 8 - 1 + 2 = 9. The zeros go at the end.
        text = significant(value, e + 10);
    } else if (e == 10) {
        text = fixed(value, 10).left(12); // cut, never carried into the kept digits
    } else if (e > 10 || e < -9) {
        text = trimZeros(fixed(value, 11));
        // The fixed form stays only if it is short and has not vanished. 1e-12 rounds to 0 at
        // eleven decimals, so it goes on to 1E-12; 123456789012.5 is too long and becomes
        // 1.23457E+11.
        if (!(text.size() < (negative ? 13 : 12) && text != u"0" && text != u"-0"))
            text = significant(value, 6);
    } else {
        text = trimZeros(fixed(value, 12));
        // Eleven characters, plus one for a minus sign. 1234.56789012 is too long, so ten
        // significant digits give 1234.56789; 0.0000123456 is still too long after that and ends
        // as 1.23456E-05.
        const qsizetype longest = negative ? 12 : 11;
        if (text.size() > longest) {
            text = significant(value, 10);
            if (text.size() > longest)
                text = scientific(value, 5);
        }
    }
    return trimZeros(tidyExponent(text.toUpper()));
}

// Literals are written straight to the output and not scanned again, so whatever they contain
// stays as it is.
QString Workbook::insertLiterals(const QString& text, const QStringList& literals) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (isMarker(c, literals.size()))
            out += literals[c.unicode() - firstMarker];
        else
            out += c;
    }
    return out;
}

// Reads the code anew on each call; for many values with one code, keep a NumberFormat and call
// format on it.
QString Workbook::formatNumber(double value, const QString& code, bool date1904) {
    return NumberFormat(code).format(value, date1904);
}

NumberFormat::NumberFormat(const QString& code) {
    const QStringList sections = code.split(u';');
    m_first = read(sections.value(0));
    // An empty second section does not count, and negative values then use the first one.
    m_negativeSection = sections.size() > 1 && !sections[1].isEmpty();
    if (m_negativeSection)
        m_negative = read(sections[1]);
    m_sections = code.contains(u';');
}

NumberFormat::Section NumberFormat::read(QString section) {
    // Keeps the symbol and drops the part after the hyphen: [$€-407] becomes a quoted €, which the
    // loop below then stores as a literal.
    static const QRegularExpression currency(QStringLiteral("\\[\\$([^\\]\\-]*)(?:-[^\\]]*)?\\]"));
    static const QRegularExpression spacing(QStringLiteral("[_*]."));
    static const QRegularExpression elapsedTag(QStringLiteral("\\[(h+|m+|s+)\\]"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("\\[[^\\]]*\\]"));

    // The patterns below only run where their first character occurs: most
    // codes are plain.
    if (section.contains(u"[$"))
        section = replaced(section, currency, [](const QRegularExpressionMatch& m) { return u'"' + m.captured(1) + u'"'; });

    // Literal text goes out of the way as one marker each, and back in at
    // the end, so that letters inside it are never read as codes.
    Section out;
    QString& pattern = out.pattern;
    QStringList& literals = out.literals;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'\\' || c == u'"') {
            QString literal;
            if (c == u'\\') {
                if (i + 1 >= section.size())
                    break;
                literal = section[++i];
            } else {
                const qsizetype close = section.indexOf(u'"', i + 1);
                // An unclosed quote ends the section here, and so does a backslash with nothing
                // after it.
                if (close < 0)
                    break;
                literal = section.mid(i + 1, close - i - 1);
                i = close;
            }
            if (literals.size() < mostLiterals) {
                pattern += QChar(char16_t(firstMarker + literals.size()));
                literals << literal;
            }
            continue;
        }
        pattern += c;
    }
    // An underscore or asterisk also consumes the character after it. Escaped ones are already
    // markers by now and survive.
    if (pattern.contains(u'_') || pattern.contains(u'*'))
        pattern.remove(spacing);

    const bool tags = pattern.contains(u'[');
    // Elapsed codes return with their brackets in place, because elapsed needs them to tell a
    // total from a wrapped unit.
    if (tags && elapsedTag.match(pattern).hasMatch()) {
        out.kind = Kind::Elapsed;
        return out;
    }
    // Colours and conditions must go before the letters are examined, or the d in [Red]# would
    // make the section a date.
    if (tags)
        pattern.remove(tag);

    // The kind is judged on the code without its markers, while the pattern keeps them so that the
    // literals hold their positions.
    QString core;
    for (QChar c : pattern)
        if (!isMarker(c, literals.size()))
            core += c;
    const QString lowered = core.toLower();

    if (core.isEmpty())
        return out;
    if (QStringView(lowered).trimmed() == u"general" || lowered.trimmed() == u"general") {
        out.kind = Kind::GeneralWithin;
        return out;
    }
    if (core == u"@")
        return out;

    const bool dateLetters = lowered.contains(u'd') || lowered.contains(u'm') || lowered.contains(u'y') ||
                             lowered.contains(u'h') || lowered.contains(u's');
    // A 0 normally means a digit placeholder, so date letters beside one make a date only with a
    // colon or a y: h:mm:ss.0 is a date, 0 d is a number.
    if (dateLetters && (!lowered.contains(u'0') || lowered.contains(u':') || lowered.contains(u'y'))) {
        out.kind = Kind::Date;
        return out;
    }

    out.percent = pattern.contains(u'%');
    const qsizetype point = pattern.indexOf(u'.');
    const QStringView afterPoint = point < 0 ? QStringView() : QStringView(pattern).mid(point + 1);

    if (pattern.toUpper().contains(u"E+")) {
        out.kind = Kind::Scientific;
        out.decimals = int(leadingCount(afterPoint, u"0"));
        return out;
    }

    out.kind = Kind::Fixed;
    out.decimals = int(leadingCount(afterPoint, u"0#"));
    out.grouped = pattern.contains(u',');
    out.parenthesised = pattern.contains(u'(');

    static const QString placeholders = QStringLiteral("0#?.,");
    // Everything from the first placeholder to the last one or the last percent sign is replaced
    // by the number. In "(0.0%) x" that is 0.0%, leaving "(" before it and ") x" after.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (placeholders.contains(pattern[i])) {
            if (first < 0)
                first = i;
            last = i;
        } else if (pattern[i] == u'%') {
            last = i;
        }
    }
    if (first >= 0) {
        out.prefix = pattern.left(first);
        out.suffix = pattern.mid(last + 1);
    } else {
        // No digit placeholder: the text before the percent sign (or all of
        // it) leads, the text after it follows, and nothing is shown twice.
        const qsizetype sign = pattern.indexOf(u'%');
        out.prefix = sign < 0 ? pattern : pattern.left(sign);
        out.suffix = sign < 0 ? QString() : pattern.mid(pattern.lastIndexOf(u'%') + 1);
    }
    // show adds the percent sign and the parentheses itself, so copies left here would appear
    // twice.
    out.prefix.remove(u'%');
    out.prefix.remove(u'(');
    out.suffix.remove(u')');
    return out;
}

QString NumberFormat::format(double value, bool date1904) const {
    // Zero is not below zero, so it uses the first section.
    return show(value < 0 && m_negativeSection ? m_negative : m_first, value, date1904);
}

QString NumberFormat::show(const Section& section, double value, bool date1904) const {
    switch (section.kind) {
    case Kind::General:
        return Workbook::general(value);
    case Kind::GeneralWithin: {
        QString withValue = section.pattern;
        // The number goes in before the literals come back, so a literal that happens to say
        // General is not replaced.
        withValue.replace(QStringLiteral("general"), Workbook::general(value), Qt::CaseInsensitive);
        return Workbook::insertLiterals(withValue, section.literals);
    }
    case Kind::Elapsed:
        // Keeps the total in seconds, 86,400 times the days, well inside qint64.
        if (std::fabs(value) >= 1e12)
            return Workbook::general(value);
        return Workbook::insertLiterals(Workbook::elapsed(value, section.pattern), section.literals);
    case Kind::Date:
        if (std::fabs(value) >= 1e15)
            return Workbook::general(value);
        return Workbook::insertLiterals(Workbook::formatDate(Workbook::serialDate(value, date1904), section.pattern),
                                        section.literals);
    case Kind::Scientific: {
        static const QRegularExpression oneDigit(QStringLiteral("E([+-])(\\d)$"));
        const QString text = Workbook::scientific(section.percent ? value * 100 : value, section.decimals).toUpper();
        return replaced(text, oneDigit, [](const QRegularExpressionMatch& m) { return u'E' + m.captured(1) + u'0' + m.captured(2); });
    }
    case Kind::Fixed:
        break;
    }
    // Scaling has to precede rounding: 0.125 under 0% becomes 12.5 and then 13%.
    if (section.percent)
        value *= 100;
    const bool negative = value < 0;
    // With a semicolon in the code the minus sign is dropped and the section's own text marks the
    // value: -1234 under #,##0 ;(#,##0) prints as (1,234). Without one the sign stays.
    QString text = fixed(negative && m_sections ? -value : value, section.decimals);
    if (section.grouped)
        text = grouped(text);
    const bool parentheses = negative && m_sections && section.parenthesised;
    QString result;
    result.reserve(section.prefix.size() + text.size() + section.suffix.size() + 3);
    if (parentheses)
        result += u'(';
    result += section.prefix + text;
    if (section.percent)
        result += u'%';
    result += section.suffix;
    if (parentheses)
        result += u')';
    return Workbook::insertLiterals(result, section.literals);
}

} // namespace corbelia
