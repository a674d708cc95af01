#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <utility>

namespace corbelia {

// Page documents as HTML: one run of elements for a page's blocks, and a
// standalone document around it with a title and a built-in style sheet.
namespace PageHTMLExport {

QString htmlBody(const QJsonObject& document);
QString htmlBlock(const QJsonObject& block);
QString htmlInline(const QJsonArray& nodes);
std::pair<QString, QString> htmlMarkTags(const QJsonObject& mark);
QString htmlTable(const QJsonObject& table);
QString htmlAttribute(const QString& value);
QString htmlText(const QString& value);
QString htmlDocument(const QString& title, const QString& body, const QString& font);

} // namespace PageHTMLExport

} // namespace corbelia
