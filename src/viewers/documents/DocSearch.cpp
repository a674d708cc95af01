/*
 * Matches phrases and anchor targets against the rows of a laid-out document by scanning them in
 * order. Both phrase searches collapse white space in the query and in each row's plain text, then
 * compare without regard to case. The anchor lookup compares heading keys built from the text of
 * the row's runs. Nothing is kept between calls but the compiled patterns.
 */
#include "viewers/documents/DocSearch.h"

#include "media/DocThumbnail.h"

#include <QRegularExpression>
#include <algorithm>

namespace corbelia {

namespace {

QString collapsed(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

bool holds(const QString& text, const QString& phrase)
{
    // Every string contains the empty one, so without the first test an empty phrase would match
    // all rows.
    return !phrase.isEmpty() && text.contains(phrase, Qt::CaseInsensitive);
}

} // namespace

QString DocSearch::inlineText(const std::vector<DocInline>& inlines)
{
    QString text;
    for (const DocInline& run : inlines) {
        switch (run.kind) {
        case DocInline::Kind::text:
            text += run.marks.code ? QChar(0x2009) + run.text + QChar(0x2009) : run.text;
            break;
        case DocInline::Kind::checkbox:
            text += run.checked ? QChar(0x2611) : QChar(0x2610);
            break;
        case DocInline::Kind::lineBreak:
            text += QLatin1Char('\n');
            break;
        case DocInline::Kind::picture:
            break;
        }
    }
    return text;
}

std::vector<qint64> DocSearch::matchingRows(const QString& query, const std::vector<DocFlow::Row>& rows)
{
    const QString phrase = collapsed(query);
    std::vector<qint64> found;
    if (phrase.isEmpty())
        return found;
    // Five words or more fall back to the first four: "the quick brown fox jumps" also finds rows
    // with "the quick brown fox". The choice is made row by row, so such rows stand among the full
    // matches in reading order.
    const QString shorter = phrase.split(QLatin1Char(' ')).mid(0, 4).join(QLatin1Char(' '));
    const bool fallback = shorter != phrase && shorter.size() >= 6;
    for (const DocFlow::Row& row : rows) {
        const QString text = collapsed(DocThumbnail::plainText({row.block}));
        if (holds(text, phrase) || (fallback && holds(text, shorter)))
            found.push_back(row.id);
    }
    return found;
}

std::vector<qint64> DocSearch::rowsWith(const QString& phrase, const std::vector<DocFlow::Row>& rows)
{
    const QString wanted = collapsed(phrase);
    std::vector<qint64> found;
    for (const DocFlow::Row& row : rows)
        if (holds(collapsed(DocThumbnail::plainText({row.block})), wanted))
            found.push_back(row.id);
    return found;
}

std::optional<qint64> DocSearch::rowForAnchor(const QString& target, const std::vector<DocFlow::Row>& rows)
{
    QStringList pieces;
    for (const QString& piece : target.split(QLatin1Char('\t')))
        if (!piece.trimmed().isEmpty())
            pieces << piece.trimmed();
    static const QRegularExpression pageNumber(QStringLiteral("^[0-9ivxlcdm]+$"),
                                               QRegularExpression::CaseInsensitiveOption);
    // A contents entry such as "2, tab, Scope, tab, 14" loses its page number and is looked up as
    // "2 Scope"; a target of one piece is kept even if it is a number.
    if (pieces.size() > 1 && pageNumber.match(pieces.last()).hasMatch())
        pieces.removeLast();
    const QString key = DocFlow::headingKey(pieces.join(QLatin1Char(' ')));
    // An empty key would equal that of any paragraph whose own key is empty.
    if (key.isEmpty())
        return std::nullopt;
    std::optional<qint64> body;
    for (const DocFlow::Row& row : rows) {
        if (row.block.kind != DocBlock::Kind::paragraph)
            continue;
        if (DocFlow::headingKey(inlineText(row.block.inlines)) != key)
            continue;
        if (row.block.level > 0)
            return row.id;
        const bool linked = std::any_of(row.block.inlines.begin(), row.block.inlines.end(), [](const DocInline& run) {
            return run.kind == DocInline::Kind::text && run.marks.link;
        });
        // A linked paragraph with this key may be the entry that points here, so it is passed
        // over. The first unlinked one is only remembered, since a heading further down still
        // wins.
        if (!linked && !body)
            body = row.id;
    }
    return body;
}

} // namespace corbelia
