#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace corbelia {

// The marks of a piece of text in the read-only document model that
// previews draw: every mark off and no link by default.
struct DocMarks {
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool underline = false;
    bool sup = false;
    bool sub = false;
    std::optional<QString> link;
    bool code = false;
    bool faint = false;
    bool operator==(const DocMarks&) const = default;
};

// One piece of a block's text in the document model: marked text or a line
// break.
struct DocInline {
    enum class Kind { text, lineBreak };
    Kind kind = Kind::text;
    QString text;
    DocMarks marks;

    static DocInline textInline(const QString& text, const DocMarks& marks = {}) { return {Kind::text, text, marks}; }
    static DocInline lineBreak() { return {Kind::lineBreak, {}, {}}; }
    bool operator==(const DocInline&) const = default;
};

// Runs of white space inside and across texts become one space; white space
// at the start, at the end and next to a line break goes; neighbouring texts
// with equal marks are joined.
std::vector<DocInline> tidyInlines(const std::vector<DocInline>& inlines);

} // namespace corbelia
