/*
 * Colours text by running one joined regular expression per language over it. regex() wraps each
 * rule of a language's Entry in a capturing group, so the group that took part in a match tells
 * attributed() which rule it was. Matches are painted into an array with one kind per UTF-16 unit,
 * which is then folded into runs, and formatRanges turns the runs into text formats. Tables and
 * compiled expressions are built on first use and shared between threads, while each call makes
 * its own matchers.
 */
#include "viewers/text/Highlight.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <memory>
#include <mutex>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace corbelia::Highlight {

namespace {

// What a matched rule means: a colour class, an identifier coloured only
// when it is a keyword, an identifier before "(" (keyword or function), or
// a markup tag coloured in parts.
struct Rule {
    enum class Type { kind, word, call, tag };
    Type type = Type::kind;
    // Used as it stands for Type::kind only: word and call choose kw or fn by the keyword set, and
    // tag paints its parts through colourTag.
    Kind kind = Kind::kw;
};

struct Entry {
    // Order is precedence where two rules can match at the same character; otherwise the match
    // that starts first wins. Patterns must use only non-capturing groups, "(?:", since a
    // capturing one would shift the group numbers that attributed() maps back to rules.
    std::vector<std::pair<QString, Rule>> rules;
    QSet<QString> keywords;
    // When set, an identifier is lowered before the keyword lookup, so the keyword list itself
    // must be in lower case.
    bool lowercase = false;
};

Rule of(Kind kind) { return Rule{Rule::Type::kind, kind}; }
const Rule word{Rule::Type::word, Kind::kw};
const Rule call{Rule::Type::call, Kind::kw};
const Rule tag{Rule::Type::tag, Kind::kw};

// "(?![\s\S])" holds only at the end of the input, so a block comment that is never closed is
// coloured to the end. "." stops at a line break, which is why "[\s\S]" is used to cross lines.
const QString P1 = QStringLiteral(R"re(\/\/.*|\/\*[\s\S]*?(?:\*\/|(?![\s\S])))re");
const QString P2 = QStringLiteral(R"re(\/\*[\s\S]*?(?:\*\/|(?![\s\S])))re");
// The closing quote is optional, so an unfinished string is still coloured. Backtick strings may
// cross lines; the other two stop at the line break, which keeps a stray quote from colouring the
// rest of the text.
const QString P3 = QStringLiteral(R"re(`(?:[^`\\]|\\[\s\S])*`?|"(?:[^"\\\n]|\\.)*"?|'(?:[^'\\\n]|\\.)*'?)re");
// Takes forms such as "0x1F", "1_000.5e-3" and "10n". The word boundaries at both ends keep it
// from matching the digits of "12px" or "x2".
const QString P4 = QStringLiteral(R"re(\b(?:0[xXbBoO][\da-fA-F_]+|\d[\d_]*(?:\.\d+)?(?:[eE][+-]?\d+)?)n?\b)re");
// The parenthesis is only looked at, not consumed, so the next match can start right after the
// name. In a list it must stand before P6, which would match the same name first.
const QString P5 = QStringLiteral(R"re([A-Za-z_$][\w$]*(?=\s*\())re");
const QString P6 = QStringLiteral(R"re([A-Za-z_$][\w$]*)re");
const QString P7 = QStringLiteral(R"re("(?:[^"\\\n]|\\.)*"?|'(?:[^'\\\n]|\\.)*'?)re");
// Shell quoting: both forms may cross lines, and a backslash escapes only within double quotes.
const QString P8 = QStringLiteral(R"re("(?:[^"\\]|\\[\s\S])*"?|'[^']*'?)re");
// "#" opens a comment only at a line's start or after a blank, so "$#" and "a#b" are left alone.
// The blank before it is part of the match.
const QString P9 = QStringLiteral(R"re((?:^|[ \t])#.*)re");
const QString P10 = QStringLiteral(R"re(<!--[\s\S]*?(?:-->|(?![\s\S])))re");
// The triple quotes come first; otherwise the first two quotes of an opening triple would match as
// an empty string.
const QString P11 = QStringLiteral(
    R"re("""[\s\S]*?(?:"""|(?![\s\S]))|'''[\s\S]*?(?:'''|(?![\s\S]))|"(?:[^"\\\n]|\\.)*"?|'(?:[^'\\\n]|\\.)*'?)re");

QSet<QString> words(const char* list)
{
    QSet<QString> out;
    for (const QString& w : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts)) out.insert(w);
    return out;
}

// Comments and strings are matched whole, so a keyword or number inside one is never tried on its
// own. The patterns are compiled later, by regex(), and one that doesn't compile leaves its whole
// language uncoloured.
QHash<Language, Entry> buildRules()
{
    QHash<Language, Entry> t;
    t[Language::js] = {{{P1, of(Kind::com)},
                        {P3, of(Kind::str)},
                        {QStringLiteral(R"re(@[\w.]+)re"), of(Kind::fn)},
                        {P4, of(Kind::num)},
                        {P5, call},
                        {P6, word}},
                       words("import export from const let var function return if else for while do of in new class "
                             "extends implements type interface enum namespace declare abstract readonly private "
                             "protected public static async await yield true false null undefined default as switch "
                             "case break continue throw try catch finally typeof instanceof void delete this super "
                             "get set satisfies keyof infer"),
                       false};
    // One keyword list serves all the extensions mapped to this entry, so "func" is coloured in a
    // C++ file too. The directive rule takes the "#" and the word after it; the rest of that line
    // is left to the other rules.
    t[Language::c] = {{{P1, of(Kind::com)},
                       {P3, of(Kind::str)},
                       {QStringLiteral(R"re(^[ \t]*#[ \t]*\w+)re"), of(Kind::kw)},
                       {QStringLiteral(R"re(@[\w.]+)re"), of(Kind::fn)},
                       {P4, of(Kind::num)},
                       {P5, call},
                       {P6, word}},
                      words("if else for while do switch case break continue return goto default struct union enum "
                            "typedef sizeof static const extern volatile register inline void int char short long "
                            "float double signed unsigned bool true false null nullptr NULL class public private "
                            "protected internal virtual override final abstract new delete this super throw throws "
                            "try catch finally import package namespace using template typename auto func go defer "
                            "chan map range select type interface var let fn impl trait pub mut match mod use crate "
                            "self Self where loop as dyn async await yield val fun object when is in out data sealed "
                            "companion init protocol extension guard weak some any nil echo function foreach elseif "
                            "require include string"),
                      false};
    t[Language::python] = {{{QStringLiteral("#.*"), of(Kind::com)},
                            {P11, of(Kind::str)},
                            {QStringLiteral(R"re(@[\w.]+)re"), of(Kind::fn)},
                            {P4, of(Kind::num)},
                            {P5, call},
                            {P6, word}},
                           words("def return import from as if elif else for in while class with try except finally "
                                 "raise pass break continue yield lambda not and or is None True False global "
                                 "nonlocal async await assert del match case self print"),
                           false};
    // Also used for the R, Perl and Elixir extensions, which is why words such as "my", "sub" and
    // "TRUE" are listed. Symbols such as ":name" take the number colour.
    t[Language::ruby] = {{{QStringLiteral("#.*"), of(Kind::com)},
                          {P11, of(Kind::str)},
                          {QStringLiteral(R"re(@[\w.]+)re"), of(Kind::fn)},
                          {QStringLiteral(R"re(:[A-Za-z_]\w*)re"), of(Kind::num)},
                          {P4, of(Kind::num)},
                          {P5, call},
                          {P6, word}},
                         words("def end class module if elsif else unless while until do return require "
                               "require_relative include extend attr_accessor attr_reader nil true false self yield "
                               "begin rescue ensure then case when in and or not my sub use local next function TRUE "
                               "FALSE NULL"),
                         false};
    // The long form "--[[" is tried before "--.*", which would otherwise match first and end the
    // comment at the line break.
    t[Language::lua] = {{{QStringLiteral(R"re(--\[\[[\s\S]*?(?:\]\]|(?![\s\S]))|--.*)re"), of(Kind::com)},
                         {P3, of(Kind::str)},
                         {P4, of(Kind::num)},
                         {P5, call},
                         {P6, word}},
                        words("local function end if then else elseif for in do while repeat until return nil true "
                              "false and or not break"),
                        false};
    // The name rule takes hyphens along, so "set-up" is looked up whole and "set" isn't coloured
    // within it. With no call rule, a name that isn't a keyword stays plain.
    t[Language::shell] = {{{P9, of(Kind::com)},
                           {P8, of(Kind::str)},
                           {QStringLiteral(R"re(\$\{[^}\n]*\}?|\$\(\w+\)|\$\w+|\$[@*#?$!-])re"), of(Kind::fn)},
                           {QStringLiteral(R"re(\b\d+\b)re"), of(Kind::num)},
                           {QStringLiteral(R"re([A-Za-z_][\w-]*)re"), word}},
                          words("if then else elif fi for while until do done case esac in function return export "
                                "local readonly declare set unset echo cd source alias exit shift trap eval exec sudo"),
                          false};
    // Instructions need no keyword list: the first word of a line counts as one if a blank follows
    // it.
    t[Language::dockerfile] = {{{P9, of(Kind::com)},
                                {QStringLiteral(R"re(^[ \t]*[A-Za-z]+(?=[ \t]))re"), of(Kind::kw)},
                                {P8, of(Kind::str)},
                                {QStringLiteral(R"re(\$\{[^}\n]*\}?|\$\w+)re"), of(Kind::fn)},
                                {QStringLiteral(R"re(\b\d+\b)re"), of(Kind::num)}},
                               {},
                               false};
    // The last rule tells a property from a selector by what follows the colon: the line must
    // reach ";" or "}" before any "{", or end in something other than a comma or brace. So "color"
    // in "color: red;" is coloured, while "a" in "a:hover {" is not.
    t[Language::css] = {
        {{P2, of(Kind::com)},
         {P7, of(Kind::str)},
         {QStringLiteral(R"re(@[\w-]+|!important)re"), of(Kind::kw)},
         {QStringLiteral(R"re(#[\da-fA-F]{3,8}\b)re"), of(Kind::num)},
         {QStringLiteral(R"re(\b\d+(?:\.\d+)?(?:%|[a-zA-Z]+\b)?|\B\.\d+(?:%|[a-zA-Z]+\b)?)re"), of(Kind::num)},
         {QStringLiteral(R"re([\w-]+(?=\())re"), of(Kind::fn)},
         {QStringLiteral(R"re(-*[A-Za-z_][\w-]*(?=\s*:(?:[^{};\n]*[;}]|[^{};\n]*[^{};,\s][ \t]*$)))re"),
          of(Kind::fn)}},
        {},
        false};
    // The key rule must precede the string rule, since both start at a quote. It needs the closing
    // quote and a colon after it; a string without them falls to the next rule.
    t[Language::json] = {{{P1, of(Kind::com)},
                          {QStringLiteral(R"re("(?:[^"\\\n]|\\.)*"(?=\s*:))re"), of(Kind::fn)},
                          {QStringLiteral(R"re("(?:[^"\\\n]|\\.)*"?)re"), of(Kind::str)},
                          {QStringLiteral(R"re(-?\b\d+(?:\.\d+)?(?:[eE][+-]?\d+)?\b)re"), of(Kind::num)},
                          {QStringLiteral(R"re(\b(?:true|false|null)\b)re"), of(Kind::kw)}},
                         {},
                         false};
    // The tag rule reads attribute values with their quotes, so a ">" inside quotes doesn't end
    // the tag. The final ">" is optional, which lets an unfinished tag be coloured.
    t[Language::markup] = {
        {{P10, of(Kind::com)},
         {QStringLiteral(R"re(<!\[CDATA\[[\s\S]*?(?:\]\]>|(?![\s\S])))re"), of(Kind::str)},
         {QStringLiteral(R"re(<![A-Za-z][^>]*>?|<\?[\s\S]*?(?:\?>|(?![\s\S])))re"), of(Kind::com)},
         {QStringLiteral(
              R"re(<\/?[A-Za-z][\w:.-]*(?:\s+[^\s=/>"']+(?:\s*=\s*(?:"[^"]*"?|'[^']*'?|[^\s>"']+))?)*\s*\/?>?)re"),
          tag},
         {QStringLiteral(R"re(&(?:#\d+|#x[\da-fA-F]+|[A-Za-z]\w*);)re"), of(Kind::num)}},
        {},
        false};
    // The rule for quotes and dividers stands before the one for list markers, so "* * *" is
    // coloured whole as a divider rather than as a list item's "*".
    t[Language::markdown] = {
        {{P10, of(Kind::com)},
         {QStringLiteral(R"re(^#{1,6}[ \t].*$)re"), of(Kind::kw)},
         {QStringLiteral(R"re(^[ \t]*>.*$|^[ \t]*(?:[-*_][ \t]*){3,}$)re"), of(Kind::com)},
         {QStringLiteral(R"re(^[ \t]*(?:[-*+]|\d+[.)])(?=[ \t]))re"), of(Kind::num)},
         {QStringLiteral(R"re(`[^`\n]+`)re"), of(Kind::str)},
         {QStringLiteral(R"re(!?\[[^\]\n]*\]\([^)\n]*\)|<https?:[^>\s]+>|https?:\/\/[^\s)>\]]+)re"), of(Kind::fn)},
         {QStringLiteral(R"re(\*\*[^*\n]+\*\*|__[^_\n]+__)re"), of(Kind::kw)}},
        {},
        false};
    // A key's colon must be followed by a blank or the line's end, so "a:b" holds no key. A list
    // dash belongs to the match: in "- name: x" the coloured part is "- name".
    t[Language::yaml] = {{{P9, of(Kind::com)},
                          {QStringLiteral(R"re(^---[ \t]*$|^\.\.\.[ \t]*$)re"), of(Kind::com)},
                          {QStringLiteral(R"re(^[ \t]*(?:-[ \t]+)?[^\s:#'"-][^:#\n]*?(?=:(?:[ \t]|$)))re"), of(Kind::fn)},
                          {P7, of(Kind::str)},
                          {QStringLiteral(R"re([&*][\w-]+)re"), of(Kind::num)},
                          {QStringLiteral(R"re(-?\b\d+(?:\.\d+)?\b)re"), of(Kind::num)},
                          {QStringLiteral(R"re(\b(?:true|false|null|yes|no|on|off)\b)re"), of(Kind::kw)}},
                         {},
                         false};
    // Serves INI and properties files as well, hence ";" as a comment sign and ":" as an
    // alternative to "=" after a key.
    t[Language::toml] = {
        {{QStringLiteral(R"re((?:^|[ \t])[#;].*)re"), of(Kind::com)},
         {QStringLiteral(R"re(^[ \t]*\[[^\]\n]*\]+)re"), of(Kind::kw)},
         {QStringLiteral(R"re(^[ \t]*[\w."-]+(?=[ \t]*[=:]))re"), of(Kind::fn)},
         {QStringLiteral(R"re("""[\s\S]*?(?:"""|(?![\s\S]))|"(?:[^"\\\n]|\\.)*"?|'(?:[^'\\\n]|\\.)*'?)re"),
          of(Kind::str)},
         {QStringLiteral(R"re(-?\b\d+(?:\.\d+)?\b)re"), of(Kind::num)},
         {QStringLiteral(R"re(\b(?:true|false)\b)re"), of(Kind::kw)}},
        {},
        false};
    // A doubled quote continues the string, so 'it''s' is one match. The final true makes "SELECT"
    // and "select" the same keyword.
    t[Language::sql] = {{{QStringLiteral(R"re(--.*|\/\*[\s\S]*?(?:\*\/|(?![\s\S])))re"), of(Kind::com)},
                         {QStringLiteral(R"re('(?:[^']|'')*'?|"[^"\n]*"?)re"), of(Kind::str)},
                         {P4, of(Kind::num)},
                         {P5, call},
                         {P6, word}},
                        words("select from where join left right inner outer full cross on group by order desc asc "
                              "limit offset as and or not null count distinct filter interval now insert into values "
                              "update set delete create table view index drop alter add column primary key foreign "
                              "references unique default with case when then else end is in exists between like "
                              "ilike union all returning begin commit rollback"),
                        true};
    // File headers come first: "+++ b/x" and "--- a/x" would otherwise match the rules for added
    // and removed lines. The blank they require leaves "+++x" to the added lines.
    t[Language::diff] = {{{QStringLiteral(R"re(^(?:diff|index|---|\+\+\+) .*$)re"), of(Kind::com)},
                          {QStringLiteral(R"re(^@@.*$)re"), of(Kind::fn)},
                          {QStringLiteral(R"re(^\+.*$)re"), of(Kind::str)},
                          {QStringLiteral(R"re(^-.*$)re"), of(Kind::num)}},
                         {},
                         false};
    return t;
}

const QHash<Language, Entry>& rules()
{
    // Initialised once even when several threads arrive together, and constant afterwards, so
    // reading it takes no lock.
    static const QHash<Language, Entry> table = buildRules();
    return table;
}

const QHash<QString, Language>& extensions()
{
    // Keys are in lower case and without the dot, the form language() looks up. An extension
    // repeated in a later list would take that list's language.
    static const QHash<QString, Language> table = [] {
        const std::vector<std::pair<Language, const char*>> lists = {
            {Language::js, "js jsx mjs cjs ts tsx mts cts"},
            {Language::c, "c h cc cpp cxx hpp cs java kt kts swift go rs scala php dart groovy gradle proto graphql "
                          "gql fs"},
            {Language::python, "py pyi"},
            {Language::ruby, "rb r pl pm ex exs"},
            {Language::lua, "lua"},
            {Language::shell, "sh bash zsh fish ps1 env"},
            {Language::css, "css scss sass less"},
            {Language::json, "json jsonl ndjson ipynb map"},
            {Language::markup, "html htm xhtml xml svg vue svelte astro plist"},
            {Language::markdown, "md markdown mdx"},
            {Language::yaml, "yaml yml"},
            {Language::toml, "toml ini cfg conf properties editorconfig gitconfig npmrc"},
            {Language::sql, "sql"},
            {Language::diff, "diff patch"},
        };
        QHash<QString, Language> out;
        for (const auto& [language, list] : lists)
            for (const QString& extension : QString::fromLatin1(list).split(u' ')) out.insert(extension, language);
        return out;
    }();
    return table;
}

// Both string types hold UTF-16, so the positions ICU reports are valid as they are in the
// QString.
icu::UnicodeString unicode(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

// Returns null if the pattern doesn't compile; callers must test for it.
std::unique_ptr<icu::RegexPattern> compile(const QString& pattern, uint32_t flags)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse{};
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(unicode(pattern), flags, parse, status));
    if (U_FAILURE(status)) return nullptr;
    return compiled;
}

// The combined expressions, compiled once per language under one lock; a
// failed compilation is not cached, so the next call tries again.
const icu::RegexPattern* regex(Language language)
{
    static std::mutex lock;
    static QHash<Language, std::shared_ptr<icu::RegexPattern>> cache;
    std::lock_guard guard(lock);
    // The pointer stays valid after the lock is released: entries are never removed or replaced,
    // and a growing hash moves the shared pointers, not the patterns.
    if (const auto it = cache.constFind(language); it != cache.constEnd()) return it->get();
    const auto entry = rules().constFind(language);
    if (entry == rules().constEnd()) return nullptr;
    QStringList wrapped;
    // Rule 0 becomes group 1, rule 1 group 2 and so on; attributed() subtracts the 1 again.
    for (const auto& [pattern, rule] : entry->rules) wrapped << u'(' + pattern + u')';
    // Multiline mode lets "^" and "$" match at each line, which the rules for headings, keys and
    // diff lines depend on.
    std::unique_ptr<icu::RegexPattern> compiled = compile(wrapped.join(u'|'), UREGEX_MULTILINE);
    if (!compiled) return nullptr;
    std::shared_ptr<icu::RegexPattern> shared(std::move(compiled));
    cache.insert(language, shared);
    return shared.get();
}

// Group 1 is the name without the bracket or slash. Unlike in regex(), a failed compilation is
// kept as null for good, and colourTag then skips the name.
const icu::RegexPattern* tagName()
{
    static const std::unique_ptr<icu::RegexPattern> pattern = compile(QStringLiteral(R"re(^<\/?([^\s/>]+))re"), 0);
    return pattern.get();
}

// Group 1 is the attribute's name, group 2 its value with the quotes. An attribute without a value
// leaves group 2 unset, with a start of -1. The leading space is required, so the tag's own name
// is not taken for an attribute.
const icu::RegexPattern* tagAttribute()
{
    static const std::unique_ptr<icu::RegexPattern> pattern =
        compile(QStringLiteral(R"re(\s([^\s=/>"']+)(?:\s*=\s*("[^"]*"?|'[^']*'?|[^\s>"']+))?)re"), 0);
    return pattern.get();
}

// Marks an uncoloured unit. Kind values start at 0, so -1 can't clash with one; the array's type
// is signed char because plain char may be unsigned.
constexpr signed char plain = -1;

// Tells whether a boundary falls between the two halves of a surrogate pair. The text's start and
// end never do.
bool splitsPair(const QString& text, int at)
{
    return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate();
}

// Drops the whole range if it is empty, leaves the array or would cut a surrogate pair at either
// edge, so no run starts or ends inside a character.
void paint(std::vector<signed char>& kinds, const QString& text, int start, int end, Kind kind)
{
    if (start < 0 || end > int(kinds.size()) || start >= end) return;
    if (splitsPair(text, start) || splitsPair(text, end)) return;
    std::fill(kinds.begin() + start, kinds.begin() + end, static_cast<signed char>(kind));
}

// Positions in the tag are shifted by `at` to positions in the text. For an "a" tag with href="x"
// found at 10, the name is painted at 11 to 12, "href" at 13 to 17 and the quoted value at 18 to
// 21, ends excluded. Brackets, blanks and "=" stay plain.
void colourTag(const QString& tagText, int at, const QString& text, std::vector<signed char>& kinds)
{
    const icu::UnicodeString tag = unicode(tagText);
    UErrorCode status = U_ZERO_ERROR;
    if (const icu::RegexPattern* name = tagName()) {
        std::unique_ptr<icu::RegexMatcher> m(name->matcher(tag, status));
        if (U_SUCCESS(status) && m->find(status) && U_SUCCESS(status)) {
            const int32_t s = m->start(1, status), e = m->end(1, status);
            if (U_SUCCESS(status) && s >= 0) paint(kinds, text, at + s, at + e, Kind::kw);
        }
    }
    // ICU calls do nothing when handed a failed status, so it is reset; trouble with the name must
    // not cost the attributes their colours.
    status = U_ZERO_ERROR;
    if (const icu::RegexPattern* attribute = tagAttribute()) {
        std::unique_ptr<icu::RegexMatcher> m(attribute->matcher(tag, status));
        while (U_SUCCESS(status) && m->find(status) && U_SUCCESS(status)) {
            const int32_t s1 = m->start(1, status), e1 = m->end(1, status);
            if (U_SUCCESS(status) && s1 >= 0) paint(kinds, text, at + s1, at + e1, Kind::fn);
            const int32_t s2 = m->start(2, status), e2 = m->end(2, status);
            if (U_SUCCESS(status) && s2 >= 0) paint(kinds, text, at + s2, at + e2, Kind::str);
        }
    }
}

} // namespace

// The array follows the order of enum Language and is indexed by it, so a new language needs its
// name at the same place here.
QString name(Language language)
{
    static const char* names[] = {"js",   "c",    "python",   "ruby", "lua",  "shell", "dockerfile", "css",
                                  "json", "markup", "markdown", "yaml", "toml", "sql",   "diff"};
    return QString::fromLatin1(names[static_cast<int>(language)]);
}

// Tries the whole file name, then the extension, then the MIME type, and stops at the first hit.
// The type therefore matters only for names the two tables don't know.
std::optional<Language> language(const QString& path, const QString& mime)
{
    const QString lower = QFileInfo(path).fileName().toLower();
    static const QHash<QString, Language> names = {
        {QStringLiteral("dockerfile"), Language::dockerfile}, {QStringLiteral("makefile"), Language::shell},
        {QStringLiteral(".env"), Language::shell},           {QStringLiteral(".bashrc"), Language::shell},
        {QStringLiteral(".zshrc"), Language::shell},         {QStringLiteral(".gitignore"), Language::shell},
        {QStringLiteral(".gitconfig"), Language::toml},
    };
    if (const auto it = names.constFind(lower); it != names.constEnd()) return *it;
    // The last dot starts the extension, unless it is the name's first
    // character and the only dot (".npmrc" then has the extension "npmrc").
    const qsizetype dot = lower.lastIndexOf(u'.');
    // A name that ends in a dot has no extension and goes on to the MIME type.
    if (dot >= 0 && dot + 1 < lower.size()) {
        if (const auto it = extensions().constFind(lower.mid(dot + 1)); it != extensions().constEnd()) return *it;
    }
    // Parameters are cut off and blanks trimmed: "text/html; charset=utf-8" becomes "text/html".
    const QStringList pieces = mime.split(u';', Qt::SkipEmptyParts);
    QString type = pieces.isEmpty() ? QString() : pieces.first();
    qsizetype from = 0, to = type.size();
    auto horizontal = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (from < to && horizontal(type.at(from))) ++from;
    while (to > from && horizontal(type.at(to - 1))) --to;
    type = type.mid(from, to - from).toLower();
    // The suffix test also takes in compound types such as "image/svg+xml", as the next one does
    // "application/ld+json".
    if (type == u"text/html" || type.endsWith(QStringLiteral("xml"))) return Language::markup;
    if (type.endsWith(QStringLiteral("json"))) return Language::json;
    if (type == u"text/css") return Language::css;
    if (type.contains(QStringLiteral("javascript")) || type.contains(QStringLiteral("typescript"))) return Language::js;
    if (type.contains(QStringLiteral("markdown"))) return Language::markdown;
    if (type == u"text/x-python") return Language::python;
    if (type.contains(QStringLiteral("yaml"))) return Language::yaml;
    return std::nullopt;
}

// Both palettes are indexed by Kind, in the order kw, str, com, num, fn. The values carry no
// alpha, which fromRgb ignores, giving an opaque colour.
QColor colour(Kind kind, bool dark)
{
    static const QRgb light[] = {0x7444B4, 0x1D7D3E, 0x6E6C66, 0xB95115, 0x1762B6};
    static const QRgb darkPalette[] = {0xC9A6FF, 0x7EE2A0, 0xA0A0A5, 0xFFAB70, 0x79B8FF};
    return QColor::fromRgb((dark ? darkPalette : light)[static_cast<int>(kind)]);
}

std::vector<Run> attributed(const QString& text, std::optional<Language> language, int limit)
{
    if (!language || text.isEmpty()) return {};
    const icu::RegexPattern* pattern = regex(*language);
    // Indexing a const QHash returns a value; binding it to a reference keeps that copy, and
    // `meaning` below, alive for the whole call.
    const Entry& entry = rules()[*language];
    if (!pattern) return {};
    // A negative limit counts as 0, and one past the text as its length.
    const int end = int(std::min<qsizetype>(std::max(limit, 0), text.size()));
    // The matcher refers to this string without copying it, so it must outlive the matcher.
    const icu::UnicodeString source = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(source, status));
    if (U_FAILURE(status)) return {};
    // Opaque, anchoring bounds: lookahead stops at the end, "^" and "$" match there.
    matcher->region(0, end, status);
    std::vector<signed char> kinds(size_t(end), plain);
    const int groups = int(entry.rules.size());
    // If ICU fails part way, for instance when backtracking exhausts its stack, the loop ends:
    // what was painted stays and the rest is plain.
    while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) {
        // A group that took no part starts at -1. Only one alternative matches at a time, so the
        // first group with a start is the rule.
        int rule = -1;
        for (int g = 1; g <= groups; ++g)
            if (matcher->start(g, status) >= 0) {
                rule = g - 1;
                break;
            }
        if (rule < 0) continue;
        const int start = matcher->start(status), stop = matcher->end(status);
        if (U_FAILURE(status)) break;
        const QString matched = text.mid(start, stop - start);
        const Rule& meaning = entry.rules[size_t(rule)].second;
        Kind kind = meaning.kind;
        if (meaning.type == Rule::Type::tag) {
            colourTag(matched, start, text, kinds);
            continue;
        }
        if (meaning.type == Rule::Type::word || meaning.type == Rule::Type::call) {
            const bool keyword = entry.keywords.contains(entry.lowercase ? matched.toLower() : matched);
            // In "if (foo(x" the call rule matches "if", a keyword, and "foo", which becomes a
            // function; "x" matches the word rule, is no keyword and stays plain.
            if (!keyword && meaning.type == Rule::Type::word) continue;
            kind = keyword ? Kind::kw : Kind::fn;
        }
        paint(kinds, text, start, stop, kind);
    }
    std::vector<Run> runs;
    // Joins neighbours of equal kind and skips plain ones: kinds 0 0 -1 1 give a kw run at 0 of
    // length 2 and a str run at 3 of length 1. Since j starts at i + 1, each pass moves forward.
    for (int i = 0; i < end;) {
        const signed char k = kinds[size_t(i)];
        int j = i + 1;
        while (j < end && kinds[size_t(j)] == k) ++j;
        if (k != plain) runs.push_back({i, j - i, static_cast<Kind>(k)});
        i = j;
    }
    return runs;
}

// An unknown language needs no test here, as attributed() returns no runs for it.
QList<QTextLayout::FormatRange> formatRanges(const QString& text, const QString& name, const QString& mime, int limit)
{
    QList<QTextLayout::FormatRange> ranges;
    for (const Run& run : attributed(text, language(name, mime), limit)) {
        QTextLayout::FormatRange range;
        range.start = run.start;
        range.length = run.length;
        range.format.setForeground(colour(run.kind));
        ranges.append(range);
    }
    return ranges;
}

} // namespace corbelia::Highlight
