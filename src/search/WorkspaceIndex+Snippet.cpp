#include "platform/FoldedText.h"
#include "search/Graphemes.h"
#include "search/Search.h"
#include "search/WorkspaceIndex.h"

#include <QRegularExpression>
#include <algorithm>

namespace corbelia {

namespace {

constexpr int shortTerm = 6;
constexpr qsizetype spaceWindow = 24;
const QString ellipsis = QStringLiteral("…");

// The text with case and diacritics folded away, and for each of its units
// the offset of the unit of `text` it came from.
using Folded = FoldedText;

Folded fold(const QString& text)
{
    return foldForSearch(text);
}

// Whether the text has a run of four or more of the leaders' characters,
// told without the expression that replaces them, which most snippets need
// not run.
bool hasLeaders(QStringView text)
{
    int run = 0;
    for (const QChar c : text) {
        if (c != u'.' && c != u'…' && c != u'_') run = 0;
        else if (++run == 4) return true;
    }
    return false;
}

std::optional<qsizetype> labelAnchor(const QString& text, const QStringList& terms)
{
    static const QRegularExpression label(QStringLiteral("^(\\d{1,2})([a-z]{1,4})$"));
    for (const QString& term : terms) {
        // Most terms are words: no label begins with anything but a digit.
        if (term.isEmpty() || !term.front().isDigit()) continue;
        const QRegularExpressionMatch parts = label.match(term);
        if (!parts.hasMatch()) continue;
        const QRegularExpression pattern(QStringLiteral("\\b") + parts.captured(1) + QStringLiteral("\\s*\\(?") +
                                             parts.captured(2) + QStringLiteral("\\)"),
                                         QRegularExpression::CaseInsensitiveOption);
        if (!pattern.isValid()) continue;
        const QRegularExpressionMatch found = pattern.match(text);
        if (found.hasMatch()) return found.capturedStart();
    }
    return std::nullopt;
}

std::optional<qsizetype> wordAnchor(const QString& text, const QStringList& terms)
{
    QStringList ordered = terms;
    std::stable_sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) {
        return Graphemes::countOf(a) > Graphemes::countOf(b);
    });
    std::optional<Folded> folded;
    for (const QString& term : ordered) {
        QString needle = term;
        if (Graphemes::countOf(term) >= shortTerm) {
            needle = WorkspaceIndex::ftsTerm(term);
            while (needle.startsWith(u'"') || needle.startsWith(u'*')) needle.remove(0, 1);
            while (needle.endsWith(u'"') || needle.endsWith(u'*')) needle.chop(1);
        }
        if (needle.isEmpty()) continue;
        if (!folded) folded = fold(text);
        const qsizetype at = folded->text.indexOf(fold(needle).text);
        if (at >= 0) return folded->from[size_t(at)];
    }
    return std::nullopt;
}

} // namespace

QString WorkspaceIndex::snippet(const QString& text, const QStringList& terms, int width)
{
    if (text.isEmpty()) return {};
    const qsizetype n = text.size();
    std::optional<qsizetype> loc = labelAnchor(text, terms);
    if (!loc) loc = wordAnchor(text, terms);
    qsizetype start = 0;
    if (loc) {
        const qsizetype s = *loc - width / 3;
        if (s >= 1) {
            const qsizetype space = text.indexOf(u' ', s);
            start = space >= 0 && space < s + std::min(n - s, spaceWindow) ? space + 1 : s;
        }
    }
    qsizetype end = start + std::min(n - start, qsizetype(width));
    // Whole characters at both ends of the cut.
    const Graphemes g(text);
    start = g.offset(g.indexAt(start));
    if (end < n) {
        const qsizetype index = g.indexAt(end);
        if (g.offset(index) != end) end = g.offset(index + 1);
    }
    static const QRegularExpression leaders(QStringLiteral("[.…_]{4,}"));
    QString out = Search::squeeze(text.mid(start, end - start));
    if (hasLeaders(out)) out.replace(leaders, ellipsis);
    if (start >= 1) out.prepend(ellipsis);
    if (end < n) out += ellipsis;
    return out;
}

} // namespace corbelia
