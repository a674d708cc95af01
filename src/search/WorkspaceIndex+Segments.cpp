/*
 * Splits stored text into labelled segments at page, slide and sheet marker lines, and returns the
 * text of a chosen page range. pageText reads a node's text from the database and, when a range is
 * given, passes it through segments, which uses markerNumber to recognise numbered markers.
 * Without a range the text comes back whole.
 */
#include "search/Graphemes.h"
#include "search/WorkspaceIndex.h"

#include "library/Library.h"
#include "library/SQLite.h"

namespace corbelia {

namespace {

// Counts the brackets too, so "[page 12345678]" just fits, as does "[slide 1234567]".
constexpr qsizetype longestMarker = 15;
const QString sheetPrefix = QStringLiteral("## Sheet: ");

// The number of a "[page N]" or "[slide N]" line, or none for any other line.
std::optional<qint64> markerNumber(QStringView line)
{
    if (line.size() < 2 || line.front() != u'[' || line.back() != u']') return std::nullopt;
    if (Graphemes::countOf(line) > longestMarker) return std::nullopt;
    QStringView inside = line.mid(1, line.size() - 2);
    if (inside.startsWith(u"page "))
        inside = inside.mid(5);
    else if (inside.startsWith(u"slide "))
        inside = inside.mid(6);
    else
        return std::nullopt;
    QStringView digits = inside;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) digits = digits.mid(1);
    if (digits.isEmpty()) return std::nullopt;
    // Checked by hand because toLongLong also accepts surrounding spaces, which would let "[page
    // 7]" through. One leading sign is allowed.
    for (QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const qint64 number = inside.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return number;
}

} // namespace

std::vector<WorkspaceIndex::Segment> WorkspaceIndex::segments(const QString& text)
{
    std::vector<Segment> out;
    std::optional<qint64> page;
    QString label;
    // The lines since the last marker follow one another in the text, so
    // their body is the stretch of text from the first one's start to the
    // last one's end, taken whole rather than line by line.
    qsizetype pendingFrom = -1;
    qsizetype pendingTo = 0;
    // Sheets are numbered by their order in the text, not by anything in their name.
    qint64 sheets = 0;
    const auto close = [&] {
        if (pendingFrom >= 0) {
            const QString body = text.mid(pendingFrom, pendingTo - pendingFrom).trimmed();
            // A marker with nothing but blank space under it yields no segment.
            if (!body.isEmpty()) out.push_back({page, label, body});
        }
        pendingFrom = -1;
    };
    qsizetype from = 0;
    while (from <= text.size()) {
        // A line feed after a carriage return is part of one character and ends no line.
        qsizetype at = text.indexOf(u'\n', from);
        while (at > 0 && text[at - 1] == u'\r') at = text.indexOf(u'\n', at + 1);
        const qsizetype end = at < 0 ? text.size() : at;
        const QStringView line = QStringView(text).mid(from, end - from);
        if (const std::optional<qint64> number = markerNumber(line)) {
            close();
            page = number;
            label = line.toString();
        } else if (line.startsWith(sheetPrefix)) {
            close();
            page = ++sheets;
            label = line.toString();
        } else {
            // For "intro", "[page 2]", "A", "B" on four lines, this gives "intro" with no page and
            // an empty label, then page 2 with the body "A", line feed, "B".
            if (pendingFrom < 0) pendingFrom = from;
            pendingTo = end;
        }
        if (at < 0) break;
        from = at + 1;
    }
    close();
    return out;
}

std::optional<QString> WorkspaceIndex::pageText(const QString& id, const std::optional<std::pair<qint64, qint64>>& pages)
{
    SQLite* db = Library::shared().db();
    if (!db) return std::nullopt;
    std::optional<QString> text;
    try {
        const std::vector<std::optional<QString>> rows = db->query<std::optional<QString>>(
            QStringLiteral("SELECT text FROM node_text WHERE node_id = ?"), {id},
            [](SQLite::Statement& s) { return s.text(0); });
        if (!rows.empty()) text = rows.front();
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
    if (!text || text->isEmpty()) return std::nullopt;
    if (!pages) return text;
    const std::vector<Segment> all = segments(*text);
    const bool paged = std::any_of(all.begin(), all.end(), [](const Segment& s) { return s.page.has_value(); });
    // Text without numbered segments counts as page 1: a range of 1 to 3 returns all of it, 2 to 3
    // nothing.
    if (!paged) {
        if (pages->first <= 1 && 1 <= pages->second) return text;
        return std::nullopt;
    }
    QStringList chosen;
    // Both ends of the range are included. Text before the first marker has no page and is left
    // out, and segments sharing a number are all kept, in text order.
    for (const Segment& segment : all)
        if (segment.page && pages->first <= *segment.page && *segment.page <= pages->second)
            chosen << segment.label + u'\n' + segment.body;
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.join(QStringLiteral("\n\n"));
}

} // namespace corbelia
