#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <optional>
#include <vector>

namespace corbelia {

// Syntax colouring of code and markup: the language comes from a file's name
// and MIME type, and each language is one ordered list of regular-expression
// rules joined into one expression (ICU syntax), run once over the text.
// There is no parsing and no state between calls; any thread.
namespace Highlight {

enum class Language { js, c, python, ruby, lua, shell, dockerfile, css, json, markup, markdown, yaml, toml, sql, diff };
enum class Kind { kw, str, com, num, fn };

// One coloured run of the text, in UTF-16 units; runs are sorted, never
// overlap, and touching matches of one colour are one run.
struct Run {
    int start = 0;
    int length = 0;
    Kind kind = Kind::kw;
    bool operator==(const Run&) const = default;
};

QString name(Language language);
std::optional<Language> language(const QString& name, const QString& mime);
// The coloured runs of `text` up to `limit` units; text past it and plain
// text (no language) carry none.
std::vector<Run> attributed(const QString& text, std::optional<Language> language, int limit);
QColor colour(Kind kind, bool dark = false);
// The runs of a file's text in the light palette, as text formats with
// their foreground set, the language found from the file's name and type;
// none for plain text.
QList<QTextLayout::FormatRange> formatRanges(const QString& text, const QString& name, const QString& mime, int limit);

} // namespace Highlight

} // namespace corbelia
