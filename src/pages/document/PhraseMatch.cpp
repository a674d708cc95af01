/*
 * Finds a phrase in text despite differences in case and white space. revealRange normalises both
 * sides, searches, and uses the index map from normalised to turn the hit back into a range of the
 * original text. cappedRevealPhrase prepares a phrase for keeping.
 */
#include "pages/document/PhraseMatch.h"

#include "library/NodeText.h"

#include <QRegularExpression>
#include <vector>

namespace corbelia {

namespace {

// Lowercased, white space runs made one space, leading white space dropped;
// `map` gives for every unit the index of the unit of `text` it came from.
QString normalised(const QString& text, std::vector<int>* map)
{
    QString out;
    out.reserve(text.size());
    if (map) map->reserve(text.size());
    // Starting as if after a space drops leading white space.
    bool lastSpace = true;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSurrogate()) {
            out.append(c);
            if (map) map->push_back(i);
            lastSpace = false;
        } else if (c.isSpace() || c.unicode() == 0xFFFC) {
            if (!lastSpace) {
                out.append(QLatin1Char(' '));
                // A run of white space maps to its first unit.
                if (map) map->push_back(i);
            }
            lastSpace = true;
        } else {
            const QString lower = QString(c).toLower();
            // Lowercasing can turn one unit into several; they all map to the same source index,
            // keeping map as long as out.
            for (QChar l : lower) {
                out.append(l);
                if (map) map->push_back(i);
            }
            lastSpace = false;
        }
    }
    return out;
}

QString normalisedPhrase(const QString& phrase)
{
    return phrase.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(u' ');
}

QString trimmedPhrase(const QString& phrase)
{
    return firstCharacters(phrase.trimmed(), 200);
}

} // namespace

std::optional<std::pair<int, int>> revealRange(const QString& phrase, const QString& text)
{
    const QString wanted = normalisedPhrase(phrase);
    // An empty phrase would be found at 0 with n = 0, and the map would be read at index -1.
    if (wanted.isEmpty()) return std::nullopt;
    std::vector<int> map;
    const QString searched = normalised(text, &map);
    qsizetype at = searched.indexOf(wanted, 0, Qt::CaseSensitive);
    if (at < 0) {
        const QString prefix = wanted.split(u' ').mid(0, 4).join(u' ');
        if (prefix.size() >= 6) at = searched.indexOf(prefix, 0, Qt::CaseSensitive);
    }
    if (at < 0) return std::nullopt;
    // After a prefix hit the range still takes the whole phrase's length, clipped to the text's
    // end.
    const qsizetype n = std::min<qsizetype>(searched.size() - at, wanted.size());
    const int first = map[size_t(at)];
    // For the phrase "a b" in "A", two spaces, "b", the map is 0, 1, 3, so the range is (0, 4) and
    // covers both spaces.
    const int last = map[size_t(at + n - 1)];
    return std::make_pair(first, last - first + 1);
}

std::optional<QString> cappedRevealPhrase(const std::optional<QString>& phrase)
{
    if (!phrase) return std::nullopt;
    const QString capped = trimmedPhrase(*phrase);
    if (capped.isEmpty()) return std::nullopt;
    return capped;
}

QColor revealHighlightColor()
{
    return QColor::fromRgbF(1.0f, 0.8f, 0.0f, 0.42f);
}

} // namespace corbelia
