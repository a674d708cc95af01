/*
 * Serves the command-line export: it finds the flag and its two values, checks the format, reads
 * and parses the file, then writes the result to standard output. Each failure returns 1 before
 * anything is printed, so standard output holds only results.
 */
#include "pages/document/ExportMode.h"

#include "pages/document/PageExport.h"
#include "pages/document/PageHTMLExport.h"
#include "pages/document/PageJSON.h"

#include <QDir>
#include <QFile>
#include <cstdio>

namespace corbelia {

namespace {

int fail(const QString& line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    return 1;
}

// Adds no line break of its own; the word count brings one along.
void print(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

std::optional<int> runExportMode(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--export"));
    // With fewer than its two values the flag is no export: the window opens.
    if (at < 0 || at + 2 >= arguments.size()) return std::nullopt;
    // A value is taken as it stands, even if it looks like another flag.
    QString path = arguments[at + 1];
    const QString format = arguments[at + 2];
    // Dropping only the "~" keeps the slash, so "~/a.json" becomes the home path plus "/a.json".
    // Forms such as "~name" are left alone.
    if (path == u"~" || path.startsWith(QStringLiteral("~/"))) path = QDir::homePath() + path.mid(1);
    // Checked before the file is opened, and it leaves "words" as the one format the last branch
    // below can meet.
    if (format != u"html" && format != u"md" && format != u"words")
        return fail(QStringLiteral("Unknown export format “") + format + QStringLiteral("”. Use html, md or words."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("Couldn’t read “") + path + QStringLiteral("”."));
    const std::optional<QJsonObject> document = PageJSON::parseObject(file.readAll());
    if (!document) return fail(QStringLiteral("“") + path + QStringLiteral("” isn’t a page document."));
    if (format == u"html") print(PageHTMLExport::htmlBody(*document));
    else if (format == u"md") print(PageExport::exportMarkdown(*document, true));
    else print(QString::number(PageExport::wordCount(*document)) + u'\n');
    return 0;
}

} // namespace corbelia
