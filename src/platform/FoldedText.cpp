#include "platform/FoldedText.h"

namespace corbelia {

FoldedText foldForSearch(QStringView text)
{
    FoldedText out;
    out.text.reserve(text.size());
    out.from.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        // ASCII decomposes to itself, folds only A to Z, and holds no marks:
        // the most of a document's characters, without a string made each.
        if (const char16_t u = text[i].unicode(); u < 0x80) {
            out.text += QChar(u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u);
            out.from.push_back(i);
            ++i;
            continue;
        }
        const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString parts = text.mid(i, width).toString().normalized(QString::NormalizationForm_D).toCaseFolded();
        for (const QChar c : parts) {
            if (c.category() == QChar::Mark_NonSpacing) continue;
            out.text += c;
            out.from.push_back(i);
        }
        i += width;
    }
    return out;
}

std::optional<std::pair<qsizetype, qsizetype>> findFolded(QStringView text, QStringView needle)
{
    const QString probe = foldForSearch(needle).text;
    if (probe.isEmpty()) return std::nullopt;
    const FoldedText hay = foldForSearch(text);
    const qsizetype at = hay.text.indexOf(probe);
    if (at < 0) return std::nullopt;
    const qsizetype start = hay.from[size_t(at)];
    const size_t after = size_t(at + probe.size());
    // The match ends where the next unfolded character begins.
    qsizetype end = text.size();
    for (size_t i = after; i < hay.from.size(); ++i)
        if (hay.from[i] > hay.from[after - 1]) {
            end = hay.from[i];
            break;
        }
    return std::make_pair(start, end - start);
}

} // namespace corbelia
