#pragma once

#include "office/document/DocBlock.h"

#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

namespace corbelia {

// Markdown text as the read-only blocks of previews (Markdown files in the
// text viewer and the palette, Markdown files embedded in pages), parsed by
// cmark-gfm with tables and strikethrough; and the anchors of headings.
// Pure functions, usable on any thread.
class MarkdownBlocks {
public:
    // Relative links and picture addresses resolve against `base`, the
    // address of the Markdown file.
    static std::vector<DocBlock> blocks(const QString& markdown, const std::optional<QUrl>& base = std::nullopt);
    // The anchor name of a heading: lower case, spaces as "-", only letters,
    // digits, "-" and "_" kept.
    static QString slug(const QString& heading);
    // "corbelia-anchor:" and the fragment, so that a click on an in-document
    // link reaches the viewer as an anchor.
    static std::optional<QUrl> anchorURL(const QString& fragment);
    // An inline HTML tag switching marks on or off; a "br" gives a line break.
    static std::optional<DocInline> htmlTag(const QString& tag, DocMarks& marks);

    // Containers deeper than this are read as if they were not there, so the
    // block tree's recursion is bounded on hostile input.
    static constexpr size_t maximumDepth = 64;
};

} // namespace corbelia
