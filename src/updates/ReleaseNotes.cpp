/*
 * Reads release notes from two sources into one type: the JSON resource built into the application
 * and the HTML description of an offered update. all() loads the resource once through decode(),
 * which hands each entry to release() and gives up on the whole list at the first bad one; find()
 * searches that list. fromHTML() picks its parts out with regular expressions and decodes entities
 * itself. Neither path reports an error: bad input yields an empty list or no notes.
 */
#include "updates/ReleaseNotes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

// The resource lives in this library; a static build drops it unless it is
// named once.
static void initReleaseNotesResource()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands outside
    // corbelia.
    Q_INIT_RESOURCE(ReleaseNotes);
}

namespace corbelia {

namespace {

// A required string, or none when it is missing or not a string.
std::optional<QString> text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

std::optional<ReleaseNotes> release(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QString> version = text(object, "version");
    const std::optional<QString> headline = text(object, "headline");
    const QJsonValue items = object.value(QLatin1String("items"));
    // An empty "items" array passes here, unlike in fromHTML(), which wants at least one item.
    if (!version || !headline || !items.isArray()) return std::nullopt;
    ReleaseNotes notes;
    notes.version = *version;
    notes.headline = *headline;
    // An absent date is fine, but a present one must be a string; even an explicit null rejects
    // the release.
    if (object.contains(QLatin1String("date"))) {
        notes.date = text(object, "date");
        if (!notes.date) return std::nullopt;
    }
    for (const QJsonValue& entry : items.toArray()) {
        if (!entry.isObject()) return std::nullopt;
        const QJsonObject item = entry.toObject();
        const std::optional<QString> icon = text(item, "icon");
        const std::optional<QString> title = text(item, "title");
        const std::optional<QString> detail = text(item, "detail");
        if (!icon || !title || !detail) return std::nullopt;
        notes.items.append(ReleaseNotes::Item{*icon, *title, *detail});
    }
    if (object.contains(QLatin1String("fixes"))) {
        const QJsonValue fixes = object.value(QLatin1String("fixes"));
        if (!fixes.isArray()) return std::nullopt;
        QStringList list;
        for (const QJsonValue& fix : fixes.toArray()) {
            if (!fix.isString()) return std::nullopt;
            list.append(fix.toString());
        }
        notes.fixes = list;
    }
    return notes;
}

} // namespace

QList<ReleaseNotes> ReleaseNotes::decode(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonValue releases = document.object().value(QLatin1String("releases"));
    // For anything but an object, object() is empty and the line above finds nothing, so both
    // checks can wait until here.
    if (!document.isObject() || !releases.isArray()) return {};
    QList<ReleaseNotes> out;
    for (const QJsonValue& value : releases.toArray()) {
        const std::optional<ReleaseNotes> notes = release(value);
        if (!notes) return {};
        out.append(*notes);
    }
    return out;
}

const QList<ReleaseNotes>& ReleaseNotes::all()
{
    // A failed load is cached too: the list then stays empty for the rest of the run.
    static const QList<ReleaseNotes> releases = [] {
        initReleaseNotesResource();
        QFile file(QStringLiteral(":/ReleaseNotes.json"));
        if (!file.open(QIODevice::ReadOnly)) return QList<ReleaseNotes>{};
        return decode(file.readAll());
    }();
    return releases;
}

std::optional<ReleaseNotes> ReleaseNotes::find(const QString& version)
{
    // Versions are compared as text, so "1.2" does not find "1.2.0".
    for (const ReleaseNotes& notes : all())
        if (notes.version == version) return notes;
    return std::nullopt;
}

QString ReleaseNotes::decodeEntities(const QString& text)
{
    static const std::pair<QLatin1String, QLatin1String> entities[] = {
        {QLatin1String("&lt;"), QLatin1String("<")},    {QLatin1String("&gt;"), QLatin1String(">")},
        {QLatin1String("&quot;"), QLatin1String("\"")}, {QLatin1String("&#39;"), QLatin1String("'")},
        {QLatin1String("&#x27;"), QLatin1String("'")},  {QLatin1String("&amp;"), QLatin1String("&")},
    };
    QString out = text;
    // Each entity gets its own pass over the text left by the ones before, so an added entity must
    // come before the ampersand entry.
    for (const auto& [entity, character] : entities) out.replace(entity, character);
    return out;
}

std::optional<ReleaseNotes> ReleaseNotes::fromHTML(const std::optional<QString>& html, const QString& version)
{
    if (!html) return std::nullopt;
    // Lines end inside elements as often as not, so the dot takes them too.
    const auto options = QRegularExpression::DotMatchesEverythingOption;
    static const QRegularExpression headlinePattern(QStringLiteral("<h2>(.*?)</h2>"), options);
    // The lazy groups stop at the first closing tag; greedy ones would run from the first item
    // into the last.
    static const QRegularExpression itemPattern(QStringLiteral("<li data-icon=\"(.*?)\"><b>(.*?)</b>\\s*(.*?)</li>"),
                                                options);
    static const QRegularExpression fixesPattern(QStringLiteral("data-fixes=\"(\\d+)\""), options);

    const QRegularExpressionMatch headline = headlinePattern.match(*html);
    if (!headline.hasMatch()) return std::nullopt;
    QList<Item> items;
    for (QRegularExpressionMatchIterator it = itemPattern.globalMatch(*html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        items.append(Item{decodeEntities(match.captured(1)), decodeEntities(match.captured(2)),
                          decodeEntities(match.captured(3))});
    }
    if (items.isEmpty()) return std::nullopt;
    qint64 fixes = 0;
    if (const QRegularExpressionMatch match = fixesPattern.match(*html); match.hasMatch()) {
        bool fits = false;
        fixes = match.captured(1).toLongLong(&fits, 10);
        // A number too large for 64 bits counts as 0 and does not reject the notes.
        if (!fits) fixes = 0;
    }
    ReleaseNotes notes;
    notes.version = version;
    notes.headline = decodeEntities(headline.captured(1));
    notes.items = items;
    // fixCount is set even at 0 and wins in fixesShown(), so this empty list is never counted.
    // Carried releases leave fixCount unset, so the two kinds never compare equal.
    notes.fixes = QStringList{};
    notes.fixCount = fixes;
    return notes;
}

} // namespace corbelia
