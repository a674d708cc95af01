#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace corbelia {

// The text tools the coworker's requests and its tool server share: cutting
// a long text with a note on how to read the rest, tidying extracted text,
// the page-marked text of documents ("[page 3]" lines), and a page written
// out as markdown with its pictures and embeds as numbered markers, put back
// again when the markdown returns. Pure functions; any thread.
namespace CoworkerPrompt {

// Given how many characters were kept, how to read the rest.
using Hint = std::function<QString(qsizetype kept)>;

// Characters as the person sees them (grapheme clusters).
qsizetype characterCount(const QString& text);

// The text when it has at most `limit` characters; else its first `limit`
// characters, or up to its last line feed among them when that lies past
// three quarters of the limit, and a note of what was left out (plus
// `beyond`) with the hint.
QString cut(const QString& text, qsizetype limit, qsizetype beyond = 0, const Hint& hint = nullptr);

QString offsetHint(qsizetype kept);
QString readPagesHint(qsizetype kept, const QString& text, const QString& unit);
QString restOfPagesHint(const QString& unit);
QString readItHint();

// Leader dots and rules shortened, rule lines dropped, runs of spaces and
// blank lines closed up, ends trimmed.
QString tidy(const QString& text);

// Page number to that page's text; a number seen twice gets both texts.
QHash<int, QString> pagesByNumber(const QString& marked);
// The number of the last page or slide marker, if any.
std::optional<int> lastPageNumber(const QString& text);
// Pages `from` through `through` (tidied, with their markers) and the
// highest page number found; none when the text has no markers at all.
std::optional<std::pair<QString, int>> pages(const QString& marked, int from, int through);

// A stored page document as markdown, its pictures and embeds numbered
// "[picture N]" and "[embed N]"; the empty string for no or bad JSON.
QString pageMarkdown(const std::optional<QString>& json);
// Why a page's stored text (as read) is held read-only, as the start of a
// sentence that names the page by its title (the caller ends it); none when
// it reads.
std::optional<QString> storedTrouble(const QString& title, const std::optional<QString>& stored);
// What is said in place of such a page's words, from that start.
QString unshownPage(const QString& trouble);
// The blocks with pictures and embeds replaced by marker paragraphs, and
// how many markers were made.
std::pair<QJsonArray, int> markPictures(const QJsonArray& blocks);
// "picture", "embed" or none: what marker a block becomes.
std::optional<QString> markerKind(const QJsonObject& block);
// Every line that holds only a marker becomes a paragraph of its own.
QString isolateMarkers(const QString& markdown);
// The kept block a marker paragraph names (from 1), if it names one.
std::optional<int> markerNumber(const QJsonObject& block, const QJsonArray& kept);
// The new blocks with each valid marker paragraph replaced by the page's
// own picture or embed it names.
QJsonArray restorePictures(const QJsonArray& content, const QJsonObject& stored);

} // namespace CoworkerPrompt

} // namespace corbelia
