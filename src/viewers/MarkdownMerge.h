#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace corbelia {

// Writes an edited page back as Markdown over the text of the file it was
// read from, so that what the user did not touch stays exactly as it was:
// untouched blocks keep their lines (markers, escapes, wrapping), the gaps
// between blocks keep their blank lines, the lines around the blocks stay,
// and the file keeps its line endings and final newline. Only added or
// changed blocks are written in the page converter's canonical Markdown.
// An immutable value; building it and merging are pure and may run on any
// thread.
class MarkdownMerge {
public:
    // A stretch of lines and the canonical renders of the blocks it holds.
    struct Unit {
        int start = 0;
        int end = 0;
        QStringList renders;
        bool operator==(const Unit&) const = default;
    };

    explicit MarkdownMerge(const QString& original);

    // The Markdown for a page JSON; an unreadable JSON gives the original.
    QString markdown(const QString& json) const;

    const QString& original() const { return m_original; }
    bool crlf() const { return m_crlf; }
    const QStringList& lines() const { return m_lines; }
    const std::vector<Unit>& units() const { return m_units; }
    const std::vector<Unit>& runs() const { return m_runs; }

    // The pieces, public for their tests.
    static QString render(const QJsonObject& node);
    static QJsonObject normalised(const QJsonObject& node);
    static QJsonArray normalisedInline(const QJsonArray& nodes);
    static bool sameMarks(const QJsonObject& a, const QJsonObject& b);
    static QStringList renders(const QString& text);
    static std::vector<Unit> units(const QStringList& lines, const QString& text);
    static std::vector<Unit> runs(const QStringList& lines);
    static QJsonArray chunkBlocks(int first, int end, const QStringList& lines);
    static bool isBlank(int from, int to, const QStringList& lines);
    // For each new element, the old element it pairs with, or -1.
    static std::vector<int> match(const QStringList& old, const QStringList& fresh);
    // Pairs of the middles by a shortest edit script of at most `limit`
    // edits; none when there is no such script.
    static std::optional<std::vector<std::pair<int, int>>> editScript(const std::vector<int>& a,
                                                                      const std::vector<int>& b, int limit);
    std::optional<QString> assemble(const QStringList& raw, const QStringList& expected,
                                    const std::vector<Unit>& units, bool checked) const;

private:
    QString m_original;
    bool m_crlf = false;
    bool m_trailingNewline = false;
    QStringList m_lines;
    std::vector<Unit> m_units;
    std::vector<Unit> m_runs;
};

} // namespace corbelia
