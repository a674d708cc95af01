#pragma once

#include "viewers/documents/DocFlow.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QTextDocument;

namespace corbelia {

// The rendered rows of a Markdown file and the paragraphs of the same file
// edited as a page have no positions in common, so a reader's place is
// carried between them by content: each row and each paragraph gets a key
// (its letters and digits, lower-cased, at most 120 of them), and the two
// key lists are paired in order. Pure; any thread.
namespace MarkdownKeys {

constexpr int keyLength = 120;
// How far past its last pair a row's paragraph is looked for.
constexpr int window = 64;

QString paragraphKey(const QString& text);
// One key per row; tables and rows without text get the empty key, which
// never pairs.
std::vector<QString> rowKeys(const std::vector<DocFlow::Row>& rows);
struct Paragraph {
    int start = 0;
    QString key;
    bool operator==(const Paragraph&) const = default;
};
// The keys of a document's first `limit` paragraphs, each with the offset
// of its start.
std::vector<Paragraph> paragraphKeys(const QTextDocument& document, int limit);
// How many paragraphs are keyed for a view of `rows` rows.
inline int limitFor(size_t rows) { return int(8 * rows + 256); }
// Pairs of (row index, paragraph index), ascending on both sides.
std::vector<std::pair<int, int>> matchKeys(const std::vector<QString>& rows, const std::vector<Paragraph>& paragraphs);

} // namespace MarkdownKeys

} // namespace corbelia
