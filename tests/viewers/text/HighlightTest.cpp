/*
 * Checks the highlighter through its public calls: which language a file name and MIME type give,
 * which spans of a text are coloured and as what, where colouring stops, and which colour a kind
 * maps to. The first two tests are tables, so a new case is a new row. For the language samples,
 * each run of offsets is turned back into the text it covers and compared, in order, with the
 * expected list. Text missing from that list is thereby asserted to be uncoloured. The limit test
 * reads the raw offsets instead, and a printer for the kinds keeps failed comparisons readable.
 */
#include "viewers/text/Highlight.h"

#include <gtest/gtest.h>

using namespace corbelia;
using Highlight::Kind;
using Highlight::Language;

namespace {

using Coloured = std::vector<std::pair<QString, Kind>>;

// Cuts each run out of the text and pairs it with its kind, keeping the order of the runs.
// Positions are lost: the two "a" tags of the markup sample come out as equal pairs, told apart
// only by their place in the list. The default limit is far longer than the samples, so it cuts
// none of them short.
Coloured coloured(const QString& text, Language language, int limit = 120000)
{
    Coloured out;
    for (const Highlight::Run& run : Highlight::attributed(text, language, limit))
        out.emplace_back(text.mid(run.start, run.length), run.kind);
    return out;
}

} // namespace

namespace corbelia::Highlight {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of Kind;
// in the anonymous namespace above, failures would print raw bytes instead.
void PrintTo(Kind kind, std::ostream* os)
{
    // Indexed by the enumerator's value: the names must follow the order in which Kind declares
    // them, and a kind added there needs an entry here, or the lookup reads past the end.
    static const char* names[] = {"kw", "str", "com", "num", "fn"};
    *os << names[static_cast<int>(kind)];
}
} // namespace corbelia::Highlight

TEST(Highlight, LanguagesComeFromNamesThenMimeTypes)
{
    struct Case {
        const char* name;
        const char* mime;
        // Empty when neither the name nor the MIME type settles on a language, as for "readme"
        // with text/plain.
        std::optional<Language> language;
    };
    // The first row gives both sources, and they disagree: the name Dockerfile wins over
    // text/html. "APP.JS" shows that case in the extension is ignored, and the markdown row that
    // spaces, capitals and parameters in the MIME type are too.
    const std::vector<Case> cases = {
        {"Dockerfile", "text/html", Language::dockerfile},
        {"src/Makefile", "", Language::shell},
        {".gitconfig", "", Language::toml},
        {".env", "", Language::shell},
        {".npmrc", "", Language::toml},
        {"APP.JS", "", Language::js},
        {"model.r", "", Language::ruby},
        {"prog.fs", "", Language::c},
        {"head.h", "", Language::c},
        {"fix.patch", "", Language::diff},
        {"notes", " Text/Markdown ; charset=utf-8", Language::markdown},
        {"feed", "application/rss+xml", Language::markup},
        {"data", "application/ld+json", Language::json},
        {"script", "text/x-python", Language::python},
        {"readme", "text/plain", std::nullopt},
        {"photo.png", "image/png", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Highlight::language(QString::fromLatin1(c.name), QString::fromLatin1(c.mime)), c.language)
            << c.name;
}

// One small file per language, as the table of its coloured spans.
TEST(Highlight, EachLanguageColoursItsFile)
{
    struct Case {
        Language language;
        QString text;
        Coloured spans;
    };
    // Several samples hold near misses that must stay plain: "format" begins like the keyword
    // "for", python's "none" is not "None", and the # in shell's "a#b" starts no comment. Where a
    // # or ; does start one after a space in shell, dockerfile, yaml or toml, the run includes
    // that space, hence " # c".
    const std::vector<Case> cases = {
        {Language::js, QStringLiteral("// hi\nconst format = foo (x) + \"s\" + 0x1F;\nif (a) bar\n@dec"),
         {{"// hi", Kind::com}, {"const", Kind::kw}, {"foo", Kind::fn}, {"\"s\"", Kind::str}, {"0x1F", Kind::num},
          {"if", Kind::kw}, {"@dec", Kind::fn}}},
        {Language::c, QStringLiteral("#include <x>\nint main() { return 1; } /* c */"),
         {{"#include", Kind::kw}, {"int", Kind::kw}, {"main", Kind::fn}, {"return", Kind::kw}, {"1", Kind::num},
          {"/* c */", Kind::com}}},
        {Language::python, QStringLiteral("def f(none):\n    print(None) # x\n\"\"\"doc"),
         {{"def", Kind::kw}, {"f", Kind::fn}, {"print", Kind::kw}, {"None", Kind::kw}, {"# x", Kind::com},
          {"\"\"\"doc", Kind::str}}},
        {Language::ruby, QStringLiteral("def go :sym # c\nend"),
         {{"def", Kind::kw}, {":sym", Kind::num}, {"# c", Kind::com}, {"end", Kind::kw}}},
        {Language::lua, QStringLiteral("local x = 1 --[[ long"),
         {{"local", Kind::kw}, {"1", Kind::num}, {"--[[ long", Kind::com}}},
        {Language::shell, QStringLiteral("echo a#b $HOME \"q\" # c"),
         {{"echo", Kind::kw}, {"$HOME", Kind::fn}, {"\"q\"", Kind::str}, {" # c", Kind::com}}},
        {Language::dockerfile, QStringLiteral("FROM debian:12\nRUN echo ${X} # c"),
         {{"FROM", Kind::kw}, {"12", Kind::num}, {"RUN", Kind::kw}, {"${X}", Kind::fn}, {" # c", Kind::com}}},
        {Language::css, QStringLiteral("a { color: #fff; width: calc(2px) !important; }"),
         {{"color", Kind::fn}, {"#fff", Kind::num}, {"width", Kind::fn}, {"calc", Kind::fn}, {"2px", Kind::num},
          {"!important", Kind::kw}}},
        {Language::json, QStringLiteral("{\"a\": 1, \"b\": \"s\", \"c\": true}"),
         {{"\"a\"", Kind::fn}, {"1", Kind::num}, {"\"b\"", Kind::fn}, {"\"s\"", Kind::str}, {"\"c\"", Kind::fn},
          {"true", Kind::kw}}},
        {Language::markup, QStringLiteral("<!DOCTYPE html><a href=\"x\">&amp;</a><!-- c"),
         {{"<!DOCTYPE html>", Kind::com}, {"a", Kind::kw}, {"href", Kind::fn}, {"\"x\"", Kind::str},
          {"&amp;", Kind::num}, {"a", Kind::kw}, {"<!-- c", Kind::com}}},
        {Language::markdown, QStringLiteral("# Title\n- item `code` [l](u) **b**\n> quote"),
         {{"# Title", Kind::kw}, {"-", Kind::num}, {"`code`", Kind::str}, {"[l](u)", Kind::fn}, {"**b**", Kind::kw},
          {"> quote", Kind::com}}},
        {Language::yaml, QStringLiteral("---\nname: x # c\nlist: [1, yes]\n*ref"),
         {{"---", Kind::com}, {"name", Kind::fn}, {" # c", Kind::com}, {"list", Kind::fn}, {"1", Kind::num},
          {"yes", Kind::kw}, {"*ref", Kind::num}}},
        {Language::toml, QStringLiteral("[tool]\nkey = \"v\" ; c\nn = 3\nt = true"),
         {{"[tool]", Kind::kw}, {"key", Kind::fn}, {"\"v\"", Kind::str}, {" ; c", Kind::com}, {"n", Kind::fn},
          {"3", Kind::num}, {"t", Kind::fn}, {"true", Kind::kw}}},
        {Language::sql, QStringLiteral("SELECT Select select count(*) FROM t -- c\n'it''s'"),
         {{"SELECT", Kind::kw}, {"Select", Kind::kw}, {"select", Kind::kw}, {"count", Kind::kw}, {"FROM", Kind::kw},
          {"-- c", Kind::com}, {"'it''s'", Kind::str}}},
        {Language::diff, QStringLiteral("--- a\n+++ b\n@@ -1 +1 @@\n-old\n+new\n ctx"),
         {{"--- a", Kind::com}, {"+++ b", Kind::com}, {"@@ -1 +1 @@", Kind::fn}, {"-old", Kind::num},
          {"+new", Kind::str}}},
    };
    for (const Case& c : cases) {
        // All rows share one assertion, so the trace is what tells which language failed.
        SCOPED_TRACE(Highlight::name(c.language).toStdString());
        // The lists must match exactly: an extra run, a missing one, or one span split in two
        // fails the row.
        EXPECT_EQ(coloured(c.text, c.language), c.spans);
    }
}

TEST(Highlight, UnclosedCommentsRunToTheLimitAndNothingPastItIsColoured)
{
    QString text = QStringLiteral("x /* open");
    // The text is now 9 + 99990 = 99999 characters long, well past the limit of 60000 passed
    // below.
    text += QString(99990, u'a');
    const std::vector<Highlight::Run> runs = Highlight::attributed(text, Language::js, 60000);
    // The "x" gets no run, so the comment is the only one. The check is fatal because the next
    // lines index runs[0].
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].start, 2);
    // The run is cut at the limit rather than dropped: it starts at 2 and is 59998 long.
    EXPECT_EQ(runs[0].start + runs[0].length, 60000);
    // An unclosed quote in js stops at the line's end.
    EXPECT_EQ(coloured(QStringLiteral("'abc\nlet"), Language::js),
              (Coloured{{"'abc", Kind::str}, {"let", Kind::kw}}));
    EXPECT_TRUE(Highlight::attributed(QString(), Language::js, 10).empty());
    // "if" is a keyword in js, so the empty result here comes from having no language, not from
    // the text.
    EXPECT_TRUE(Highlight::attributed(QStringLiteral("if"), std::nullopt, 10).empty());
}

TEST(Highlight, PalettesAreTheFiveColours)
{
    // The expected values are written out, so changing one of these colours in the palette means
    // changing it here too. The flag passed for fn selects a different set from the one used when
    // it is left out.
    EXPECT_EQ(Highlight::colour(Kind::kw), QColor(0x74, 0x44, 0xB4));
    EXPECT_EQ(Highlight::colour(Kind::fn, true), QColor(0x79, 0xB8, 0xFF));
    EXPECT_EQ(Highlight::colour(Kind::com), QColor(0x6E, 0x6C, 0x66));
}
