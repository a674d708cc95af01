/*
 * Turns memory entries into text for the coworker: a bounded digest for a request, and the form in
 * which a recall gives one entry. The digest goes over the entries in three passes, profiles
 * first, then matches to the questions, then what is left. The passes share a set of ids already
 * written, so an entry appears once, in the earliest pass that takes it. The white space, length
 * and date helpers at the top serve other views too.
 */
#include "coworker/memory/MemoryPrompt.h"

#include "coworker/memory/MemoryMatching.h"
#include "library/NodeText.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace corbelia {

QString oneLine(const QString& text, int max)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString line = QString(text).replace(spaces, QStringLiteral(" "));
    while (line.startsWith(u' ')) line.remove(0, 1);
    while (line.endsWith(u' ')) line.chop(1);
    // The ellipsis counts towards the limit: with a max of 110, a text of 150 characters gives its
    // first 109 and the mark, while one of exactly 110 stays whole.
    if (characterCount(line) > max) return firstCharacters(line, max - 1) + QStringLiteral("…");
    return line;
}

QString shortDate(const Date& date)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(date.seconds * 1000.0));
    // Both years are read in local time, so the form changes at the user's own New Year.
    const bool thisYear = at.date().year() == QDate::currentDate().year();
    return QLocale::system().toString(at, thisYear ? QStringLiteral("d MMM") : QStringLiteral("d MMM yyyy"));
}

namespace MemoryPrompt {

namespace {

QString line(const MemoryEntry& entry, int summaryMax, int bodyMax)
{
    QString text = QStringLiteral("  - [") + MemoryKinds::raw(entry.kind) + QStringLiteral("] ") + entry.title;
    if (!entry.summary.isEmpty()) text += QStringLiteral(": ") + oneLine(entry.summary, summaryMax);
    // A bodyMax of 0 leaves the body out, as the last pass of promptBlock wants.
    if (bodyMax > 0 && !entry.body.isEmpty()) text += QStringLiteral(" — ") + oneLine(entry.body, bodyMax);
    return text;
}

} // namespace

QString promptBlock(const QStringList& questions, const MemoryEntries& entries)
{
    if (entries.isEmpty())
        return QStringLiteral("Your memory of them: nothing yet (memory_save keeps what's worth knowing next time).");
    QStringList lines{QStringLiteral("What you remember of them and their work (memory; memory_recall reads an "
                                     "entry's whole note, memory_save adds or updates one):")};
    QSet<QString> shown;
    int profiles = 0;
    for (const MemoryEntry& entry : entries) {
        // A ninth profile is not marked as shown, so it can still be matched below or fall among
        // the rest.
        if (entry.kind != MemoryKind::profile || profiles == 8) continue;
        ++profiles;
        lines.append(line(entry, 200, 400) + QStringLiteral(" (id: ") + entry.id + u')');
        shown.insert(entry.id);
    }
    const QString last = questions.isEmpty() ? QString() : questions.last();
    // With six questions the slice starts at index 2 and joins the last four; with fewer than
    // four, the max holds the start at 0.
    const QString recent = questions.mid(std::max<qsizetype>(0, questions.size() - 4)).join(u' ');
    // Matches for the newest question stand first, so they get the four places before those of the
    // wider context. An entry found by both searches is dropped the second time through the shown
    // set.
    const MemoryEntries matched =
        MemoryMatching::matching(last, entries, 4) + MemoryMatching::matching(recent, entries, 4);
    int picked = 0;
    for (const MemoryEntry& entry : matched) {
        if (picked == 4) break;
        if (shown.contains(entry.id)) continue;
        ++picked;
        lines.append(line(entry, 200, 600) + QStringLiteral(" (id: ") + entry.id + QStringLiteral(", updated ") +
                     shortDate(entry.updatedAt) + u')');
        shown.insert(entry.id);
    }
    int rest = 0;
    for (const MemoryEntry& entry : entries) {
        if (shown.contains(entry.id)) continue;
        // The count goes on past the twelfth line because the closing line needs the total: 15
        // left over give 12 lines and "3 more".
        if (++rest <= 12) lines.append(line(entry, 110, 0) + QStringLiteral(" (id: ") + entry.id + u')');
    }
    if (rest > 12)
        lines.append(QStringLiteral("  - … and ") + QString::number(rest - 12) +
                     QStringLiteral(" more (memory_recall finds them)"));
    return lines.join(u'\n');
}

QString recallText(const MemoryEntry& entry, bool query)
{
    const QString kind = MemoryKinds::raw(entry.kind);
    if (!query)
        return QStringLiteral("- [") + kind + QStringLiteral("] ") + entry.title + QStringLiteral(" (id: ") + entry.id +
               QStringLiteral("): ") + entry.summary;
    QString text = QStringLiteral("## [") + kind + QStringLiteral("] ") + entry.title + QStringLiteral(" (id: ") +
                   entry.id + QStringLiteral(") · updated ") + shortDate(entry.updatedAt) + u'\n' + entry.summary;
    if (!entry.body.isEmpty()) text += QStringLiteral("\n\n") + entry.body;
    return text;
}

} // namespace MemoryPrompt

} // namespace corbelia
