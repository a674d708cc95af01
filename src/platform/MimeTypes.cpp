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

} // namespace

QString mimeType(const QString& path, const std::optional<QString>& declared)
{
    if (declared && !declared->isEmpty() && *declared != QStringLiteral("application/octet-stream")) return *declared;
    const QString ext = extensionOf(path);
    if (!ext.isEmpty()) {
        auto it = overrides().constFind(ext);
        if (it != overrides().constEnd()) return *it;
        static thread_local QMimeDatabase db;
        const QList<QMimeType> types = db.mimeTypesForFileName(QStringLiteral("x.") + ext);
        for (const QMimeType& t : types)
            if (t.isValid() && !t.isDefault()) return t.name();
    }
    if (declared) return *declared;
    return QStringLiteral("application/octet-stream");
}

} // namespace corbelia
