/*
 * Finds the coloured runs of a code paragraph with one regular expression per language and puts
 * them on the paragraph's layout. apply is the entry point for a block: it asks spans for the
 * wanted runs, compares them with the layout's present formats and writes only on a difference.
 * spans folds the language name first, so the pattern and the keyword set always belong to the
 * same table entry. Keywords and compiled patterns are static and shared by all blocks.
 */
#include "pages/editor/CodeColours.h"

#include "pages/document/PageKeys.h"
#include "pages/document/PageTextBridge.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <map>

namespace corbelia {

namespace {

QSet<QString> words(const char* list) {
    QSet<QString> out;
    for (const QString& w : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts))
        out.insert(w);
    return out;
}

// The line forms end in $, which needs the multi-line option set in pattern to stop at each line's
// end. In Python and Bash a # followed by ! is not taken as a comment, and CSS has only the block
// form. All other languages get both // and block comments.
QString commentPattern(const QString& language) {
    if (language == u"sql") return QStringLiteral("--.*$");
    if (language == u"python" || language == u"bash") return QStringLiteral("#(?!!).*$");
    if (language == u"css") return QStringLiteral(R"(/\*[\s\S]*?\*/)");
    return QStringLiteral(R"(//.*$|/\*[\s\S]*?\*/)");
}

// Strings in double, single or back quotes; numbers; called names; words.
const QString& commonPattern() {
    // These are groups 2 to 5 of the full pattern, after the comment group, and spans depends on
    // that order. Double and single quoted strings can't cross a line end, so an unclosed quote
    // doesn't colour the following lines; back quoted ones may span lines. A called name must
    // precede the plain word, which would otherwise match it first.
    static const QString value = QStringLiteral(
        R"(("(?:[^"\\\n\x{2028}]|\\.)*"|'(?:[^'\\\n\x{2028}]|\\.)*'|`(?:[^`\\]|\\[\s\S])*`))"
        R"(|(\b\d+(?:\.\d+)?\b))"
        R"(|(\b[A-Za-z_]\w*(?=\()))"
        R"(|(\b[A-Za-z_][\w-]*\b))");
    return value;
}

} // namespace

const QHash<QString, QSet<QString>>& CodeColours::keywords() {
    static const QHash<QString, QSet<QString>> table{
        {QStringLiteral("sql"),
         words("select from where join left right inner outer on group by order desc asc limit as and or not "
               "null count distinct filter interval now insert into values update set delete create table "
               "with case when then else end is in")},
        {QStringLiteral("ts"),
         words("import export from const let var function return if else for while of in new class extends "
               "type interface async await true false null undefined default as")},
        {QStringLiteral("python"), words("def return import from as if elif else for in while class with true "
                                         "false none print not and or is lambda")},
        {QStringLiteral("bash"), words("set echo if then fi for do done in export local")},
        {QStringLiteral("css"), words("none auto inherit")},
    };
    return table;
}

// Lower-casing comes before the alias test, so "JSX" becomes "ts". The result is always a key of
// keywords, which lets spans look it up without a check.
QString CodeColours::language(const QString& name) {
    QString l = name.toLower();
    static const QSet<QString> aliases{QStringLiteral("tsx"), QStringLiteral("js"), QStringLiteral("jsx"),
                                       QStringLiteral("javascript"), QStringLiteral("typescript")};
    if (aliases.contains(l)) l = QStringLiteral("ts");
    if (!keywords().contains(l)) l = QStringLiteral("ts");
    return l;
}

// The returned reference stays valid because a std::map doesn't move its entries when others are
// added. A pattern that fails to compile is stored as an empty optional, so it isn't tried again.
const std::optional<QRegularExpression>& CodeColours::pattern(const QString& language) {
    static std::map<QString, std::optional<QRegularExpression>> cache;
    auto it = cache.find(language);
    if (it != cache.end()) return it->second;
    // At any one position the comment alternative is tried first, while an earlier match wins over
    // a later one: a // inside a string belongs to the string, and a quote inside a comment to the
    // comment.
    QRegularExpression re(u'(' + commentPattern(language) + QStringLiteral(")|") + commonPattern(),
                          QRegularExpression::MultilineOption);
    std::optional<QRegularExpression> compiled;
    if (re.isValid()) {
        re.optimize();
        compiled = re;
    }
    return cache.emplace(language, std::move(compiled)).first->second;
}

std::vector<CodeColours::Span> CodeColours::spans(const QString& text, const QString& languageName,
                                                  const PageStyle::Palette& palette) {
    const QString lang = language(languageName);
    const std::optional<QRegularExpression>& re = pattern(lang);
    std::vector<Span> out;
    if (!re || text.isEmpty()) return out;
    // Lines of a code paragraph are parted by line separators; the pattern's
    // line anchors know line feeds, of the same length.
    QString subject = text;
    subject.replace(lineSeparator, u'\n');
    const QSet<QString>& kw = keywords()[lang];
    QRegularExpressionMatchIterator matches = re->globalMatch(subject);
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        if (m.capturedLength() < 1) continue;
        std::optional<QColor> colour;
        // A group that took no part has the start -1, so the first one with a real start names the
        // kind. In "if(x)" the word if matches as a called name, and the keyword test there still
        // gives it the keyword colour, while "run(x)" gets the function colour. Plain words that
        // are not keywords stay uncoloured. The lookup is in lower case, so SELECT counts as
        // select.
        if (m.capturedStart(1) >= 0)
            colour = palette.com;
        else if (m.capturedStart(2) >= 0)
            colour = palette.str;
        else if (m.capturedStart(3) >= 0)
            colour = palette.num;
        else if (m.capturedStart(4) >= 0)
            colour = kw.contains(m.captured(0).toLower()) ? palette.kw : palette.fn;
        else if (kw.contains(m.captured(0).toLower()))
            colour = palette.kw;
        if (colour) out.push_back(Span{int(m.capturedStart()), int(m.capturedLength()), *colour});
    }
    return out;
}

bool CodeColours::apply(const QTextBlock& block, const PageStyle::Palette& palette) {
    QTextLayout* layout = block.layout();
    if (!layout) return false;
    std::vector<Span> wanted;
    // A block's length includes its paragraph separator, so 1 means empty. For empty or other
    // blocks the wanted list stays empty, which clears any formats still set.
    if (block.length() > 1 && PageStyle::block(block) == Block::code) {
        const QString name =
            block.blockFormat().property(PageTextBridge::property(PageKey::codeLanguage)).toString();
        wanted = spans(block.text(), name, palette);
    }
    const QList<QTextLayout::FormatRange> current = layout->formats();
    // Unequal counts end the comparison before the loop, so the index into wanted stays in range.
    bool same = qsizetype(wanted.size()) == current.size();
    for (qsizetype i = 0; same && i < current.size(); ++i) {
        const QTextLayout::FormatRange& r = current.at(i);
        same = r.start == wanted[size_t(i)].location && r.length == wanted[size_t(i)].length &&
               r.format.foreground().color() == wanted[size_t(i)].colour;
    }
    // Returning here keeps repeated calls cheap: without it each call would mark the block dirty
    // and force a new layout even when its colours are right.
    if (same) return false;
    QList<QTextLayout::FormatRange> ranges;
    ranges.reserve(qsizetype(wanted.size()));
    for (const Span& s : wanted) {
        QTextLayout::FormatRange r;
        r.start = s.location;
        r.length = s.length;
        r.format.setForeground(s.colour);
        ranges.append(r);
    }
    layout->setFormats(ranges);
    // New display formats drop the paragraph's lines: it is laid out again
    // (no change of the text, so nothing is saved or undone).
    if (QTextDocument* doc = const_cast<QTextDocument*>(block.document()))
        doc->markContentsDirty(block.position(), block.length());
    return true;
}

} // namespace corbelia
