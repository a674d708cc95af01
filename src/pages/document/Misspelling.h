#pragma once

#include <QStringList>
#include <optional>
#include <utility>

class QTextDocument;

namespace corbelia {

// The misspelled word at an index of a text, as (start, length), with the
// spell checker's guesses for it; none for a word spelled right, a single
// letter, a chip or an index past the text. Main thread.
std::optional<std::pair<std::pair<int, int>, QStringList>> misspellingAt(const QTextDocument& text, int index);

} // namespace corbelia
