#include "pages/document/PageFindText.h"

#include <QChar>
#include <algorithm>

namespace corbelia {

namespace {

// A text folded one character at a time, with where each folded unit came
// from, so that a match in the folded text maps back onto whole characters.
struct Folding {
    QString units;
    std::vector<int> from; // source start of each folded unit
    std::vector<int> to;   // source end of each folded unit
    std::vector<bool> starts; // the unit is the first of its source character
};

QString foldCharacter(char32_t c)
{
    QString one = QString::fromUcs4(&c, 1);
    QString decomposed = one.normalized(QString::NormalizationForm_D);
    QString out;
    for (const QChar u : decomposed) {
        const QChar::Category cat = u.category();
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_Enclosing || cat == QChar::Mark_SpacingCombining)
            continue;
        out += u;
    }
    // A character that is only a mark folds to nothing and joins its base.
    return out.toCaseFolded();
}

Folding fold(const QString& text, int from, int to)
{
    Folding f;
    int i = from;
    while (i < to) {
        char32_t c = text[i].unicode();
        int width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < to && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        const QString piece = c < 0x80 ? QString(QChar(c)).toLower() : foldCharacter(c);
        for (qsizetype k = 0; k < piece.size(); ++k) {
            f.units += piece[k];
            f.from.push_back(i);
            f.to.push_back(i + width);
            f.starts.push_back(k == 0);
        }
        if (piece.isEmpty() && !f.to.empty() && f.to.back() == i) f.to.back() = i + width;
        i += width;
    }
    return f;
}

} // namespace

QString PageFindText::folded(const QString& text)
{
    return fold(text, 0, static_cast<int>(text.size())).units;
}

namespace {

// The next whole-character occurrence of the folded needle at or after unit `at`.
std::optional<std::pair<int, int>> nextIn(const Folding& hay, const QString& needle, qsizetype at)
{
    while ((at = hay.units.indexOf(needle, at)) >= 0) {
        const qsizetype last = at + needle.size() - 1;
        const bool wholeStart = hay.starts[static_cast<size_t>(at)];
        const bool wholeEnd = last + 1 >= hay.units.size() || hay.starts[static_cast<size_t>(last + 1)];
        if (wholeStart && wholeEnd) {
            const int start = hay.from[static_cast<size_t>(at)];
            const int end = hay.to[static_cast<size_t>(last)];
            return std::pair(start, end - start);
        }
        ++at;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::pair<int, int>> PageFindText::first(const QString& text, int from, int to, const QString& phrase)
{
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(text.size()));
    const QString needle = folded(phrase);
    if (needle.isEmpty() || from >= to) return std::nullopt;
    return nextIn(fold(text, from, to), needle, 0);
}

std::vector<PageFindText::Hit> PageFindText::collect(const QString& page, const std::vector<Table>& tables,
                                                     const QString& phrase, int cap)
{
    std::vector<Hit> hits;
    const QString needle = folded(phrase);
    if (needle.isEmpty()) return hits;
    // Each stretch is folded once and searched front to back.
    const auto stretch = [&](const QString& text, int from, int to, int cell, std::optional<qint64> order) {
        if (from >= to) return;
        const Folding hay = fold(text, from, to);
        qsizetype unit = 0;
        while (static_cast<int>(hits.size()) < cap) {
            const std::optional<std::pair<int, int>> found = nextIn(hay, needle, unit);
            if (!found || found->second == 0) return;
            hits.push_back({cell, found->first, found->second, order.value_or(qint64(found->first) * orderStep)});
            const int end = found->first + found->second;
            while (unit < hay.units.size() && hay.from[static_cast<size_t>(unit)] < end) ++unit;
        }
    };
    const int end = static_cast<int>(page.size());
    int p = 0;
    int n = 0;
    for (const Table& table : tables) {
        stretch(page, p, std::min(table.location, end), 0, std::nullopt);
        for (const QString& cell : table.cells) {
            ++n;
            // A cell's text ends with its closing line break, never searched.
            stretch(cell, 0, static_cast<int>(cell.size()) - 1, n, qint64(table.location) * orderStep + n);
        }
        p = table.location + 1;
    }
    stretch(page, p, end, 0, std::nullopt);
    return hits;
}

int PageFindText::currentAfter(const std::vector<Hit>& hits, std::optional<qint64> previousOrder)
{
    if (hits.empty()) return 0;
    if (!previousOrder) return 1;
    for (size_t i = 0; i < hits.size(); ++i)
        if (hits[i].order >= *previousOrder) return static_cast<int>(i) + 1;
    return 1;
}

} // namespace corbelia
