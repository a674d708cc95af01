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

} // namespace PageExport

} // namespace corbelia
