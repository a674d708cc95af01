#include "platform/MimeTypes.h"

#include <QHash>
#include <QMimeDatabase>

namespace corbelia {

namespace {

const QHash<QString, QString>& overrides()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("md"), QStringLiteral("text/markdown")},
        {QStringLiteral("markdown"), QStringLiteral("text/markdown")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("tsv"), QStringLiteral("text/tab-separated-values")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("pptx"), QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("rtf"), QStringLiteral("application/rtf")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("js"), QStringLiteral("text/javascript")},
        {QStringLiteral("ts"), QStringLiteral("text/typescript")},
        {QStringLiteral("py"), QStringLiteral("text/x-python")},
        {QStringLiteral("swift"), QStringLiteral("text/x-swift")},
        {QStringLiteral("html"), QStringLiteral("text/html")},
        {QStringLiteral("css"), QStringLiteral("text/css")},
    };
    return table;
}

QString extensionOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1).toLower();
}

// The shared database matches a name against every glob that is not a plain
// suffix, with a regular expression each: about a tenth of a millisecond a
// name, paid again for every file card and folder peek drawn. An extension
// always gives the same answer, so each thread keeps the answers it found.
// Empty when the database knows no type for it.
const QString& typeOfExtension(const QString& ext)
{
    // Enough for every extension a library holds; a library of made-up
    // extensions only stops adding answers, it never grows this further.
    constexpr qsizetype kept = 4096;
    static thread_local QHash<QString, QString> answers;
    static thread_local QMimeDatabase db;
    const auto it = std::as_const(answers).constFind(ext);
    if (it != answers.constEnd()) return *it;
    QString name;
    for (const QMimeType& t : db.mimeTypesForFileName(QStringLiteral("x.") + ext))
        if (t.isValid() && !t.isDefault()) {
            name = t.name();
            break;
        }
    if (answers.size() >= kept) {
        static thread_local QString last;
        last = name;
        return last;
    }
    return *answers.insert(ext, name);
}

} // namespace

QString mimeType(const QString& path, const std::optional<QString>& declared)
{
    if (declared && !declared->isEmpty() && *declared != QStringLiteral("application/octet-stream")) return *declared;
    const QString ext = extensionOf(path);
    if (!ext.isEmpty()) {
        auto it = overrides().constFind(ext);
        if (it != overrides().constEnd()) return *it;
        const QString& found = typeOfExtension(ext);
        if (!found.isEmpty()) return found;
    }
    if (declared) return *declared;
    return QStringLiteral("application/octet-stream");
}

} // namespace corbelia
