#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace corbelia {

// User-perceived characters (extended grapheme clusters) of a text, the unit
// in which chunk, passage and snippet lengths are counted. A carriage return
// before a line feed is one character with it.
class Graphemes {
public:
    explicit Graphemes(QStringView text);
    // The number of characters.
    qsizetype count() const { return m_simple ? m_size : qsizetype(m_bounds.size()) - 1; }
    // The UTF-16 offset where character `index` begins (count() gives the end).
    qsizetype offset(qsizetype index) const { return m_simple ? index : m_bounds[size_t(index)]; }
    // The index of the character that begins at or covers `offset`.
    qsizetype indexAt(qsizetype offset) const;

    static qsizetype countOf(QStringView text);
    // Whether `text` has more than `n` characters, without counting past
    // the first n + 1 where they are plain.
    static bool moreThan(QStringView text, qsizetype n);

private:
    // Simple text (see the source) has a character at every unit and keeps
    // no list of boundaries; the chunker makes one of these for every line.
    bool m_simple = false;
    qsizetype m_size = 0;
    std::vector<qsizetype> m_bounds; // 0, each boundary, text size; empty when simple
};

} // namespace corbelia
