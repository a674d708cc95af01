#pragma once

#include <QString>

namespace corbelia {

// Text is counted and cut by user-perceived characters (grapheme clusters),
// never inside one: every cut of text by length goes through this one.
// Any thread.
QString firstCharacters(const QString& text, qsizetype count);
qsizetype characterCount(const QString& text);

} // namespace corbelia
