#include "search/Graphemes.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace corbelia {

namespace {

// Plain ASCII without carriage returns has one character per unit, which is
// most of what the index reads; the boundary finder is left for the rest.
bool isSimple(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && c != u'\r'; });
}

} // namespace

Graphemes::Graphemes(QStringView text)
{
    if (isSimple(text)) {
        m_simple = true;
        m_size = text.size();
        return;
    }
    m_bounds.push_back(0);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) m_bounds.push_back(at);
    if (m_bounds.back() != text.size()) m_bounds.push_back(text.size());
}

qsizetype Graphemes::indexAt(qsizetype offset) const
{
    if (m_simple) return std::clamp<qsizetype>(offset, 0, m_size);
    const auto it = std::upper_bound(m_bounds.begin(), m_bounds.end(), offset);
    return std::max<qsizetype>(0, qsizetype(it - m_bounds.begin()) - 1);
}

qsizetype Graphemes::countOf(QStringView text)
{
    if (isSimple(text)) return text.size();
    return Graphemes(text).count();
}

bool Graphemes::moreThan(QStringView text, qsizetype n)
{
    // A character takes at least one unit. Plain units each begin a character
    // of their own whatever follows them, so n + 1 of them at the start are
    // n + 1 characters, however the rest of the text is cut.
    if (text.size() <= n) return false;
    if (isSimple(text.first(n + 1))) return true;
    return countOf(text) > n;
}

} // namespace corbelia
