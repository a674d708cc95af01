/*
 * Matches a request's text against patterns to decide how it is taken, and words the search block
 * sent with it. No function changes its argument or keeps anything between calls but its compiled
 * patterns, so the order of calls is free. foundBlock() passes both its parts through
 * neutralised(), and isSubstantialTurn() relies on isSmallTalk().
 */
#include "coworker/RequestRouting.h"

#include <QRegularExpression>

namespace corbelia::RequestRouting {

std::optional<QString> openName(const QString& text)
{
    static const QRegularExpression verb(QStringLiteral("^(open|show|go to)\\s+"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression punctuation(QStringLiteral("[.!?]+$"));
    QString name = text;
    // The verb is optional: "Budget" alone gives "budget", so a returned name does not prove that
    // the text was an open order.
    name.remove(verb);
    name.remove(punctuation);
    // White space goes from the ends, line breaks stay.
    const auto blank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029); };
    while (!name.isEmpty() && blank(name.front())) name.remove(0, 1);
    while (!name.isEmpty() && blank(name.back())) name.chop(1);
    name = name.toLower();
    if (name.isEmpty() || name.size() > 120) return std::nullopt;
    return name;
}

QString searchQuery(const QString& text)
{
    // The match must end in white space, so a filler word counts only when whole: "find the notes"
    // leaves "notes", but "find theory notes" leaves "theory notes".
    static const QRegularExpression words(
        QStringLiteral("^\\s*((can|could) you|please)?\\s*(find|show|get|give|list|look (for|up)|search( for)?|"
                       "where('s| is| are)|which( of)?)( me)?( all| some| any| the| my)*\\s+"),
        QRegularExpression::CaseInsensitiveOption);
    QString query = text;
    query.remove(words);
    const auto trimmed = [](QChar c) { return c.isSpace() || c == u'?' || c == u'!' || c == u'.'; };
    while (!query.isEmpty() && trimmed(query.front())) query.remove(0, 1);
    while (!query.isEmpty() && trimmed(query.back())) query.chop(1);
    return query;
}

namespace {

// Words from the library inside the block cannot end it: every form of a
// closing tag a reader might take for one ("</found >", "</FOUND\n>",
// "< /found>") loses its angle bracket.
QString neutralised(const QString& text)
{
    // The lookahead spares longer tag names such as "</founder>" and "</found-x>". The captured
    // rest is put back, so "</found>" becomes "&lt;/found>" and stays readable.
    static const QRegularExpression closing(QStringLiteral("<(\\s*/\\s*found)(?![\\w-])"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(closing, QStringLiteral("&lt;\\1"));
    return out;
}

} // namespace

QString foundBlock(const QString& query, const QString& found)
{
    // Both parts are treated before the block is joined, as the query stands inside it too; doing
    // it afterwards would break the block's own closing tag.
    const QString answers = neutralised(found);
    const QString shown = neutralised(query);
    return QStringLiteral("<found>\nThe space searched for “") + shown +
           QStringLiteral("” as this request went out, as search answers (search again only for what this doesn't "
                          "cover, or within a folder):\n") +
           answers + QStringLiteral("\n</found>");
}

bool isSmallTalk(const QString& text)
{
    // Anchored at both ends, so one word more makes it a real request: "thanks a lot!" matches,
    // "thanks, now sort the list" does not.
    static const QRegularExpression smallTalk(
        QStringLiteral("^(hi|hey|hello|yo|sup|thanks|thank you|thx|ty|ok|okay|cool|nice|great|perfect|got it|"
                       "good (morning|afternoon|evening|night))( (there|man|bro|mate|so much|a lot|you)|,? how are "
                       "you|,? how'?s it going)?[\\s!.?]*$"),
        QRegularExpression::CaseInsensitiveOption);
    return smallTalk.match(text.trimmed()).hasMatch();
}

bool isSubstantialTurn(const CoworkerTurn& turn)
{
    return turn.done && !turn.error && !turn.answer.isEmpty() && !isSmallTalk(turn.question);
}

} // namespace corbelia::RequestRouting
