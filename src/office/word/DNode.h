#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace corbelia {

class DocPicture;

// A list level a paragraph belongs to: numbered or bulleted, and its depth
// from 0.
struct NumLevel {
    bool ordered = false;
    qint64 level = 0;
    bool operator==(const NumLevel&) const = default;
};

// What a run says of its text, styles already resolved to names.
struct RunProps {
    std::optional<QString> styleName;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool underline = false;
    std::optional<QString> vertical; // "superscript", "subscript", ...
    bool operator==(const RunProps&) const = default;
};

// How a paragraph looks where that carries meaning on a page: a visible
// left border reads as a quote, shading over monospaced runs as code.
struct ParagraphLook {
    bool bar = false;
    bool code = false;
    bool operator==(const ParagraphLook&) const = default;
};

// One piece of a Word body with everything Word-specific resolved: styles
// to names, lists to levels, fields to links or check boxes, tracked
// changes accepted, alternate content reduced to its fallback. A tagged
// value; the fields a kind does not use keep their defaults.
struct DNode {
    enum class Kind { paragraph, run, text, hyperlink, picture, table, row, cell, noteRef, checkbox, tab, lineBreak,
                      bookmark };
    Kind kind = Kind::text;
    // paragraph
    std::optional<QString> styleId;
    std::optional<QString> styleName;
    std::optional<NumLevel> numbering;
    ParagraphLook look;
    // run
    RunProps props;
    // paragraph, run, hyperlink, table (rows), row (cells), cell
    std::vector<DNode> children;
    QString text;                   // text; noteRef: the note's key
    std::optional<QString> target;  // hyperlink
    std::shared_ptr<DocPicture> picture;
    bool header = false;            // row
    qint64 colSpan = 1;             // cell
    qint64 rowSpan = 1;             // cell
    std::optional<bool> vMerge;     // cell: true continues a merge, false starts one
    bool checked = false;           // checkbox

    static DNode make(Kind kind, std::vector<DNode> children = {})
    {
        DNode n;
        n.kind = kind;
        n.children = std::move(children);
        return n;
    }
    static DNode textNode(const QString& text)
    {
        DNode n;
        n.text = text;
        return n;
    }
};

} // namespace corbelia
