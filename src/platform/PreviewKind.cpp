/*
 * Sorts a file into a viewer kind in two steps: previewMimeType settles on one MIME type from the
 * name or, failing that, the declared type, and previewKind tests that type against exact types,
 * prefixes and a pattern. Both read the same extension table, so the type written in a row is also
 * the constant a kind is compared with. The lookup tables are function-local statics, built on
 * first use and only read afterwards, which lets threads share them. The order of the tests in
 * previewKind matters, since the broad text/ prefix would also take types that have a kind of
 * their own.
 */
#include "platform/PreviewKind.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace corbelia {

namespace {

const QHash<QString, QString>& mimeByExtension()
{
    // Keys are lower case and without the dot, the form previewMimeType looks up. previewKind also
    // fetches rows by key, such as docx, ods or csv: without its row, value() would give an empty
    // string there and the type would match nothing.
    static const QHash<QString, QString> table = [] {
        const std::pair<const char*, const char*> rows[] = {
            {"pdf", "application/pdf"},
            {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
            {"doc", "application/msword"},
            {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
            {"xls", "application/vnd.ms-excel"},
            {"xlsm", "application/vnd.ms-excel.sheet.macroEnabled.12"},
            {"xlsb", "application/vnd.ms-excel.sheet.binary.macroEnabled.12"},
            {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
            {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
            {"ppt", "application/vnd.ms-powerpoint"},
            {"odt", "application/vnd.oasis.opendocument.text"},
            {"odp", "application/vnd.oasis.opendocument.presentation"},
            {"csv", "text/csv"}, {"tsv", "text/tab-separated-values"},
            {"md", "text/markdown"}, {"markdown", "text/markdown"}, {"mdx", "text/markdown"},
            {"txt", "text/plain"}, {"log", "text/plain"}, {"rtf", "application/rtf"},
            {"json", "application/json"}, {"jsonl", "application/x-ndjson"}, {"ndjson", "application/x-ndjson"},
            {"xml", "application/xml"}, {"html", "text/html"}, {"htm", "text/html"},
            {"xhtml", "application/xhtml+xml"}, {"css", "text/css"},
            {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"cjs", "text/javascript"}, {"jsx", "text/javascript"},
            {"ts", "text/typescript"}, {"tsx", "text/typescript"}, {"yaml", "text/yaml"}, {"yml", "text/yaml"},
            {"svg", "image/svg+xml"}, {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
            {"gif", "image/gif"}, {"webp", "image/webp"}, {"avif", "image/avif"}, {"bmp", "image/bmp"},
            {"ico", "image/x-icon"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"}, {"heic", "image/heic"},
            {"heif", "image/heif"}, {"mp4", "video/mp4"}, {"m4v", "video/mp4"}, {"mov", "video/quicktime"},
            {"webm", "video/webm"}, {"ogv", "video/ogg"}, {"avi", "video/x-msvideo"}, {"mkv", "video/x-matroska"},
            {"mpeg", "video/mpeg"}, {"mpg", "video/mpeg"}, {"mp3", "audio/mpeg"}, {"wav", "audio/wav"},
            {"wave", "audio/wav"}, {"m4a", "audio/mp4"}, {"aac", "audio/aac"}, {"oga", "audio/ogg"},
            {"ogg", "audio/ogg"}, {"opus", "audio/ogg"}, {"flac", "audio/flac"}, {"aiff", "audio/aiff"},
            {"zip", "application/zip"}, {"gz", "application/gzip"}, {"tar", "application/x-tar"},
            {"7z", "application/x-7z-compressed"}, {"rar", "application/vnd.rar"},
            {"epub", "application/epub+zip"}, {"wasm", "application/wasm"},
        };
        QHash<QString, QString> made;
        for (const auto& [extension, mime] : rows) made.insert(QString::fromLatin1(extension), QString::fromLatin1(mime));
        return made;
    }();
    return table;
}

const QSet<QString>& codeExtensions()
{
    // Extensions that become text/plain. The table is asked before this set, so a word in both
    // would take the table's type. The words are split at single spaces; a doubled space would add
    // an empty entry.
    static const QSet<QString> set = [] {
        QSet<QString> made;
        for (const QString& e : QStringLiteral(
                 "py pyi rb go rs java kt kts swift c cc cpp cxx h hpp cs fs scala php lua r pl pm sh bash zsh fish "
                 "ps1 bat cmd sql graphql gql proto vue svelte astro scss sass less toml ini cfg conf env properties "
                 "lock gitignore gitattributes editorconfig dockerignore npmrc nvmrc diff patch rst tex bib ipynb vtt "
                 "srt ics")
                 .split(QLatin1Char(' ')))
            made.insert(e);
        return made;
    }();
    return set;
}

const QSet<QString>& plainTextNames()
{
    // Whole file names in lower case, for files whose name gives no known extension: Makefile has
    // no dot at all, and the only dot of .env stands at position 0, which previewMimeType does not
    // count as the start of an extension.
    static const QSet<QString> set{QStringLiteral("dockerfile"), QStringLiteral("makefile"),
                                   QStringLiteral("cmakelists.txt"), QStringLiteral("license"),
                                   QStringLiteral("licence"), QStringLiteral("readme"),
                                   QStringLiteral("changelog"), QStringLiteral("procfile"), QStringLiteral(".env")};
    return set;
}

QString lastComponent(const QString& name)
{
    // Trailing slashes go first, so src/docs/ gives docs and not an empty string. Without a slash
    // lastIndexOf gives -1 and mid(0) keeps the whole name; a name made of slashes alone ends up
    // empty.
    QString trimmed = name;
    while (trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QString previewMimeType(const QString& name, const std::optional<QString>& declared)
{
    const QString component = lastComponent(name);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // The dot needs something on both sides, so .env (dot first) and "notes." (dot last) have no
    // extension. Only the last dot counts: backup.tar.GZ gives gz.
    const QString extension = dot > 0 && dot < component.size() - 1 ? component.mid(dot + 1).toLower() : QString();
    if (!extension.isEmpty()) {
        const auto known = mimeByExtension().constFind(extension);
        if (known != mimeByExtension().constEnd()) return *known;
        if (codeExtensions().contains(extension)) return QStringLiteral("text/plain");
    }
    if (plainTextNames().contains(component.toLower())) return QStringLiteral("text/plain");
    QString candidate;
    if (declared) {
        // Parameters are cut off, blanks trimmed and the case levelled: " Text/HTML ;
        // charset=utf-8" gives text/html.
        const QStringList pieces = declared->split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (!pieces.isEmpty()) {
            QString first = pieces.first();
            while (!first.isEmpty() && (first.front() == QLatin1Char(' ') || first.front() == QLatin1Char('\t')))
                first.remove(0, 1);
            while (!first.isEmpty() && (first.back() == QLatin1Char(' ') || first.back() == QLatin1Char('\t')))
                first.chop(1);
            candidate = first.toLower();
        }
    }
    // A missing or blank declared type leaves the candidate empty, which fails this pattern too,
    // so the function never returns an empty string. The character classes leave out the slash, so
    // text/plain/x is refused.
    static const QRegularExpression wellFormed(QStringLiteral("^[\\w.+-]+/[\\w.+-]+$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    if (wellFormed.match(candidate).hasMatch()) return candidate;
    return QStringLiteral("application/octet-stream");
}

int previewKind(const QString& name, const std::optional<QString>& declared)
{
    const QString m = previewMimeType(name, declared);
    const QHash<QString, QString>& table = mimeByExtension();
    if (m == QLatin1String("application/pdf")) return PreviewKind::pdf;
    if (m.startsWith(QLatin1String("image/"))) return PreviewKind::picture;
    if (m == table.value(QStringLiteral("docx"))) return PreviewKind::docx;
    for (const char* e : {"odt", "odp", "pptx", "rtf"})
        if (m == table.value(QString::fromLatin1(e))) return PreviewKind::document;
    // Compared without case because the table writes macroEnabled with a capital E, while a
    // declared type arrives here in lower case. This loop must stay ahead of the text/ test, which
    // would take text/csv and text/tab-separated-values.
    for (const char* e : {"xlsx", "xls", "xlsm", "xlsb", "ods", "csv", "tsv"})
        if (m.compare(table.value(QString::fromLatin1(e)), Qt::CaseInsensitive) == 0) return PreviewKind::spreadsheet;
    // No row of the table holds this type, so it can only have been declared; the same goes for
    // text/x-markdown below.
    if (m == QLatin1String("application/csv")) return PreviewKind::spreadsheet;
    if (m == QLatin1String("text/markdown") || m == QLatin1String("text/x-markdown")) return PreviewKind::markdown;
    if (m.startsWith(QLatin1String("audio/"))) return PreviewKind::audio;
    if (m.startsWith(QLatin1String("video/"))) return PreviewKind::video;
    if (m.startsWith(QLatin1String("text/"))) return PreviewKind::text;
    // Text formats filed under application/: data.json and page.xhtml (application/xhtml+xml) end
    // as text, and so does a declared application/ld+json through the +json suffix.
    static const QRegularExpression structured(
        QStringLiteral("^application/(?:json|[^/]+\\+json|xml|[^/]+\\+xml|javascript|typescript|x-ndjson|x-sh|x-yaml|"
                       "yaml|toml)$"),
        QRegularExpression::UseUnicodePropertiesOption);
    if (structured.match(m).hasMatch()) return PreviewKind::text;
    // Types the table knows but no test above takes end here as well, such as those of zip, doc
    // and ppt.
    return PreviewKind::none;
}

} // namespace corbelia
