#pragma once

#include "library/Block.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace corbelia {

// What the cards show without reading the database again, kept by the
// library and shared with the edits: each page's stamp (the `updated_at` of
// its last save or load), the excerpt lines its card shows, the lines kept
// with the stamp they were made for, and the links whose website picture is
// a JPEG. Lines count only for their own stamp: a save, a reload that finds
// a newer stamp and a deletion drop them. One belongs to each library; main
// thread only.
class CardCaches {
public:
    using Lines = QList<ExcerptLine>;
    struct KeptExcerpt {
        double stamp = 0;
        Lines lines;
    };

    const QHash<QString, double>& pageStamps() const { return m_pageStamps; }
    const QHash<QString, Lines>& pageExcerpts() const { return m_pageExcerpts; }
    const QHash<QString, KeptExcerpt>& keptExcerpts() const { return m_keptExcerpts; }
    const QSet<QString>& nativeShots() const { return m_nativeShots; }

    // 0 for a page without a stamp.
    double stamp(const QString& id) const { return m_pageStamps.value(id, 0); }
    void setStamp(const QString& id, double seconds) { m_pageStamps.insert(id, seconds); }
    // Takes the stamps of a reload and returns the pages whose stamp moved
    // (a page new to the map is not among them); their lines are dropped.
    QSet<QString> replaceStamps(const QHash<QString, double>& stamps);

    // The lines a card shows: the present ones, else the kept ones when they
    // were made for the page's present stamp (they become the present ones).
    std::optional<Lines> lines(const QString& id);
    // Lines read from the stored page while it had `stamp`; kept and shown
    // unless the page has been saved since.
    void linesRead(const QString& id, double stamp, const Lines& lines);
    // Lines kept for `stamp`, whatever the page's present stamp.
    void keep(const QString& id, double stamp, const Lines& lines);
    // Lines made ahead of time: kept only when the page has none kept and
    // still has that stamp.
    void keepIfCurrent(const QString& id, double stamp, const Lines& lines);
    // A save with its stamp: the lines replace both entries; none removes them.
    void pageSaved(const QString& id, double stamp, const std::optional<Lines>& lines);
    // Drops the page's present and kept lines (its stamp stays).
    void forgetLines(const QString& id);

    // The links captured as JPEG: read from the names in the shots folder at
    // open ("<id>.jpg"; hidden files do not count).
    void readNativeShots(const QString& shotsFolder);
    void addNativeShot(const QString& id) { m_nativeShots.insert(id); }

    // The item was deleted for good: everything kept for it goes.
    void forget(const QString& id);

private:
    QHash<QString, double> m_pageStamps;
    QHash<QString, Lines> m_pageExcerpts;
    QHash<QString, KeptExcerpt> m_keptExcerpts;
    QSet<QString> m_nativeShots;
};

} // namespace corbelia
