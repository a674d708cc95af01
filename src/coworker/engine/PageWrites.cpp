#include "coworker/engine/PageWrites.h"

#include "coworker/engine/CoworkerPrompt.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageMarkdown.h"
#include "platform/JSONWriter.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corbelia {

namespace {

// A page that holds nothing but empty paragraphs (a new page) has no body
// to keep beside new text.
bool isBlank(const QJsonArray& blocks)
{
    for (const QJsonValue& value : blocks) {
        const QJsonObject block = value.toObject();
        if (block.value(QStringLiteral("type")).toString() != QLatin1String("paragraph")) return false;
        if (!PageDocument::text(block).trimmed().isEmpty()) return false;
    }
    return true;
}

qsizetype occurrences(const QString& text, const QString& part)
{
    qsizetype count = 0;
    for (qsizetype at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + 1)) ++count;
    return count;
}

QString shortQuote(const QString& text)
{
    const QString line = text.simplified();
    return line.size() > 60 ? line.left(57) + QStringLiteral("…") : line;
}

} // namespace

std::optional<QString> pageJSON(const QJsonObject& made, const QJsonObject& current, bool replace, bool prepend,
                                bool atCaret)
{
    (void)atCaret; // the tool server never writes at a caret; the open editor does
    const QJsonArray old = current.value(QStringLiteral("content")).toArray();
    const QJsonArray added = CoworkerPrompt::restorePictures(made.value(QStringLiteral("content")).toArray(), current);
    QJsonArray blocks;
    if (replace || isBlank(old)) {
        blocks = added;
    } else if (prepend) {
        blocks = added;
        for (const QJsonValue& value : old) blocks.append(value);
    } else {
        blocks = old;
        for (const QJsonValue& value : added) blocks.append(value);
    }
    if (blocks.isEmpty()) blocks.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("paragraph")}});
    QJsonObject doc = current;
    doc.insert(QStringLiteral("type"), QStringLiteral("doc"));
    doc.insert(QStringLiteral("content"), blocks);
    return JSONWriter::string(doc);
}

std::vector<PageEdit> pageEdits(const QJsonValue& edits)
{
    std::vector<PageEdit> out;
    for (const QJsonValue& value : edits.toArray()) {
        const QJsonObject edit = value.toObject();
        const QJsonValue old = edit.value(QStringLiteral("old"));
        const QJsonValue replacement = edit.value(QStringLiteral("new"));
        if (!old.isString() || old.toString().isEmpty() || !replacement.isString()) continue;
        out.push_back({old.toString(), replacement.toString()});
    }
    return out;
}

QString applyPageEdits(const std::vector<PageEdit>& edits, const QJsonObject& page)
{
    const std::optional<QString> json = JSONWriter::string(page);
    QString markdown = CoworkerPrompt::pageMarkdown(json);
    for (const PageEdit& edit : edits) {
        const qsizetype found = occurrences(markdown, edit.old);
        if (found == 0)
            throw PageEditFailure(QStringLiteral("Couldn't find \"") + shortQuote(edit.old) +
                                  QStringLiteral("\" in the page: read it again and copy the words exactly."));
        if (found > 1)
            throw PageEditFailure(QStringLiteral("\"") + shortQuote(edit.old) + QStringLiteral("\" is in the page ") +
                                  QString::number(found) +
                                  QStringLiteral(" times: give more of the words around it."));
        markdown.replace(markdown.indexOf(edit.old), edit.old.size(), edit.replacement);
    }
    const QJsonObject made = PageMarkdown::document(CoworkerPrompt::isolateMarkers(markdown));
    const std::optional<QString> out = pageJSON(made, page, true, false);
    if (!out) throw PageEditFailure(QStringLiteral("Couldn't write the page. Try again."));
    return *out;
}

} // namespace corbelia
