/*
 * Puts the coworker's tool calls into words for the person and pulls web links out of tool output.
 * progressText strips the server prefix from a tool's name, looks up the items its input names in
 * the shared library and builds a sentence, or gives none when it has too little to go on;
 * statusLabels holds fixed wording by tool name. Reading sentences give way to a download notice
 * when a file's content is not on this machine. webLinks is separate: it accepts a bare JSON array
 * or one embedded in prose, which balancedEnd cuts out.
 */
#include "coworker/runner/ProgressText.h"

#include "coworker/runner/CoworkerRunner.h"
#include "library/CloudFiles.h"
#include "library/Library.h"
#include "platform/MimeTypes.h"
#include "platform/PlatformWords.h"
#include "search/WorkspaceIndex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace corbelia {

// Keys are bare tool names, so a name that still carries the "mcp__corbelia__" prefix finds
// nothing here. The table also covers tools for which progressText has no sentence, such as list,
// set_color and see_screen.
const QHash<QString, QString>& statusLabels()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("search"), QStringLiteral("Searching your space")},
        {QStringLiteral("list"), QStringLiteral("Looking through the folder")},
        {QStringLiteral("read"), QStringLiteral("Reading")},
        {QStringLiteral("recent"), QStringLiteral("Checking what’s recent")},
        {QStringLiteral("find_in_trash"), QStringLiteral("Looking in the Trash")},
        {QStringLiteral("create_page"), QStringLiteral("Writing a page")},
        {QStringLiteral("create_folder"), QStringLiteral("Making a folder")},
        {QStringLiteral("write_page"), QStringLiteral("Writing")},
        {QStringLiteral("edit_page"), QStringLiteral("Editing")},
        {QStringLiteral("rename"), QStringLiteral("Renaming")},
        {QStringLiteral("move"), QStringLiteral("Moving")},
        {QStringLiteral("set_color"), QStringLiteral("Colouring")},
        {QStringLiteral("arrange"), QStringLiteral("Arranging")},
        {QStringLiteral("trash"), QStringLiteral("Moving to the Trash")},
        {QStringLiteral("restore"), QStringLiteral("Restoring")},
        {QStringLiteral("save_link"), QStringLiteral("Saving the link")},
        {QStringLiteral("open"), QStringLiteral("Opening")},
        {QStringLiteral("select"), QStringLiteral("Selecting")},
        {QStringLiteral("WebSearch"), QStringLiteral("Searching the web")},
        {QStringLiteral("WebFetch"), QStringLiteral("Reading the page")},
        {QStringLiteral("remember"), QStringLiteral("Noting that")},
        {QStringLiteral("forget"), QStringLiteral("Forgetting that")},
        {QStringLiteral("memory_recall"), QStringLiteral("Remembering")},
        {QStringLiteral("memory_save"), QStringLiteral("Noting that")},
        {QStringLiteral("memory_forget"), QStringLiteral("Forgetting that")},
        {QStringLiteral("read_pages"), QStringLiteral("Reading")},
        {QStringLiteral("look"), QStringLiteral("Looking")},
        {QStringLiteral("see_screen"), QStringLiteral("Looking at your screen")},
        {QStringLiteral("set_link_notes"), QStringLiteral("Writing the notes")},
        {QStringLiteral("make_fan"), QStringLiteral("Stacking")},
    };
    return table;
}

// Each of these has an entry in statusLabels, while progressText returns none for all of them.
const QSet<QString>& quietTools()
{
    static const QSet<QString> tools = {QStringLiteral("memory_save"), QStringLiteral("memory_forget"),
                                        QStringLiteral("remember"),    QStringLiteral("forget"),
                                        QStringLiteral("select"),      QStringLiteral("open")};
    return tools;
}

// A missing key, a value that is not a string and an id the library does not know all give an
// empty title, so callers need a single isEmpty test.
QString itemTitle(const QString& key, const QJsonObject& input)
{
    const QJsonValue id = input.value(key);
    if (!id.isString()) return QString();
    const std::optional<Node> node = Library::shared().node(id.toString());
    return node ? node->title : QString();
}

QString itemCount(int n)
{
    return n == 1 ? QStringLiteral("1 item") : QString::number(n) + QStringLiteral(" items");
}

// Tells whether a tool call has to wait for a file's content to arrive. Items other than files,
// files without a location and files already present never do.
bool needsDownload(const Node& node, bool forLook)
{
    if (node.kind != NodeKind::file) return false;
    const std::optional<QString> url = Library::shared().url(node);
    if (!url || !isDataless(*url)) return false;
    // Looking needs the file itself, so indexed words are no help here.
    if (forLook) return true;
    const std::optional<QString> declared =
        node.mime ? std::optional<QString>(*node.mime) : std::optional<QString>(std::nullopt);
    // Reading an image needs its content as well, whatever the index holds.
    if (mimeType(node.title, declared).startsWith(QStringLiteral("image/"))) return true;
    // For other files, page text already in the index can serve a read without the download.
    return !WorkspaceIndex::pageText(node.id);
}

namespace {

// Counts the array's elements without checking them, so unknown ids are included; anything but an
// array counts as 0.
int countOf(const QJsonObject& input, const QString& key)
{
    const QJsonValue v = input.value(key);
    return v.isArray() ? static_cast<int>(v.toArray().size()) : 0;
}

QString stringOf(const QJsonObject& input, const QString& key)
{
    return input.value(key).toString();
}

// None means the key is absent or not a number, which lets callers choose their own default. A
// numeral sent as a string, such as "3", also gives none.
std::optional<int> intOf(const QJsonObject& input, const QString& key)
{
    const QJsonValue v = input.value(key);
    if (!v.isDouble()) return std::nullopt;
    return v.toInt();
}

QString downloading(const Node& node)
{
    return platformWords(QStringLiteral("Downloading ") + node.title + QStringLiteral(" from iCloud"));
}

std::optional<QString> readText(const QJsonObject& input)
{
    QList<Node> found;
    // Ids that are not strings or not in the library are passed over, so the count in the sentence
    // covers the items found.
    for (const QJsonValue& id : input.value(QStringLiteral("ids")).toArray())
        if (id.isString())
            if (const std::optional<Node> node = Library::shared().node(id.toString())) found.append(*node);
    // The first item that must be fetched decides the sentence, even if others are ready, since
    // the download is what the person waits for.
    for (const Node& node : found)
        if (needsDownload(node, false)) return downloading(node);
    if (found.isEmpty()) return std::nullopt;
    QString text = QStringLiteral("Reading ") + found.first().title;
    // Three ids of which one is unknown leave two items, giving the first title and "and 1 more".
    if (found.size() >= 2) text += QStringLiteral(" and %1 more").arg(found.size() - 1);
    return text;
}

std::optional<Node> itemOf(const QJsonObject& input)
{
    const QJsonValue id = input.value(QStringLiteral("id"));
    if (!id.isString()) return std::nullopt;
    return Library::shared().node(id.toString());
}

} // namespace

// None means there is no specific sentence for this call: the tool has no branch here, or the item
// or address it names could not be resolved.
std::optional<QString> CoworkerRunner::progressText(const QString& name, const QJsonObject& input)
{
    QString tool = name;
    // Turns "mcp__corbelia__read" into "read"; names without the prefix, such as WebSearch, stay
    // as they are.
    tool.remove(QStringLiteral("mcp__corbelia__"));
    const QString title = itemTitle(QStringLiteral("id"), input);
    // For sentences that would break off without an item's name: no title, no sentence.
    const auto needing = [&](const QString& sentence) -> std::optional<QString> {
        if (title.isEmpty()) return std::nullopt;
        return sentence + title;
    };
    if (tool == u"search") {
        const QString query = stringOf(input, QStringLiteral("query"));
        const QString within = itemTitle(QStringLiteral("within"), input);
        if (!within.isEmpty()) return QStringLiteral("Searching ") + within + QStringLiteral(" for “") + query + u'”';
        return QStringLiteral("Searching for “") + query + u'”';
    }
    if (tool == u"read") return readText(input);
    if (tool == u"read_pages") {
        const int from = intOf(input, QStringLiteral("from")).value_or(1);
        // A missing end falls back to the start. From 3 alone gives "page 3", from 3 to 5 gives
        // "pages 3–5", and an end before the start names the start page only.
        const int to = intOf(input, QStringLiteral("to")).value_or(from);
        if (const std::optional<Node> node = itemOf(input); node && needsDownload(*node, false))
            return downloading(*node);
        const QString pages = from < to ? QStringLiteral("pages %1–%2").arg(from).arg(to)
                                        : QStringLiteral("page %1").arg(from);
        return needing(QStringLiteral("Reading ") + pages + QStringLiteral(" of "));
    }
    if (tool == u"look") {
        // Checked before the download test, so an unnamed item gets no download notice either.
        if (title.isEmpty()) return std::nullopt;
        if (const std::optional<Node> node = itemOf(input); node && needsDownload(*node, true))
            return downloading(*node);
        QString text = QStringLiteral("Looking at ") + title;
        // The first page goes unmentioned; a number is added from page 2 on.
        if (const std::optional<int> page = intOf(input, QStringLiteral("page")); page && *page >= 2)
            text += QStringLiteral(", page %1").arg(*page);
        return text;
    }
    if (tool == u"set_link_notes") return needing(QStringLiteral("Writing the notes on "));
    if (tool == u"make_fan")
        return QStringLiteral("Stacking ") + itemCount(countOf(input, QStringLiteral("ids"))) +
               QStringLiteral(" into a fan");
    if (tool == u"create_page") return QStringLiteral("Creating “") + stringOf(input, QStringLiteral("title")) + u'”';
    if (tool == u"create_folder")
        return QStringLiteral("Creating folder “") + stringOf(input, QStringLiteral("title")) + u'”';
    if (tool == u"write_page") return needing(QStringLiteral("Writing in "));
    if (tool == u"edit_page") return needing(QStringLiteral("Editing "));
    if (tool == u"rename") return needing(QStringLiteral("Renaming "));
    if (tool == u"move") return QStringLiteral("Moving ") + itemCount(countOf(input, QStringLiteral("ids")));
    if (tool == u"arrange") return QStringLiteral("Arranging ") + itemCount(countOf(input, QStringLiteral("ids")));
    if (tool == u"trash")
        return QStringLiteral("Moving ") + itemCount(countOf(input, QStringLiteral("ids"))) +
               QStringLiteral(" to the Trash");
    if (tool == u"WebSearch")
        return QStringLiteral("Searching the web for “") + stringOf(input, QStringLiteral("query")) + u'”';
    if (tool == u"WebFetch") {
        const QUrl url(stringOf(input, QStringLiteral("url")));
        // Only the host is shown, not the path or query. Fully encoded, an international name
        // appears in its ASCII form.
        const QString host = url.host(QUrl::FullyEncoded);
        if (!url.isValid() || host.isEmpty()) return std::nullopt;
        return QStringLiteral("Reading ") + host;
    }
    return std::nullopt;
}

// Finds the index of the bracket that closes the first one opened. Brackets inside strings are
// skipped: in [{"a":"]"}] the one at index 7 is text, and the result is 10. Square and curly
// brackets share one counter, so mismatched kinds are left for the JSON parser to reject. None
// means the text ended before the depth came back to 0.
std::optional<qsizetype> balancedEnd(const QString& text)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            // A backslash covers just the next character, so an escaped quote does not end the
            // string, while a quote after an escaped backslash does.
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
            continue;
        }
        if (c == u'"') {
            inString = true;
        } else if (c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u']' || c == u'}') {
            if (--depth == 0) return i;
        }
    }
    return std::nullopt;
}

namespace {

// Entries without a string address are dropped. A missing title is replaced by the host, or by the
// whole address when no host can be read from it.
QList<CoworkerTurn::WebSource> linksOf(const QJsonArray& array)
{
    QList<CoworkerTurn::WebSource> links;
    for (const QJsonValue& v : array) {
        const QJsonObject object = v.toObject();
        const QJsonValue url = object.value(QStringLiteral("url"));
        if (!url.isString()) continue;
        QString title;
        if (object.value(QStringLiteral("title")).isString()) {
            title = object.value(QStringLiteral("title")).toString();
        } else {
            const QString host = QUrl(url.toString()).host(QUrl::FullyEncoded);
            title = host.isEmpty() ? url.toString() : host;
        }
        links.append({title, url.toString()});
    }
    return links;
}

// Text that failed to parse gives a document that is no array, so it is refused here without a
// separate error check. An empty array passes and leads to an empty list.
bool isArrayOfObjects(const QJsonDocument& doc)
{
    if (!doc.isArray()) return false;
    for (const QJsonValue& v : doc.array())
        if (!v.isObject()) return false;
    return true;
}

} // namespace

QList<CoworkerTurn::WebSource> CoworkerRunner::webLinks(const QString& text)
{
    // A cheap way out before any parsing, as most text without this word holds no web address.
    if (!text.contains(QStringLiteral("http"))) return {};
    const QJsonDocument whole = QJsonDocument::fromJson(text.toUtf8());
    // An array that makes up the whole text is final: the search for embedded links is not tried
    // after it, even if it yields none.
    if (isArrayOfObjects(whole)) return linksOf(whole.array());
    const qsizetype at = text.indexOf(QStringLiteral("Links: ["));
    if (at < 0) return {};
    // "Links: " is seven characters long, so the rest starts at the opening bracket, which
    // balancedEnd needs to count from.
    const QString rest = text.mid(at + 7);
    const std::optional<qsizetype> end = balancedEnd(rest);
    if (!end) return {};
    // Text after the array would make the parse fail, hence the cut just past the closing bracket.
    // The index counts QString units, so the cut comes before the conversion to UTF-8.
    const QJsonDocument part = QJsonDocument::fromJson(rest.left(*end + 1).toUtf8());
    if (!isArrayOfObjects(part)) return {};
    return linksOf(part.array());
}

} // namespace corbelia
