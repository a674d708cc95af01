/*
 * Flattens blocks into one string with two appending walks: docPlainText picks what a block adds
 * by its kind, and docInlineText does the same for the inlines of paragraph-like blocks. Table
 * cells and quotes hold blocks themselves, so docPlainText calls itself on them, and the empty
 * line after their text comes from the innermost paragraph or code block.
 */
#include "office/document/DocPlainText.h"

namespace corbelia {

QString docInlineText(const std::vector<DocInline>& inlines)
{
    QString out;
    for (const DocInline& in : inlines) {
        switch (in.kind) {
        case DocInline::Kind::text:
            // Thin spaces on both sides set inline code apart from the words around it.
            out += in.marks.code ? u'\u2009' + in.text + u'\u2009' : in.text;
            break;
        case DocInline::Kind::picture:
            break;
        case DocInline::Kind::checkbox:
            out += in.checked ? u'\u2611' : u'\u2610';
            break;
        case DocInline::Kind::lineBreak:
            out += u'\n';
            break;
        }
    }
    return out;
}

QString docPlainText(const std::vector<DocBlock>& blocks)
{
    QString out;
    for (const DocBlock& b : blocks) {
        switch (b.kind) {
        case DocBlock::Kind::paragraph:
        case DocBlock::Kind::item:
        case DocBlock::Kind::continuation:
        case DocBlock::Kind::task:
            out += docInlineText(b.inlines) + QStringLiteral("\n\n");
            break;
        case DocBlock::Kind::pre:
        case DocBlock::Kind::code:
            out += b.text + QStringLiteral("\n\n");
            break;
        case DocBlock::Kind::table:
            for (const DocRow& row : b.rows)
                for (const DocCell& cell : row.cells) out += docPlainText(cell.blocks);
            break;
        case DocBlock::Kind::quote:
            out += docPlainText(b.children);
            break;
        // Asides and sections are left out whole: their children and text are not looked at.
        case DocBlock::Kind::aside:
        case DocBlock::Kind::section:
        case DocBlock::Kind::rule:
            break;
        }
    }
    return out;
}

} // namespace corbelia
