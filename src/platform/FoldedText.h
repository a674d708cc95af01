#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

// Text with case and diacritics folded away for a search that ignores both,
// and for each folded unit the offset of the unit of the text it came from.
struct FoldedText {
    QString text;
    std::vector<qsizetype> from;
};
FoldedText foldForSearch(QStringView text);
// Where `needle` first occurs in `text`, ignoring case and diacritics: the
// offset and length in `text`; none for an empty needle or no match.
std::optional<std::pair<qsizetype, qsizetype>> findFolded(QStringView text, QStringView needle);

} // namespace corbelia
