#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace corbelia {

// Page documents as Markdown and back, in the dialect that the reader reads
// back what the writer writes: mentions as links to "node:" and the id,
// underline as tags, tables with alignment rows. Pure functions.
class PageMarkdown {
public:
    enum class Context { block, heading, cell };
    // Asked first about every inline node that is neither text nor a hard break.
    using Render = std::function<std::optional<QString>(const QJsonObject&)>;

    // Writing.
    static QString markdown(const QString& json);
    static QString markdown(const QJsonArray& blocks);
    static QString markdownBlock(const QJsonObject& block);
    static QString listItem(const QJsonObject& item, const QString& listType, qint64& counter);
    static QString headingText(const QJsonArray& content, const Render& render);
    static QString inlineMarkdown(const QJsonArray& nodes, Context context, const Render& render);
    static QString escapeText(const QString& text, bool brackets, bool strikeRule, std::optional<QChar> next);
    static QString escapeLineStart(const QString& text);
    static QString codeSpan(const QString& text);
    static QString destination(const QString& href);
    // Backticks, one more than the longest run opening a line of the code, at least 3.
    static QString codeFence(const QString& code);

    // Reading.
    struct Span {
        QJsonObject node;
        qsizetype first = 0;
        qsizetype end = 0;
    };
    static QJsonObject document(const QString& markdown);
    // The same document as the text JSONWriter writes for it, as a page
    // made from Markdown is stored, written without building its values.
    static QString documentJSON(const QString& markdown);
    static std::vector<Span> blocks(const QString& markdown);
    static QJsonArray inlines(QStringView text);

    // The reader's inline nodes as plain values, marked and merged before
    // they become JSON once: JSON values are costly to build and to change.
    enum class MarkType : unsigned char { link, code, bold, italic, strike, underline };
    struct Mark {
        MarkType type;
        QString href; // links only
        bool operator==(const Mark&) const = default;
    };
    struct Inline {
        enum class Kind { text, hardBreak, mention } kind = Kind::text;
        QString text; // a mention's label
        QString id;   // a mention's item
        std::vector<Mark> marks;
    };
    using Inlines = std::vector<Inline>;
    static Inlines inlineNodes(QStringView text);
    static QJsonArray json(const Inlines& nodes);
    // Nesting of quotes, lists and link texts is read to this depth; deeper
    // markers are read as text, so hostile input cannot exhaust the stack.
    static constexpr int maximumDepth = 64;
};

} // namespace corbelia
