#pragma once

#include <QString>
#include <optional>

namespace corbelia {

// The paragraph kinds of page rich text. They belong to the page document,
// but live here because the library keeps page excerpts as (Block, text)
// lines without looking into them.
enum class Block { p, h1, h2, h3, h4, h5, h6, ul, ol, todo, done, quote, code, hr, raw };

QString toText(Block block);
std::optional<Block> blockFromText(const QString& text);

// One line of a page excerpt.
struct ExcerptLine {
    Block block = Block::p;
    QString text;
    bool operator==(const ExcerptLine&) const = default;
};

} // namespace corbelia
