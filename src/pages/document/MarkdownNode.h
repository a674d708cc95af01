#pragma once

#include "pages/document/PageMarkdown.h"

#include <QByteArray>
#include <QJsonObject>
#include <vector>

namespace corbelia {

class ByteWriter;

// A block of a page document as the Markdown reader builds it: plain values,
// written once as JSON text by the project's writer, or made a QJsonObject
// where a caller wants one. Building Qt's JSON values node by node cost most
// of an import (each string converted going in and again going out); the
// text is the same bytes JSONWriter gives for the object, its keys in the
// object's sorted order.
struct MarkdownNode {
    enum class Kind : unsigned char {
        paragraph,
        heading,
        codeBlock,
        horizontalRule,
        blockquote,
        bulletList,
        orderedList,
        taskList,
        listItem,
        taskItem,
        table,
        tableRow,
        tableHeader,
        tableCell,
    };
    enum class Align : unsigned char { none, left, center, right };

    Kind kind = Kind::paragraph;
    int level = 1;                    // a heading's
    qint64 start = 1;                 // an ordered list's first number
    bool checked = false;             // a task item's
    Align align = Align::none;        // a table cell's
    QString language;                 // a code block's, when it names one
    std::vector<MarkdownNode> blocks; // a container's content
    PageMarkdown::Inlines inlines;    // a paragraph's, heading's or code block's

    explicit MarkdownNode(Kind kind, std::vector<MarkdownNode> blocks = {});
    MarkdownNode(Kind kind, PageMarkdown::Inlines inlines);

    void write(ByteWriter& out) const;
    QJsonObject object() const;
};

// The inline nodes' JSON array, as JSONWriter writes PageMarkdown::json's.
void appendInlinesJSON(ByteWriter& out, const PageMarkdown::Inlines& nodes);

} // namespace corbelia
