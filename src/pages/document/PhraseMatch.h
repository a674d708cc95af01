#pragma once

#include <QColor>
#include <QString>
#include <optional>
#include <utility>

namespace corbelia {

// Finding a passage again in any text: both sides lowercased and every run
// of white space (attachment characters included) taken as one space, the
// rest compared unit by unit. When the whole phrase is missing, its first
// four words are tried when they make six characters or more. The result is
// a (location, length) range in the searched text's UTF-16 units, covering
// the white space and case changes inside the match. Pure; any thread.
std::optional<std::pair<int, int>> revealRange(const QString& phrase, const QString& text);

// A phrase to reveal as it is kept: trimmed, cut to its first 200
// characters, none when nothing is left.
std::optional<QString> cappedRevealPhrase(const std::optional<QString>& phrase);

// The amber of the one transient highlight.
QColor revealHighlightColor();

} // namespace corbelia
