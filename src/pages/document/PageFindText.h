#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace corbelia {

// Finding a literal phrase in a page and the cells of its tables, as find
// in page lists its matches: letters compared without case and without
// accents, the phrase as typed (not trimmed), positions in UTF-16 units of
// the text searched. Pure; any thread.
struct PageFindText {
    // One table of the page: where its attachment character stands in the
    // page text, and the text of its cells in the grid's order.
    struct Table {
        int location = 0;
        QStringList cells;
    };
    // One match: in the page text (cell 0) or in the n-th cell counted over
    // all tables from 1; `order` places it among the others.
    struct Hit {
        int cell = 0;
        int start = 0;
        int length = 0;
        qint64 order = 0;
        bool operator==(const Hit&) const = default;
    };

    static constexpr int limit = 1000;
    static constexpr qint64 orderStep = 4096;

    // The first occurrence of `phrase` in text[from, to), or none; a match
    // starts and ends on whole characters and takes the accents that follow
    // its last letter.
    static std::optional<std::pair<int, int>> first(const QString& text, int from, int to, const QString& phrase);
    // Every match in search order: the page text before each table, that
    // table's cells (each without its closing line break), then the rest of
    // the page; never more than `limit`. A phrase never spans a table.
    static std::vector<Hit> collect(const QString& page, const std::vector<Table>& tables, const QString& phrase,
                                    int limit = PageFindText::limit);
    // The 1-based match to show after a new search, given the order of the
    // one shown before (none: the first); 0 when there are no matches.
    static int currentAfter(const std::vector<Hit>& hits, std::optional<qint64> previousOrder);
    // Letters folded for comparison: lower case, accents dropped.
    static QString folded(const QString& text);
};

} // namespace corbelia
