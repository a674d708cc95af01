#pragma once

#include "pages/document/PageStyle.h"

#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

class QTextBlock;

namespace corbelia {

// Colours the paragraphs of code blocks by their language: comments,
// strings, numbers, called names and keywords. The colours are the block
// layout's own display formats, never formats of the text, so they are not
// saved, copied or undone. Main thread only.
class CodeColours {
public:
    struct Span {
        int location = 0;
        int length = 0;
        QColor colour;
        bool operator==(const Span&) const = default;
    };

    // Language name to its lower-case keywords; "ts" always exists.
    static const QHash<QString, QSet<QString>>& keywords();
    // The language whose keywords and pattern a block's language name uses:
    // lower-cased, aliases of "ts" folded, unknown names read as "ts".
    static QString language(const QString& name);
    // The compiled pattern of a language from the table, or none when it did
    // not compile (remembered).
    static const std::optional<QRegularExpression>& pattern(const QString& language);

    // The coloured runs of one paragraph of code, in match order.
    static std::vector<Span> spans(const QString& text, const QString& languageName,
                                   const PageStyle::Palette& palette);
    // Brings the display formats of a paragraph up to date before it is
    // drawn: a code paragraph gets its spans, any other paragraph loses
    // colours it kept from being code. True when something changed.
    static bool apply(const QTextBlock& block, const PageStyle::Palette& palette);
};

} // namespace corbelia
