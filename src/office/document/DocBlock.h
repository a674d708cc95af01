#pragma once

#include "office/document/DocInline.h"

#include <QString>
#include <vector>

namespace corbelia {

struct DocBlock;

// One table cell of the document model.
struct DocCell {
    qint64 colSpan = 1;
    qint64 rowSpan = 1;
    std::vector<DocBlock> blocks;
    bool operator==(const DocCell&) const;
};

// One table row of the document model.
struct DocRow {
    bool header = false;
    std::vector<DocCell> cells;
    bool operator==(const DocRow&) const;
};

// One block of the read-only document model that previews draw (Markdown
// files, Word and RTF files, presentations, OpenDocument files, embedded
// documents). A tagged value: the fields a kind does not use keep their
// defaults. A block list is built once and then only read.
struct DocBlock {
    enum class Kind { paragraph, item, table, pre, aside, continuation, task, quote, code, section, rule };
    Kind kind = Kind::paragraph;
    qint64 level = 0;  // paragraph: 0 for body text, 1 to 6 for a heading
    bool ordered = false; // item
    bool checked = false; // task
    qint64 depth = 0;  // item, task, continuation
    qint64 number = 0; // item
    std::vector<DocInline> inlines; // paragraph, item, task, continuation
    std::vector<DocBlock> children; // quote
    QString text;                   // pre, aside, code
    std::vector<DocRow> rows;       // table

    static DocBlock paragraph(qint64 level, std::vector<DocInline> inlines);
    static DocBlock item(bool ordered, qint64 depth, qint64 number, std::vector<DocInline> inlines);
    static DocBlock task(bool checked, qint64 depth, std::vector<DocInline> inlines);
    static DocBlock continuation(qint64 depth, std::vector<DocInline> inlines);
    static DocBlock quote(std::vector<DocBlock> children);
    static DocBlock code(const QString& text);
    static DocBlock table(std::vector<DocRow> rows);
    static DocBlock rule();
    static DocBlock pre(const QString& text);
    static DocBlock aside(const QString& text);
    static DocBlock section();
    bool operator==(const DocBlock&) const;
};

} // namespace corbelia
