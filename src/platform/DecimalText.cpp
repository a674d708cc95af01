/*
 * Writes a double with the fewest digits that read back exactly, then marks whole numbers as
 * fractional.
 */
#include "platform/DecimalText.h"

#include <charconv>
#include <cmath>

namespace corbelia {

QString decimalText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // 12 is written as "12" and gains ".0"; "1e-05" stays, as do "inf" and "nan".
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace corbelia
