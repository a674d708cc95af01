#include "platform/FoldedText.h"

namespace corbelia {

FoldedText foldForSearch(QStringView text)
{
    FoldedText out;
    // Written in place into room for the whole text rather than appended a
    // unit at a time, which took most of the fold; grown only where a
    // character folds into more units than it had.
    out.text.resize(text.size());
    out.from.resize(size_t(text.size()));
    QChar* units = out.text.data();
    qsizetype n = 0;
    const auto put = [&](QChar c, qsizetype source) {
        if (n == out.text.size()) {
            out.text.resize(n + (text.size() - source) + 4);
            out.from.resize(size_t(out.text.size()));
            units = out.text.data();
        }
        units[n] = c;
        out.from[size_t(n)] = source;
        ++n;
    };
    for (qsizetype i = 0; i < text.size();) {
        // ASCII decomposes to itself, folds only A to Z, and holds no marks:
        // the most of a document's characters, without a string made each.
        if (const char16_t u = text[i].unicode(); u < 0x80) {
            put(QChar(u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u), i);
            ++i;
            continue;
        }
        const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString parts = text.mid(i, width).toString().normalized(QString::NormalizationForm_D).toCaseFolded();
        for (const QChar c : parts)
            if (c.category() != QChar::Mark_NonSpacing) put(c, i);
        i += width;
    }
    out.text.resize(n);
    out.from.resize(size_t(n));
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
