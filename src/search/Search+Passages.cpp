#include "search/Search.h"

#include "library/NodeText.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

namespace corbelia {

namespace {

const QString pageOpening = QStringLiteral("[page ");

bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimSpaces(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text.at(start))) ++start;
    while (end > start && isSpaceOrTab(text.at(end - 1))) --end;
    return text.mid(start, end - start);
}

// Widens [start, end) to whole composed character sequences.
std::pair<qsizetype, qsizetype> wholeCharacters(const QString& text, qsizetype start, qsizetype end)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(start);
    if (!finder.isAtBoundary()) start = std::max<qsizetype>(0, finder.toPreviousBoundary());
    finder.setPosition(end);
    if (!finder.isAtBoundary()) {
        const qsizetype next = finder.toNextBoundary();
        end = next < 0 ? text.size() : next;
    }
    return {start, end};
}

// Where the text of the section that holds `from` ends: at the line break
// before the next page or slide marker line, else at the end of the text.
qsizetype sectionEnd(const QString& text, qsizetype from)
{
    static const QRegularExpression marker(QStringLiteral("\\n\\[(?:page|slide) \\d{1,7}\\](?=\\n|$)"));
    const QRegularExpressionMatch found = marker.match(text, from);
    return found.hasMatch() ? found.capturedStart() : text.size();
}

// Marker lines say where text stood; they are never part of what is shown.
QString withoutMarkerLines(const QString& piece)
{
    static const QRegularExpression marker(QStringLiteral("(?<![^\\n])\\[(?:page|slide) \\d{1,7}\\](?:\\n|$)"));
    QString out = piece;
    return out.remove(marker);
}

} // namespace

QString Search::squeeze(const QString& text)
{
    // A run of ASCII white space (what \s is without Unicode properties)
    // becomes one space, in one pass rather than through an expression.
    // Written in place, never longer than the text, rather than appended a
    // unit at a time.
    QString out(text.size(), Qt::Uninitialized);
    QChar* units = out.data();
    qsizetype n = 0;
    bool inRun = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool white = u == u' ' || (u >= u'\t' && u <= u'\r');
        if (!white) units[n++] = c;
        else if (!inRun) units[n++] = u' ';
        inRun = white;
    }
    out.truncate(n);
    return trimSpaces(out);
}

QString Search::trimLead(const QString& passage, const QString& query)
{
    QString squeezed = squeeze(passage);
    const qsizetype at = squeezed.indexOf(query, 0, Qt::CaseInsensitive);
    if (at >= 0) {
        const QString lead = squeezed.left(at);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lead);
        qsizetype characters = 0;
        while (finder.toNextBoundary() >= 0) ++characters;
        if (characters >= 57) {
            QTextBoundaryFinder walk(QTextBoundaryFinder::Grapheme, squeezed);
            qsizetype from = 0;
            for (qsizetype step = 0; step < characters - 44; ++step) {
                const qsizetype next = walk.toNextBoundary();
                if (next < 0) break;
                from = next;
            }
            const qsizetype space = squeezed.indexOf(u' ', from);
            if (space >= 0) from = space + 1;
            squeezed = QStringLiteral("…") + squeezed.mid(from);
        }
    }
    return trimSpaces(squeezed);
}

std::optional<Search::PageMarker> Search::pageMarker(const QString& text, qsizetype before)
{
    if (before <= 0) return std::nullopt;
    const qsizetype at = QStringView(text).left(before).lastIndexOf(pageOpening);
    if (at < 0) return std::nullopt;
    const qsizetype digitsAt = at + pageOpening.size();
    const QStringView window = QStringView(text).mid(digitsAt, 8);
    qsizetype digits = 0;
    while (digits < window.size() && window.at(digits) >= u'0' && window.at(digits) <= u'9') ++digits;
    if (digits == 0 || digits >= window.size() || window.at(digits) != u']') return std::nullopt;
    bool ok = false;
    const int page = window.left(digits).toInt(&ok);
    if (!ok) return std::nullopt;
    return PageMarker{page, std::min(digitsAt + digits + 1, before)};
}

std::vector<Search::Passage> Search::passages(const QString& text, const QString& query, int width, int limit,
                                              bool trimLeadOn)
{
    std::vector<Passage> out;
    if (query.isEmpty()) return out;
    QSet<int> seen;
    qsizetype position = 0;
    const qsizetype length = text.size();
    const qsizetype found = query.size();
    while (int(out.size()) < limit && position < length) {
        const qsizetype at = text.indexOf(query, position, Qt::CaseInsensitive);
        if (at < 0) break;
        position = at + found;
        const std::optional<PageMarker> marker = pageMarker(text, at);
        if (marker) {
            if (seen.contains(marker->page)) {
                // One passage a page: go on at the next page.
                const qsizetype next = text.indexOf(pageOpening, at);
                position = next < 0 ? length : next;
                continue;
            }
            seen.insert(marker->page);
        }
        // A passage stays inside its page: it neither reaches back before
        // the page's marker nor on into the next page.
        const qsizetype end = sectionEnd(text, at + found);
        const qsizetype half = std::max<qsizetype>(1, std::min<qsizetype>((width + found) / 2, width));
        qsizetype start;
        if (at + found <= half) {
            start = 0;
        } else {
            const qsizetype spare = width - found;
            start = at - (spare < -1 ? 0 : spare / 2);
            start = std::min(start, end - width);
            start = std::max<qsizetype>(start, 0);
        }
        if (marker && marker->textStart > start) start = marker->textStart;
        const qsizetype cut = std::max<qsizetype>(0, std::min<qsizetype>(width, end - start));
        const auto [from, to] = wholeCharacters(text, start, start + cut);
        const QString piece = withoutMarkerLines(text.mid(from, to - from));
        out.push_back({trimLeadOn ? trimLead(piece, query) : squeeze(piece),
                       marker ? std::optional(marker->page) : std::nullopt});
    }
    return out;
}

Search::Passage Search::snippet(const QString& text, const QString& query, int width, bool trimLeadOn)
{
    std::vector<Passage> found = passages(text, query, width, 1, trimLeadOn);
    if (!found.empty()) return found.front();
    const QString head = firstCharacters(withoutMarkerLines(text.left(2 * qsizetype(width) + 64)), width);
    return {trimLeadOn ? trimLead(head, query) : squeeze(head), std::nullopt};
}

} // namespace corbelia
