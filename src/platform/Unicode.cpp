/*
 * Text folding and character properties, answered by ICU so that they follow its Unicode data.
 * ulower() composes the text first, so that equivalent spellings of a letter fold alike, and then
 * lower-cases it in a buffer that grows on demand.
 */
#include "platform/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <vector>

namespace corbelia {

QString ulower(const QString& text)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    if (composed.isEmpty()) return composed;
    const auto* source = reinterpret_cast<const UChar*>(composed.utf16());
    const int32_t length = static_cast<int32_t>(composed.size());
    // Full lower-casing can grow a string (İ becomes i and a combining dot).
    std::vector<UChar> out(static_cast<size_t>(length) + 8);
    UErrorCode status = U_ZERO_ERROR;
    int32_t produced = u_strToLower(out.data(), static_cast<int32_t>(out.size()), source, length, "", &status);
    // ICU reports the length it needs, so the second pass fits exactly. Nine İ need 18 units but
    // the first buffer holds 17. The status is reset because ICU does nothing when handed a failed
    // one.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<size_t>(produced));
        status = U_ZERO_ERROR;
        produced = u_strToLower(out.data(), static_cast<int32_t>(out.size()), source, length, "", &status);
    }
    if (U_FAILURE(status)) return composed.toLower();
    return QString(reinterpret_cast<const QChar*>(out.data()), produced);
}

bool isAlphabetic(char32_t scalar)
{
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC);
}

bool isNumeric(char32_t scalar)
{
    // Wider than the decimal digits: fractions such as ½ count too.
    return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isWhiteSpace(char32_t scalar)
{
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE);
}

bool isEmoji(char32_t scalar)
{
    // Plain digits and # carry this property too; hasEmojiPresentation() is false for them.
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_EMOJI);
}

bool hasEmojiPresentation(char32_t scalar)
{
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_EMOJI_PRESENTATION);
}

} // namespace corbelia
