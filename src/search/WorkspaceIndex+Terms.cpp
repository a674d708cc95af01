/*
 * Turns typed text into the pieces a database search needs: lower-case words, full-text
 * expressions and substring conditions. A query goes through words, then either queryTerms and
 * ftsTerm for a search forgiving about word endings, or literalPhrases and literalMatch for one
 * that wants the words as typed. Text is walked by grapheme, so offsets never split a character.
 * The stem and label patterns know only small letters, so terms must be lowered before they reach
 * ftsTerm, as queryTerms does.
 */
#include "search/Graphemes.h"
#include "search/WorkspaceIndex.h"

#include "platform/Unicode.h"

#include <QRegularExpression>

namespace corbelia {

namespace {

constexpr int mostTerms = 12;

// A grapheme is judged by its first scalar alone, so a letter followed by combining marks still
// counts as that letter. Empty input gives 0.
char32_t firstScalar(QStringView character)
{
    return character.isEmpty() ? 0 : character.toUcs4().value(0);
}

bool isWordCharacter(QStringView character)
{
    const char32_t scalar = firstScalar(character);
    return isAlphabetic(scalar) || isNumeric(scalar);
}

bool isLetter(QStringView character)
{
    return isAlphabetic(firstScalar(character));
}

} // namespace

QStringList WorkspaceIndex::words(const QString& text)
{
    QStringList out;
    const Graphemes g(text);
    qsizetype wordStart = -1;
    // The loop goes one step past the last grapheme, where inWord is false, so that a word ending
    // the text is closed too. "don't 5b" gives "don", "t" and "5b".
    for (qsizetype i = 0; i <= g.count(); ++i) {
        const bool inWord =
            i < g.count() && isWordCharacter(QStringView(text).mid(g.offset(i), g.offset(i + 1) - g.offset(i)));
        if (inWord && wordStart < 0) wordStart = g.offset(i);
        if (!inWord && wordStart >= 0) {
            out << text.mid(wordStart, g.offset(i) - wordStart);
            wordStart = -1;
        }
    }
    return out;
}

const QSet<QString>& WorkspaceIndex::stopWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> out;
        for (const char* word :
             {"a",     "an",    "the",  "and",    "or",     "of",    "to",     "in",    "on",       "for",  "with",
              "at",    "by",    "from", "is",     "are",    "was",   "were",   "be",    "been",     "it",   "its",
              "this",  "that",  "these", "those", "me",     "my",    "i",      "you",   "your",     "we",   "our",
              "what",  "which", "who",  "how",    "why",    "when",  "where",  "do",    "does",     "did",  "can",
              "could", "should", "would", "will", "help",   "please", "about", "into",  "as",       "so",   "if",
              "any",   "some",  "all",  "there",  "their",  "them",  "find",   "show",  "tell",     "give", "answer",
              "question"})
            out.insert(QString::fromLatin1(word));
        return out;
    }();
    return words;
}

QStringList WorkspaceIndex::queryTerms(const QString& query)
{
    const QStringList all = words(ulower(query));
    QStringList kept;
    for (const QString& word : all)
        if (!stopWords().contains(word)) kept << word;
    // A query made only of stop words, such as "who are you", keeps them all rather than searching
    // for nothing.
    if (kept.isEmpty()) kept = all;
    // Repeats go before the cut to mostTerms, so that they don't take the place of later,
    // different words.
    kept.removeDuplicates();
    if (kept.size() > mostTerms) kept.resize(mostTerms);
    return kept;
}

QString WorkspaceIndex::ftsTerm(const QString& term)
{
    static const QRegularExpression digitsAndLetter(QStringLiteral("^[0-9]+[a-z]$"));
    const QString quoted = u'"' + term + u'"';
    // A label such as "5b" becomes ("5b" OR "5 b"), which also finds the digit and the letter as
    // two neighbouring tokens.
    if (digitsAndLetter.match(term).hasMatch())
        return QStringLiteral("(\"") + term + QStringLiteral("\" OR \"") + term.left(term.size() - 1) + u' ' +
               term.right(1) + QStringLiteral("\")");
    const Graphemes g(term);
    if (g.count() < 6) return quoted;
    for (qsizetype i = 0; i < g.count(); ++i)
        if (!isLetter(QStringView(term).mid(g.offset(i), g.offset(i + 1) - g.offset(i)))) return quoted;
    // Longer endings stand before the shorter ones they contain, and the first that leaves four
    // graphemes wins. "indexing" gives "index"*; "cities" passes over "ities" and "ies", which
    // leave too little, and gives "citi"* by way of "es".
    static const QStringList suffixes = {QStringLiteral("ations"), QStringLiteral("ation"), QStringLiteral("ities"),
                                         QStringLiteral("ity"),    QStringLiteral("ies"),   QStringLiteral("ing"),
                                         QStringLiteral("ed"),     QStringLiteral("es"),    QStringLiteral("s"),
                                         QStringLiteral("ly")};
    for (const QString& suffix : suffixes) {
        if (!term.endsWith(suffix)) continue;
        const QString stem = term.left(term.size() - suffix.size());
        if (Graphemes::countOf(stem) >= 4) return u'"' + stem + QStringLiteral("\"*");
    }
    return quoted + u'*';
}

QStringList WorkspaceIndex::literalPhrases(const QString& query)
{
    const QStringList all = words(ulower(query));
    QStringList quoted;
    for (const QString& word : all) quoted << u'"' + word + u'"';
    // The last word may still be half typed, so it matches as a prefix until a space follows: "tax
    // ret" ends in "ret"*, "tax ret " in "ret". A single character stays exact, since as a prefix
    // it would match too much.
    if (!all.isEmpty() && Graphemes::countOf(all.back()) >= 2 && !query.endsWith(u' ')) quoted.back() += u'*';
    return quoted;
}

QString WorkspaceIndex::literalMatch(const QStringList& phrases)
{
    return QStringLiteral("body : (") + phrases.join(QStringLiteral(" AND ")) + u')';
}

QString WorkspaceIndex::likePattern(const QString& text)
{
    // The backslash must be doubled first; done later, it would double the ones added before % and
    // _. "50%" becomes %50\%%, which needs the ESCAPE clause substringCondition writes.
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'%', QStringLiteral("\\%"));
    out.replace(u'_', QStringLiteral("\\_"));
    return u'%' + out + u'%';
}

bool WorkspaceIndex::hasUnspacedScript(const QString& text)
{
    static constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x0E00, 0x0EFF}, {0x1000, 0x109F}, {0x1780, 0x17FF}, {0x3040, 0x30FF},   {0x31F0, 0x31FF},
        {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0xFF66, 0xFF9F}, {0x20000, 0x2FA1F}};
    // Whole scalars are compared, not UTF-16 units, or the last range, beyond 0xFFFF, could never
    // match.
    for (const char32_t scalar : text.toUcs4())
        for (const auto& [low, high] : ranges)
            if (scalar >= low && scalar <= high) return true;
    return false;
}

bool WorkspaceIndex::hasNonASCII(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; });
}

// Gives an SQL condition and the value to bind to its one placeholder. SQLite's own LIKE ignores
// case only for ASCII, so other text is lowered on both sides and sought with instr, which has no
// wildcards to escape. ulower is not built into SQLite, so the connection must provide it.
std::pair<QString, QString> WorkspaceIndex::substringCondition(const QString& text)
{
    if (hasNonASCII(text)) return {QStringLiteral("instr(ulower(text), ?) > 0"), ulower(text)};
    return {QStringLiteral("text LIKE ? ESCAPE '\\'"), likePattern(text)};
}

} // namespace corbelia
