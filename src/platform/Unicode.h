#pragma once

#include <QString>

namespace corbelia {

// NFC, then the full Unicode lower-case mapping with no locale: the library's
// one way of folding text for comparison (the SQL function ulower uses it).
QString ulower(const QString& text);

// The Unicode Alphabetic property of one scalar.
bool isAlphabetic(char32_t scalar);

// Whether the scalar has a Unicode Numeric_Type other than None.
bool isNumeric(char32_t scalar);
// Whether the scalar is a white space character (Unicode White_Space).
bool isWhiteSpace(char32_t scalar);

// The Unicode Emoji and Emoji_Presentation properties of one scalar.
bool isEmoji(char32_t scalar);
bool hasEmojiPresentation(char32_t scalar);

} // namespace corbelia
