#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace corbelia {

// A small reader of RTF as word processors and text editors put it on the
// pasteboard: paragraphs with their list levels, and text runs with bold,
// italic, strike, underline and links. Groups, Unicode escapes (with their
// \ucN fallbacks), code page bytes, HYPERLINK fields and list tables are
// understood; every other destination is skipped. It never recurses, so
// hostile nesting cannot exhaust the stack.
class RTFReader {
public:
    struct Run {
        QString text;
        bool bold = false;
        bool italic = false;
        bool strike = false;
        bool underline = false;
        std::optional<QString> link;
        bool operator==(const Run&) const = default;
    };
    struct Paragraph {
        // The marker formats of the text lists holding the paragraph,
        // outermost first ("{decimal}", "{lower-roman}", "{disc}", ...);
        // empty outside lists.
        QStringList lists;
        std::vector<Run> runs;
        QString text() const;
    };

    // None when the data is not RTF (it must open with "{\rtf").
    static std::optional<std::vector<Paragraph>> read(const QByteArray& rtf);

    // Groups nest at most this deep; deeper ones are read as part of the
    // deepest group.
    static constexpr int maximumDepth = 256;
};

} // namespace corbelia
