/*
 * Keeps page excerpts in two tiers: m_pageExcerpts serves lines directly, while m_keptExcerpts
 * stores them with the stamp they belong to. New stamps clear only the first tier for changed
 * pages, and lines() refills it from the second where the stamp matches.
 */
#include "library/CardCaches.h"

#include <QDir>

namespace corbelia {

QSet<QString> CardCaches::replaceStamps(const QHash<QString, double>& stamps)
{
    QSet<QString> changed;
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it) {
        auto present = m_pageStamps.constFind(it.key());
        // Only a page known before with another stamp counts as changed: going from {a: 1, b: 2}
        // to {a: 3, c: 4} returns just a.
        if (present != m_pageStamps.constEnd() && *present != it.value()) changed.insert(it.key());
    }
    m_pageStamps = stamps;
    for (const QString& id : changed) m_pageExcerpts.remove(id);
    return changed;
}

std::optional<CardCaches::Lines> CardCaches::lines(const QString& id)
{
    auto found = m_pageExcerpts.constFind(id);
    if (found != m_pageExcerpts.constEnd()) return *found;
    auto kept = m_keptExcerpts.constFind(id);
    if (kept != m_keptExcerpts.constEnd() && kept->stamp == stamp(id)) {
        m_pageExcerpts.insert(id, kept->lines);
        return kept->lines;
    }
    return std::nullopt;
}

void CardCaches::linesRead(const QString& id, double stamp, const Lines& lines)
{
    // The page may have changed while its lines were being read; such a late result is dropped.
    if (this->stamp(id) != stamp) return;
    m_pageExcerpts.insert(id, lines);
    m_keptExcerpts.insert(id, KeptExcerpt{stamp, lines});
}

void CardCaches::keep(const QString& id, double stamp, const Lines& lines)
{
    // Stored without comparing stamps, because lines() does that before using the entry.
    m_keptExcerpts.insert(id, KeptExcerpt{stamp, lines});
}

void CardCaches::keepIfCurrent(const QString& id, double stamp, const Lines& lines)
{
    // An entry already kept wins, whatever its stamp.
    if (m_keptExcerpts.contains(id)) return;
    const auto present = m_pageStamps.constFind(id);
    if (present == m_pageStamps.cend() || *present != stamp) return;
    m_keptExcerpts.insert(id, KeptExcerpt{stamp, lines});
}

void CardCaches::pageSaved(const QString& id, double stamp, const std::optional<Lines>& lines)
{
    m_pageStamps.insert(id, stamp);
    if (lines) {
        m_pageExcerpts.insert(id, *lines);
        m_keptExcerpts.insert(id, KeptExcerpt{stamp, *lines});
    } else {
        // Without new lines the old ones must go, as they describe the page before the save.
        forgetLines(id);
    }
}

void CardCaches::forgetLines(const QString& id)
{
    m_pageExcerpts.remove(id);
    m_keptExcerpts.remove(id);
}

void CardCaches::readNativeShots(const QString& shotsFolder)
{
    m_nativeShots.clear();
    // A listing that fails counts as empty.
    const QStringList shots = QDir(shotsFolder).entryList(QDir::Files | QDir::Hidden);
    // "abc.jpg" is recorded as "abc"; the suffix match is case-sensitive.
    for (const QString& shot : shots)
        if (shot.endsWith(QStringLiteral(".jpg")) && !shot.startsWith(u'.')) m_nativeShots.insert(shot.chopped(4));
}

void CardCaches::forget(const QString& id)
{
    forgetLines(id);
    m_pageStamps.remove(id);
    m_nativeShots.remove(id);
}

} // namespace corbelia
