#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

namespace corbelia {

class DocPicture;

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

size_t qHash(const DocMarks& marks, size_t seed = 0);

// One piece of a block's text in the document model: marked text, a
// picture in the flow of text, a form checkbox or a forced line break.
struct DocInline {
    enum class Kind { text, picture, checkbox, lineBreak };
    Kind kind = Kind::text;
    QString text;
    DocMarks marks;
    std::shared_ptr<const DocPicture> picture; // picture: shared by every copy
    bool checked = false;                      // checkbox: ticked

    static DocInline textInline(const QString& text, const DocMarks& marks = {}) { return {Kind::text, text, marks, {}, false}; }
    static DocInline lineBreak() { return {Kind::lineBreak, {}, {}, {}, false}; }
    static DocInline pictureInline(std::shared_ptr<const DocPicture> picture) { return {Kind::picture, {}, {}, std::move(picture), false}; }
    static DocInline checkbox(bool checked) { return {Kind::checkbox, {}, {}, {}, checked}; }
    bool operator==(const DocInline&) const = default;
};

// Runs of white space inside and across texts become one space; white space
// at the start, at the end and next to a line break goes; neighbouring texts
// with equal marks are joined.
std::vector<DocInline> tidyInlines(const std::vector<DocInline>& inlines);

} // namespace corbelia
