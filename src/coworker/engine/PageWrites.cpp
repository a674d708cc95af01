/*
 * Combines new blocks with a page's stored document and serialises the result, by one of three
 * routes: before, in place of, or after the old blocks. Prepending is tested first, so it wins
 * when both flags are set. Adding at either end builds on the current document and so keeps its
 * other top-level keys, while replacing builds on the new one.
 */
#include "coworker/engine/PageWrites.h"

#include "coworker/engine/CoworkerPrompt.h"
#include "pages/document/PageMarkdown.h"
#include "platform/JSONWriter.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corbelia {

namespace {

bool isEmptyParagraph(const QJsonValue& value)
{
    const QJsonObject block = value.toObject();
    return block.value(QStringLiteral("type")).toString() == QLatin1String("paragraph") &&
           block.value(QStringLiteral("content")).toArray().isEmpty();
}

} // namespace

std::optional<QString> pageJSON(const QJsonObject& made, const QJsonObject& current, bool replace, bool prepend,
                                bool tidyEnd)
{
    QJsonArray old = current.value(QStringLiteral("content")).toArray();
    const QJsonArray added = made.value(QStringLiteral("content")).toArray();
    if (prepend) {
        // Only a page that is exactly one empty paragraph loses it; an empty paragraph among other
        // blocks stays.
        if (old.size() == 1 && isEmptyParagraph(old.at(0))) old = QJsonArray();
        QJsonArray blocks = added;
        for (const QJsonValue& value : old) blocks.append(value);
        QJsonObject doc = current;
        doc.insert(QStringLiteral("type"), QStringLiteral("doc"));
        doc.insert(QStringLiteral("content"), blocks);
        return JSONWriter::string(doc);
    }
    if (replace) {
        QJsonObject doc = made;
        // The new document carries its own attributes, so the page's are copied over them.
        if (current.contains(QStringLiteral("attrs"))) doc.insert(QStringLiteral("attrs"), current.value(QStringLiteral("attrs")));
        doc.insert(QStringLiteral("content"), CoworkerPrompt::restorePictures(added, current));
        return JSONWriter::string(doc);
    }
    // At most one trailing empty paragraph goes, even when several follow each other.
    if (tidyEnd && !old.isEmpty() && isEmptyParagraph(old.last())) old.removeLast();
    for (const QJsonValue& value : added) old.append(value);
    QJsonObject doc = current;
    doc.insert(QStringLiteral("type"), QStringLiteral("doc"));
    doc.insert(QStringLiteral("content"), old);
    return JSONWriter::string(doc);
}

} // namespace corbelia
