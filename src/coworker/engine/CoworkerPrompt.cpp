/*
 * Shapes document text in three ways. It cuts long text at character boundaries, with a note on
 * how to get the rest; it splits text marked "[page N]" or "[slide N]" by number; and it turns
 * stored page JSON into Markdown in which pictures and embeds stand as numbered markers. Those
 * markers make a round trip: markPictures() numbers the blocks, isolateMarkers() sets the markers
 * apart in Markdown, and restorePictures() puts the stored blocks back. Both directions rely on
 * markerKind() to choose the same blocks in the same order, so a change there affects both.
 */
#include "coworker/engine/CoworkerPrompt.h"

#include "pages/document/PageDocument.h"
#include "pages/document/PageMarkdown.h"
#include "pages/document/PageTrouble.h"
#include "platform/JSONWriter.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <vector>

namespace corbelia::CoworkerPrompt {

namespace {

// UTF-16 offsets at which each character (grapheme cluster) of the text
// starts, up to `most` of them, then the text's end.
std::vector<qsizetype> characterStarts(const QString& text, qsizetype most)
{
    // The result has one entry more than there are characters: "e" with a combining accent
    // followed by "x" gives 0, 2, 3, and an empty text gives just 0.
    std::vector<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype at = 0;
    while (at < text.size() && qsizetype(starts.size()) < most) {
        starts.push_back(at);
        const qsizetype next = finder.toNextBoundary();
        // The finder answers -1 when no boundary is left; going to the end of the text then stops
        // the loop.
        at = next < 0 ? text.size() : next;
    }
    // When `most` ends the loop early, this is the end of the last character counted, so back()
    // closes the prefix in either case.
    starts.push_back(at);
    return starts;
}

// The newline after the marker belongs to the match, so a page's text starts on the line below it.
const QRegularExpression& markerLine()
{
    static const QRegularExpression re(QStringLiteral("\\[(?:page|slide) (\\d+)\\]\\n?"));
    return re;
}

// Captures the unit as well as the number, for pages(), which writes the marker out again.
const QRegularExpression& unitMarker()
{
    static const QRegularExpression re(QStringLiteral("\\[(page|slide) (\\d+)\\]\\n?"));
    return re;
}

// The patterns accept any run of digits, so a number too large for an int gets this far and gives
// none.
std::optional<int> wholeNumber(const QString& digits)
{
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

} // namespace

qsizetype characterCount(const QString& text)
{
    return qsizetype(characterStarts(text, text.size()).size()) - 1;
}

// `limit` and `beyond` count characters, not UTF-16 units, and the note comes on top of the limit.
// With limit 1000, a text of 5000 characters, `beyond` 200 and the last newline at character 800,
// it keeps 800 and reports 4400 more.
QString cut(const QString& text, qsizetype limit, qsizetype beyond, const Hint& hint)
{
    // A character is at least one UTF-16 unit: a text that short needs no count.
    if (text.size() <= limit) return text;
    const std::vector<qsizetype> starts = characterStarts(text, text.size());
    const qsizetype total = qsizetype(starts.size()) - 1;
    if (total <= limit) return text;
    qsizetype kept = limit;
    // In range because the total is above the limit here.
    qsizetype keptEnd = starts[size_t(limit)];
    const qsizetype newline = text.lastIndexOf(u'\n', keptEnd - 1);
    if (newline >= 0) {
        // Turns the newline's UTF-16 offset into a count of characters, the unit of the limit and
        // the hint.
        const auto found = std::lower_bound(starts.begin(), starts.end(), newline);
        const qsizetype position = qsizetype(found - starts.begin());
        // Ending on a whole line may cost up to a quarter of the limit. With limit 1000 a newline
        // at 751 is used, while one at 750 is too early and the cut stays at 1000.
        if (position > limit * 3 / 4) {
            kept = position;
            keptEnd = newline;
        }
    }
    QString note = QStringLiteral("\n(… ") + QString::number(total - kept + beyond) + QStringLiteral(" more characters");
    if (hint) note += QStringLiteral(": ") + hint(kept);
    note += u')';
    return text.left(keptEnd) + note;
}

QString offsetHint(qsizetype kept)
{
    return QStringLiteral("read it with offset ") + QString::number(kept) + QStringLiteral(" for the rest");
}

// `text` must be the one given to cut(), as `kept` is a position in it. The last page begun is
// named again because the cut may fall inside it: if the kept part reaches into "[page 4]", the
// hint says to read from page 4.
QString readPagesHint(qsizetype kept, const QString& text, const QString& unit)
{
    const std::vector<qsizetype> starts = characterStarts(text, kept);
    if (const std::optional<int> last = lastPageNumber(text.left(starts.back())))
        return QStringLiteral("read_pages from ") + unit + u' ' + QString::number(*last) + QStringLiteral(" for the rest");
    return readItHint();
}

QString restOfPagesHint(const QString& unit)
{
    return QStringLiteral("read_pages has the rest of these ") + unit + u's';
}

QString readItHint()
{
    return QStringLiteral("read it for the rest");
}

QString tidy(const QString& text)
{
    static const QRegularExpression leaders(QStringLiteral("[_.…]{6,}"));
    static const QRegularExpression ruleLines(QStringLiteral("(?m)^[ \\t]*____[ \\t]*\\n?"));
    static const QRegularExpression spaces(QStringLiteral("[ \\t]{2,}"));
    static const QRegularExpression blankLines(QStringLiteral("\\n{3,}"));
    QString out = text;
    // The order matters. Long leaders first shrink to four underscores, the form the next pattern
    // looks for, and blank lines come last because removing a rule line can bring several
    // together. "Name ........ 12" becomes "Name ____ 12", while a line of nothing but underscores
    // disappears.
    out.replace(leaders, QStringLiteral("____"));
    out.replace(ruleLines, QString());
    out.replace(spaces, QStringLiteral(" "));
    out.replace(blankLines, QStringLiteral("\n\n"));
    return out.trimmed();
}

// Text ahead of the first marker is dropped, and a number that occurs twice gets both texts
// joined. The texts are not tidied: "[page 1]\nA\n[page 2]\nB" gives "A\n" for 1 and "B" for 2.
QHash<int, QString> pagesByNumber(const QString& marked)
{
    QHash<int, QString> out;
    std::optional<int> page;
    qsizetype from = 0;
    auto close = [&](qsizetype end) {
        if (page) out[*page] += marked.mid(from, end - from);
    };
    QRegularExpressionMatchIterator it = markerLine().globalMatch(marked);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Must run before `page` and `from` change, since it stores the text of the page that ends
        // here.
        close(match.capturedStart());
        page = wholeNumber(match.captured(1));
        from = match.capturedEnd();
    }
    // The last page has no marker after it to close it.
    close(marked.size());
    return out;
}

// Takes the marker that stands last in the text, even when an earlier one has a higher number.
std::optional<int> lastPageNumber(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("\\[(?:page|slide) (\\d+)\\]"));
    std::optional<QString> last;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) last = it.next().captured(1);
    if (!last) return std::nullopt;
    return wholeNumber(*last);
}

// None means the text carries no markers, while an empty string means that no marked page lies in
// the range. The number returned is the highest one marked, also outside the range.
std::optional<std::pair<QString, int>> pages(const QString& marked, int from, int through)
{
    if (!marked.contains(QLatin1String("[page ")) && !marked.contains(QLatin1String("[slide "))) return std::nullopt;
    QStringList kept;
    int highest = 0;
    std::vector<QRegularExpressionMatch> matches;
    QRegularExpressionMatchIterator it = unitMarker().globalMatch(marked);
    while (it.hasNext()) matches.push_back(it.next());
    for (size_t i = 0; i < matches.size(); ++i) {
        const std::optional<int> number = wholeNumber(matches[i].captured(2));
        // A skipped marker still ends the section before it, because the end is taken from the
        // next match whatever its number.
        if (!number) continue;
        highest = std::max(highest, *number);
        if (*number < from || *number > through) continue;
        const qsizetype start = matches[i].capturedEnd();
        const qsizetype end = i + 1 < matches.size() ? matches[i + 1].capturedStart() : marked.size();
        // A page whose text tidies to nothing keeps its marker here.
        kept << u'[' + matches[i].captured(1) + u' ' + QString::number(*number) + QStringLiteral("]\n") +
                    tidy(marked.mid(start, end - start));
    }
    return std::make_pair(kept.join(QStringLiteral("\n\n")), highest);
}

QString pageMarkdown(const std::optional<QString>& json)
{
    if (!json) return {};
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(json->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !parsed.isObject()) return {};
    QJsonObject doc = parsed.object();
    // Without such blocks the stored string goes to PageMarkdown as it is, which spares writing
    // the JSON again. The same path serves when that writing fails.
    const auto [blocks, count] = markPictures(doc.value(QStringLiteral("content")).toArray());
    if (count > 0) {
        doc.insert(QStringLiteral("content"), blocks);
        if (const std::optional<QString> text = JSONWriter::string(doc)) return PageMarkdown::markdown(*text);
    }
    return PageMarkdown::markdown(*json);
}

std::optional<QString> storedTrouble(const QString& title, const std::optional<QString>& stored)
{
    // A page with nothing stored counts as free of trouble.
    switch (stored ? PageTroubles::check(*stored) : PageTrouble::none) {
    case PageTrouble::none: break;
    case PageTrouble::unreadable:
        return QStringLiteral("The stored text of “") + title + QStringLiteral("” couldn't be read");
    case PageTrouble::tooLarge: return QStringLiteral("“") + title + QStringLiteral("” is too large to open for editing");
    }
    return std::nullopt;
}

// Expects a sentence without its full stop, the form storedTrouble() returns.
QString unshownPage(const QString& trouble)
{
    return trouble + QStringLiteral(", so its words can't be shown. What it holds is kept as it was.");
}

// Pictures and embeds share one count, so an image followed by an embed gives "[picture 1]" and
// "[embed 2]". Each marker paragraph takes its block's place in the array. Blocks nested inside
// others are not looked at.
std::pair<QJsonArray, int> markPictures(const QJsonArray& blocks)
{
    QJsonArray out;
    int count = 0;
    for (const QJsonValue& value : blocks) {
        const QJsonObject block = value.toObject();
        if (const std::optional<QString> kind = markerKind(block)) {
            ++count;
            const QJsonObject text{{QStringLiteral("type"), QStringLiteral("text")},
                                   {QStringLiteral("text"), u'[' + *kind + u' ' + QString::number(count) + u']'}};
            out.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("paragraph")},
                                   {QStringLiteral("content"), QJsonArray{text}}});
        } else {
            out.append(value);
        }
    }
    return {out, count};
}

std::optional<QString> markerKind(const QJsonObject& block)
{
    const QString type = block.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("image")) return QStringLiteral("picture");
    if (type == QLatin1String("embed")) return QStringLiteral("embed");
    // These types are left alone even when empty; otherwise an empty paragraph would pass for an
    // embed below.
    static const QStringList textBlocks = {
        QStringLiteral("paragraph"),    QStringLiteral("heading"),    QStringLiteral("bulletList"),
        QStringLiteral("orderedList"),  QStringLiteral("taskList"),   QStringLiteral("blockquote"),
        QStringLiteral("codeBlock"),    QStringLiteral("horizontalRule"), QStringLiteral("table")};
    if (block.contains(QStringLiteral("type")) && textBlocks.contains(type)) return std::nullopt;
    // A block of another type counts as an embed when it has no words. With words it stays as it
    // is.
    if (PageDocument::text(block).trimmed().isEmpty()) return QStringLiteral("embed");
    return std::nullopt;
}

// Blank lines make the marker a paragraph of its own, which markerNumber() requires:
// "Intro\n[picture 1]\nOutro" would otherwise read as one paragraph. Markers within a sentence are
// left where they are.
QString isolateMarkers(const QString& markdown)
{
    if (!markdown.contains(QLatin1String("[picture ")) && !markdown.contains(QLatin1String("[embed "))) return markdown;
    static const QRegularExpression line(QStringLiteral("(?m)^[ \\t]*(\\[(?:picture|embed) \\d+\\])[ \\t]*$"));
    QString out = markdown;
    out.replace(line, QStringLiteral("\n\\1\n"));
    return out;
}

std::optional<int> markerNumber(const QJsonObject& block, const QJsonArray& kept)
{
    if (block.value(QStringLiteral("type")).toString() != QLatin1String("paragraph")) return std::nullopt;
    const QJsonArray content = block.value(QStringLiteral("content")).toArray();
    if (content.size() != 1) return std::nullopt;
    const QJsonObject only = content.at(0).toObject();
    // A marker set in bold or linked counts as ordinary text.
    if (only.contains(QStringLiteral("marks")) || !only.value(QStringLiteral("text")).isString()) return std::nullopt;
    QString text = only.value(QStringLiteral("text")).toString();
    while (text.startsWith(u' ')) text.remove(0, 1);
    while (text.endsWith(u' ')) text.chop(1);
    if (!text.startsWith(u'[') || !text.endsWith(u']') || text.size() < 2) return std::nullopt;
    const QStringList words = text.mid(1, text.size() - 2).split(u' ');
    // Exactly one space may separate the two words, as a second one would give an empty third
    // part.
    if (words.size() != 2 || words.at(1).isEmpty()) return std::nullopt;
    bool ok = false;
    const int n = words.at(1).toInt(&ok);
    if (!ok || n < 1 || n > kept.size()) return std::nullopt;
    // The kind has to agree with the stored block: "[picture 2]" stays text when the second kept
    // block is an embed.
    if (markerKind(kept.at(n - 1).toObject()) != words.at(0)) return std::nullopt;
    return n;
}

// `stored` must be the document whose markers were handed out, since a number is a position among
// its blocks. With an image and an embed stored, content holding just "[embed 2]" gets the embed
// back and loses the image; a marker used twice brings its block twice.
QJsonArray restorePictures(const QJsonArray& content, const QJsonObject& stored)
{
    QJsonArray kept;
    for (const QJsonValue& value : stored.value(QStringLiteral("content")).toArray())
        if (markerKind(value.toObject())) kept.append(value);
    if (kept.isEmpty() || content.isEmpty()) return content;
    QJsonArray out;
    for (const QJsonValue& value : content) {
        if (const std::optional<int> n = markerNumber(value.toObject(), kept))
            out.append(kept.at(*n - 1));
        else
            out.append(value);
    }
    return out;
}

} // namespace corbelia::CoworkerPrompt
