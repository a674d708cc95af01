/*
 * Builds the blocks of the document model and compares them. Each factory starts from a default
 * DocBlock, sets the kind and fills only fields that kind uses. Equality compares every field
 * whatever the kind, so the untouched defaults are what let blocks built alike match.
 */
#include "office/document/DocBlock.h"

namespace corbelia {

// Defaulted here, since DocBlock is still incomplete where DocCell declares its vector of them;
// the three call one another down through nested tables.
bool DocCell::operator==(const DocCell&) const = default;
bool DocRow::operator==(const DocRow&) const = default;
bool DocBlock::operator==(const DocBlock&) const = default;

DocBlock DocBlock::paragraph(qint64 level, std::vector<DocInline> inlines)
{
    DocBlock b;
    b.kind = Kind::paragraph;
    b.level = level;
    b.inlines = std::move(inlines);
    return b;
}

// The number is kept even when ordered is false, so bullets numbered 1 and 2 compare unequal.
DocBlock DocBlock::item(bool ordered, qint64 depth, qint64 number, std::vector<DocInline> inlines)
{
    DocBlock b;
    b.kind = Kind::item;
    b.ordered = ordered;
    b.depth = depth;
    b.number = number;
    b.inlines = std::move(inlines);
    return b;
}

DocBlock DocBlock::task(bool checked, qint64 depth, std::vector<DocInline> inlines)
{
    DocBlock b;
    b.kind = Kind::task;
    b.checked = checked;
    b.depth = depth;
    b.inlines = std::move(inlines);
    return b;
}

DocBlock DocBlock::continuation(qint64 depth, std::vector<DocInline> inlines)
{
    DocBlock b;
    b.kind = Kind::continuation;
    b.depth = depth;
    b.inlines = std::move(inlines);
    return b;
}

DocBlock DocBlock::quote(std::vector<DocBlock> children)
{
    DocBlock b;
    b.kind = Kind::quote;
    b.children = std::move(children);
    return b;
}

DocBlock DocBlock::code(const QString& text)
{
    DocBlock b;
    b.kind = Kind::code;
    b.text = text;
    return b;
}

DocBlock DocBlock::table(std::vector<DocRow> rows)
{
    DocBlock b;
    b.kind = Kind::table;
    b.rows = std::move(rows);
    return b;
}

DocBlock DocBlock::rule()
{
    DocBlock b;
    b.kind = Kind::rule;
    return b;
}

// Shares the text field with code and aside; only the kind tells the three apart.
DocBlock DocBlock::pre(const QString& text)
{
    DocBlock b;
    b.kind = Kind::pre;
    b.text = text;
    return b;
}

DocBlock DocBlock::aside(const QString& text)
{
    DocBlock b;
    b.kind = Kind::aside;
    b.text = text;
    return b;
}

DocBlock DocBlock::section()
{
    DocBlock b;
    b.kind = Kind::section;
    return b;
}

} // namespace corbelia
