#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace corbelia {

// Pages as the Markdown that leaves the application (mentions and embeds as
// item links, pictures optionally as text, underline and links to script
// addresses dropped, tables in a regular shape), and the small services of
// exporting.
namespace PageExport {

QString exportMarkdown(const QJsonObject& document, bool keepPictures);
QString exportMarkdownBlock(const QJsonObject& block);
std::optional<QString> exportInlineNode(const QJsonObject& node);
QString exportImage(const QJsonObject& attrs);
QString itemLink(const QJsonObject& attrs);
QJsonArray exportedInline(const QJsonArray& nodes);
qint64 wordCount(const QJsonObject& document);
QString exportFileName(const QString& title, const QString& ext);
QString uniqueTitle(const QString& title);
// An absent or null value as "", a string as itself, anything else as its text.
QString attrText(const QJsonValue& value);
// A picture's source as every export writes it: empty for a script or any
// other scheme that would run or read local files when the export is opened.
QString pictureSource(const QJsonObject& attrs);

} // namespace PageExport

} // namespace corbelia
